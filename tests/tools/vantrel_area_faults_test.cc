// vantrel-area where things go wrong: the cause named beside the code, a
// standard input that cannot be read, messages that do not fit, areas that
// are no JAM areas, parallel last-read updates, deletes cut short, and the
// check with its repair.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Writes the lowest byte first, so U32(2) gives 02 00 00 00, the order in which Le32 reads the
// same fields back. The mask keeps one byte per step before the narrowing cast.
std::string U32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Works on a copy of the whole file in memory and writes it back. As many bytes are taken out as
// are put in, so the file keeps its size while the patch lies inside it; a patch running over the
// end would lengthen the file, and an offset beyond the end makes replace throw.
void Patch(const std::string& path, size_t offset, const std::string& bytes) {
  std::string all = ReadFileBytes(path);
  all.replace(offset, bytes.size(), bytes);
  WriteFileBytes(path, all);
}

// The members are initialised in the order they stand: base needs dir, and spec needs base. The
// leading J of spec names the JAM format, whose files the tests reach as base plus .jhr, .jdx,
// .jdt or .jlr.
class VantrelAreaFaultsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.Join("stats");
  std::string spec = "J" + base;

  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, dir.path(), input);
  }
  // A failed ASSERT leaves this helper but not the test that called it, so a test goes on after a
  // failed create with the failure recorded.
  void Create() { ASSERT_EQ(Tool({"create", spec}).exitCode, 0); }
  // The result is returned unchecked, because some tests want the post to fail. Extra arguments
  // come after the fixed options.
  ProcessResult Post(const std::string& to, const std::string& body = "text\n",
                     std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"post", spec, "--from", "Robot", "--to", to, "--subject", "S"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Tool(args, body);
  }
  // Gives the printed text with its newline and drops the exit code, so a failing count shows up
  // as a text that does not match.
  std::string Count() { return Tool({"count", spec}).out; }
};

TEST_F(VantrelAreaFaultsTest, AMessageToNobodyIsListedAndRead) {
  Create();
  const ProcessResult posted = Post("", "for nobody\n");
  ASSERT_EQ(posted.exitCode, 0) << posted.err;
  EXPECT_EQ(posted.out, "1\n");
  EXPECT_EQ(Count(), "1\n");
  EXPECT_TRUE(Has(Tool({"list", spec}).out, "1 message\n"));
  const ProcessResult read = Tool({"read", spec, "1"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_TRUE(Has(read.out, "for nobody"));
}

TEST_F(VantrelAreaFaultsTest, AFileThatIsNoJamHeaderIsNotAJamArea) {
  Create();
  const std::string text = "This is not a message area, just 51 bytes of text.\n";
  WriteFileBytes(base + ".jhr", text);
  // The first element spells out its type because the list's type is deduced from it; the bare
  // braces after it could not be deduced alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"count", spec}, {"list", spec}, {"check", spec},
        {"post", spec, "--from", "A", "--to", "B", "--subject", "S"}}) {
    const ProcessResult r = Tool(args, "x\n");
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_TRUE(Has(r.err, "not a JAM area (error 11)")) << args[0] << ": " << r.err;
  }
  // The refused commands, post among them, must leave the foreign file byte for byte as it was and
  // put no text into the text file.
  EXPECT_EQ(ReadFileBytes(base + ".jhr"), text);
  EXPECT_EQ(ReadFileBytes(base + ".jdt"), "");
}

TEST_F(VantrelAreaFaultsTest, AnAreaFileThatCannotBeOpenedIsAccessDenied) {
  Create();
  // A directory in the place of the header file opens neither way.
  std::filesystem::remove(base + ".jhr");
  // The header file has to be removed first, since create_directory does not replace a regular
  // file.
  std::filesystem::create_directory(base + ".jhr");
  const ProcessResult r = Tool({"count", spec});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "cannot open area " + spec + ": access denied (error 5)")) << r.err;
}

