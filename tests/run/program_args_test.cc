// The command lines of the built programs: --help on standard output with
// status 0, --version, and a refused argument that changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"
#include "testkit/temp_dir.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::TempDir;

// One command line and what it must give. A row needs at least one argument, since the trace line
// in the loop calls args.front(). An empty out or err demands silence on that stream; it does not
// leave the stream unchecked.
struct ArgsCase {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  std::string out;  // the start of standard output; empty: nothing written
  std::string err;  // part of standard error; empty: nothing written
};

TEST(ProgramArgs, HelpVersionAndRefusedArgumentsChangeNothing) {
  // One check covers all three programs, because BuiltProgram looks only at the environment
  // variable and not at whether the file exists.
  if (BuiltProgram("vantrel").empty()) GTEST_SKIP() << "VANTREL_BIN_DIR is not set";
  const std::string version = VANTREL_TEST_PACKAGE_VERSION;
  const ArgsCase cases[] = {
      {"vantrel", {"--help"}, 0, "usage: vantrel [--verbose] [--log FILE] [--repost]", ""},
      {"vantrel", {"-h"}, 0, "usage: vantrel [--verbose] [--log FILE] [--repost]", ""},
      {"vantrel", {"--version"}, 0, "vantrel " + version + "\n", ""},
      {"vantrel", {"--quiet"}, 2, "", "unexpected argument \"--quiet\"\nusage: vantrel"},
      {"vantrel", {"--log"}, 2, "", "--log needs a file name\nusage: vantrel"},
      {"vantrel", {"--log="}, 2, "", "--log needs a file name"},
      {"vantrel", {"--verbose", "now"}, 2, "", "unexpected argument \"now\""},
      {"vantrel", {"run"}, 2, "", "unexpected argument \"run\""},
      {"vantrel", {"--help", "--version"}, 2, "", "usage: vantrel"},
      {"vantrel-config", {"--help"}, 0, "usage: vantrel-config show", ""},
      {"vantrel-config", {"--version"}, 0, "vantrel-config " + version + "\n", ""},
      {"vantrel-config", {"--frobnicate"}, 2, "", "usage: vantrel-config"},
      {"vantrel-sample", {"--help"}, 0, "usage: vantrel-sample layout DIR", ""},
      {"vantrel-sample", {"--version"}, 0, "vantrel-sample " + version + "\n", ""},
      {"vantrel-sample", {"layout"}, 2, "", "usage: vantrel-sample"},
  };
  for (const ArgsCase& k : cases) {
    SCOPED_TRACE(std::string(k.program) + " " + k.args.front());
    // A new directory for each row keeps a file left by one program from failing a later row.
    // RunProgram captures the output in a directory of its own, so the emptiness check at the end
    // sees only what the program made.
    TempDir dir;
    ProgramResult r = RunProgram(BuiltProgram(k.program), k.args, dir.path(),
                                 {{"FD", dir.path()}});
    EXPECT_EQ(r.exitCode, k.exitCode);
    if (k.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.substr(0, k.out.size()), k.out) << r.out;
      // Expected text that ends in a line feed and lacks the word usage is the complete output, so
      // a version line allows nothing after it. Usage rows match the start alone.
      if (k.out.back() == '\n' && k.out.find("usage") == std::string::npos) {
        EXPECT_EQ(r.out, k.out);
      }
    }
    if (k.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    }
    // Nothing ran: no settings file, no date file, nothing at all.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace vantrel::run::testing
