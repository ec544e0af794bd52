// vantrel-area over a *.MSG directory, every command through the built
// program.
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Each Run starts a new process, so commands can pass state to each other only through the files
// in the temporary directory.
class FidoToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = BuiltProgram("vantrel-area");
    // Skipping in SetUp also keeps the test body from running, so a build without the program
    // reports a skip, not a failure.
    if (std::getenv("VANTREL_BIN_DIR") == nullptr || !std::filesystem::exists(tool)) {
      GTEST_SKIP() << "vantrel-area is not built";
    }
  }
  ProcessResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), tool);
    return RunProcess(args, ProcessOptions{dir.path(), {"ASAN_OPTIONS=detect_leaks=1"}, input, 60});
  }

  TempDir dir;
  std::string tool;
  // Members are initialised in declaration order and Spec() reads dir, so dir has to stay declared
  // above this line.
  std::string spec = Spec();

  // Built by appending: g++ 12's Release build misreads a prefix
  // concatenation here as an overlapping copy.
  std::string Spec() {
    std::string s = "F";
    // The path follows the F directly, without a separator. Its parent "mail" isn't made here, so
    // the create command has to make both levels.
    s += dir.Join("mail/netmail");
    return s;
  }
};

TEST_F(FidoToolTest, EveryCommandServesADirectory) {
  ASSERT_EQ(Run({"create", spec}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join("mail/netmail")));
  // The directory is still empty: creating it again changes nothing.
  EXPECT_EQ(Run({"create", spec}).exitCode, 0);

  ProcessResult r = Run({"post", spec, "--from", "Sysop", "--to", "Hub", "--subject", "Hi", "--kind", "net",
                         "--orig", "2:250/12.3", "--dest", "1:100/5", "--kludge", "MSGID: 2:250/12.3 1"},
                        "Hello\nsecond line\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // post prints the number it stored under. The first is 2 even in an empty directory, because
  // 1.msg is left to the tossers.
  EXPECT_EQ(r.out, "2\n");
  ASSERT_EQ(Run({"post", spec, "--from", "A", "--to", "All", "--subject", "Echo"}, "x\n").out, "3\n");
  EXPECT_TRUE(std::filesystem::exists(dir.Join("mail/netmail/2.msg")));
  EXPECT_EQ(Run({"create", spec}).exitCode, 1);  // never over an existing area

  r = Run({"list", spec});
  EXPECT_TRUE(Has(r.out, "2 messages")) << r.out;
  r = Run({"read", spec, "2", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The destination was given without a point and reads back as "5.0", while the INTL line names
  // both addresses without their points.
  for (const char* want : {"\"subject\": \"Hi\"", "\"orig\": \"2:250/12.3\"", "\"dest\": \"1:100/5.0\"",
                           "\"msgid\": \"2:250/12.3 1\"", "\"Hello\"", "\"second line\"",
                           "INTL 1:100/5 2:250/12"}) {
    EXPECT_TRUE(Has(r.out, want)) << want << "\n" << r.out;
  }
  EXPECT_EQ(Run({"count", spec}).out, "2\n");
  EXPECT_EQ(Run({"lastread", spec, "3", "2"}).exitCode, 0);
  EXPECT_EQ(Run({"lastread", spec, "3"}).out, "2\n");
  // Entries are two bytes each and indexed by user, so writing user 3 makes the file (3 + 1) * 2 =
  // 8 bytes long.
  EXPECT_EQ(ReadFileBytes(dir.Join("mail/netmail/lastread")).size(), 8u);

  EXPECT_EQ(Run({"delete", spec, "3"}).exitCode, 0);
  // Deleting the same number again must fail with a message, so a script can tell it from a real
  // deletion.
  r = Run({"delete", spec, "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "holds no message 3")) << r.err;
  EXPECT_EQ(Run({"count", spec}).out, "1\n");
  EXPECT_EQ(Run({"read", spec, "3"}).exitCode, 1);

  r = Run({"check", spec});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The name is a valid message name but the content is too short for a header. check has to
  // report such a file and exit with 1, not pass over it.
  WriteFileBytes(dir.Join("mail/netmail/9.msg"), "short");
  r = Run({"check", spec});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out + r.err, "9.msg: 5 bytes, shorter than its 190-byte header")) << r.out << r.err;
}

TEST_F(FidoToolTest, TheHelpSaysTheLimitsMeanNothingHere) {
  const ProcessResult r = Run({"--help"});
  // The expected text contains a line break, so rewrapping this part of the help breaks the test.
  EXPECT_TRUE(Has(r.out + r.err, "--max-msgs and\n--keep-days mean nothing there")) << r.out << r.err;
}

}  // namespace
}  // namespace vantrel::testing