TEST_F(VantrelAreaFaultsTest, AStandardInputThatCannotBeReadStoresNothing) {
  Create();
  // The shell opens this directory for reading, which succeeds, and the failure comes with the
  // first read. Program, area and directory are passed as $0, $1 and $2, so the shell does not
  // parse the paths again, and exec makes the exit code the tool's own.
  std::filesystem::create_directory(dir.Join("adir"));
  // A directory as standard input: every read of it fails.
  const ProcessResult r = RunProcess(
      {"/bin/sh", "-c", "exec \"$0\" post \"$1\" --from A --to B --subject S < \"$2\"",
       BuiltProgram("vantrel-area"), spec, dir.Join("adir")},
      ProcessOptions{dir.path(), {}, "", 60});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "cannot read the message text")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Count(), "0\n");
  EXPECT_EQ(ReadFileBytes(base + ".jdt"), "");
}

TEST_F(VantrelAreaFaultsTest, ControlLinesThatDoNotFitOneHeaderRefuseThePost) {
  Create();
  // Fifteen lines of 262 bytes each fill 3930 of the 4000 bytes; the
  // addressee, sender and subject no longer fit.
  std::vector<std::string> kludges;
  // Every round adds an option and its value as two arguments. The letter runs from a to o, so no
  // two lines are alike.
  for (int i = 0; i < 15; ++i) {
    kludges.push_back("--kludge");
    kludges.push_back("X-LONG-LINE: " + std::string(250, static_cast<char>('a' + i)));
  }
  // The addressee is 64 characters long, 4 for "All " and 60 more, and adds to what the control
  // lines take.
  const ProcessResult r = Post("All " + std::string(60, 'x'), "text\n", kludges);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "do not fit one header (error 502)")) << r.err;
  EXPECT_EQ(Count(), "0\n");
  EXPECT_EQ(ReadFileBytes(base + ".jdx"), "");
}

TEST_F(VantrelAreaFaultsTest, AFullDiskIsNamed) {
  Create();
  // Every write to the text file meets a full disk.
  std::filesystem::remove(base + ".jdt");
  // Opening /dev/full works and writing to it fails with "no space left", so the post gets as far
  // as its text write before it fails.
  std::filesystem::create_symlink("/dev/full", base + ".jdt");
  const ProcessResult r = Post("All");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "could not save the message: disk full (error 101)")) << r.err;
  // With the index empty and the count at 0, nothing in the area refers to the message whose text
  // was not written.
  EXPECT_EQ(ReadFileBytes(base + ".jdx"), "");
  EXPECT_EQ(Le32(ReadFileBytes(base + ".jhr"), 12), 0u);  // activeCount
}

TEST_F(VantrelAreaFaultsTest, AnAreaLockedByAnotherProgramIsNamed) {
  Create();
  // The delete below needs a message to aim at, and the count at the end needs something that
  // could have been lost.
  ASSERT_EQ(Post("All").exitCode, 0);
  const int fd = ::open((base + ".jhr").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  // A record lock belongs to the process, so it holds against the commands started below. Closing
  // any descriptor of the header file in this process would drop it, so the test must not read
  // that file with ReadFileBytes until the loop is over.
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
  // The lock's 150 pauses of 100 ms pass a hundred times faster.
  const std::string faketime = FindProgram("faketime");
  ASSERT_FALSE(faketime.empty());
  const std::vector<std::vector<std::string>> commands = {
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S"},
      {"delete", spec, "1"},
      {"lastread", spec, "7", "3"},
  };
  for (const auto& command : commands) {
    // The clock starts at the present time and runs a hundred times as fast: 150 pauses of 100 ms
    // are 15 s to the tool and about 0.15 s to the test.
    std::vector<std::string> argv = {faketime, "-f", "+0 x100", BuiltProgram("vantrel-area")};
    argv.insert(argv.end(), command.begin(), command.end());
    // faketime preloads its library ahead of a sanitizer's runtime.
    const ProcessResult r = RunProcess(
        argv, ProcessOptions{dir.path(), {"ASAN_OPTIONS=verify_asan_link_order=0"}, "x\n", 60});
    EXPECT_EQ(r.exitCode, 1) << command[0];
    EXPECT_TRUE(Has(r.err, "area locked by another program for 15 s (error 5)"))
        << command[0] << ": " << r.err;
  }
  ::close(fd);
  // One message means that the refused post added nothing and the refused delete took nothing
  // away. User 7 reads 0, not the refused 3.
  EXPECT_EQ(Count(), "1\n");
  EXPECT_EQ(Tool({"lastread", spec, "7"}).out, "0\n");
}

// Many sysops' scripts storing last-read numbers for new users at once.
TEST_F(VantrelAreaFaultsTest, ParallelLastReadCommandsKeepEveryRecord) {
  Create();
  constexpr size_t kCommands = 16;
  // Sized before the threads start, so that the vector does not move and each thread writes an
  // element of its own without a lock. The loop index is captured by value because it changes
  // while the threads run.
  std::vector<ProcessResult> results(kCommands);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kCommands; ++i) {
    threads.emplace_back([&, i] {
      results[i] = Tool({"lastread", spec, std::to_string(100 + i), std::to_string(i + 1)});
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < kCommands; ++i) EXPECT_EQ(results[i].exitCode, 0) << i << results[i].err;
  // Sixteen users with one record of 16 bytes each make 256 bytes. An update lost to another
  // command would leave the file shorter.
  EXPECT_EQ(ReadFileBytes(base + ".jlr").size(), kCommands * 16);
  for (size_t i = 0; i < kCommands; ++i) {
    EXPECT_EQ(Tool({"lastread", spec, std::to_string(100 + i)}).out, std::to_string(i + 1) + "\n");
  }
}

TEST_F(VantrelAreaFaultsTest, ADeleteCutShortIsFinishedByDeletingAgain) {
  Create();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Post("All").exitCode, 0);
  // Message 2 marked deleted in its header, still in the index.
  const uint32_t offset = Le32(ReadFileBytes(base + ".jdx"), 12);
  const uint32_t attributes = Le32(ReadFileBytes(base + ".jhr"), offset + 52);
  // Sets the top bit, the deleted mark, and keeps the other attributes.
  Patch(base + ".jhr", offset + 52, U32(attributes | 0x80000000u));
  ProcessResult r = Tool({"check", spec});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "message 2 is marked deleted")) << r.out;
  r = Tool({"delete", spec, "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The index slot stays and holds all ones instead of an offset, so message 3 keeps its place.
  EXPECT_EQ(Le32(ReadFileBytes(base + ".jdx"), 12), 0xFFFFFFFFu);
  EXPECT_EQ(Count(), "2\n");
  r = Tool({"check", spec});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Once mark and index agree the message is gone, and deleting it again fails. The repeat
  // succeeded above because the first delete was unfinished.
  EXPECT_EQ(Tool({"delete", spec, "2"}).exitCode, 1);
}

TEST_F(VantrelAreaFaultsTest, CheckReportsAndRepairsTheCounters) {
  Create();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Post("All").exitCode, 0);
  ProcessResult r = Tool({"check", spec});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "is clean")) << r.out;
  // A kill between the index write and the header info write.
  Patch(base + ".jhr", 12, U32(2));
  r = Tool({"check", spec});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "activeCount is 2, but the area holds 3 messages")) << r.out;
  // count prints the stored counter and does not walk the index, so it shows the wrong 2 until the
  // repair.
  EXPECT_EQ(Count(), "2\n");
  r = Tool({"check", spec, "--repair"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "repaired: activeCount set from 2 to 3")) << r.out;
  EXPECT_EQ(Count(), "3\n");
  EXPECT_EQ(Tool({"check", spec}).exitCode, 0);
  // What cannot be mended stays: exit 1 after the repair too.
  Patch(base + ".jdx", 12, U32(0x7FFFFF00));
  r = Tool({"check", spec, "--repair"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "not repaired: index record 1 (message 2) points outside")) << r.out;
  EXPECT_EQ(Tool({"check", "J" + dir.Join("missing")}).exitCode, 1);
}

}  // namespace
}  // namespace vantrel::testing
