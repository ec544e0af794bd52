// vantrel-area's refusals as a sysop meets them, in every format: an area
// that is not there says how to make it, a read-only area names its cause
// whatever the command, *.MSG takes an existing empty directory and says
// where its numbers end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so tests share no directory. Within a
// test, one Tool call is one process, and what it leaves for the next call is the area on disk.
class VantrelAreaSysopTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Built by appending: g++ 12's Release build misreads a prefix
  // concatenation here as an overlapping copy.
  std::string Spec(char letter, const std::string& name) const {
    // The type letter and the path are joined with nothing between them: 'J' and "target" give "J"
    // followed by dir.Join("target").
    std::string s(1, letter);
    s += dir.Join(name);
    return s;
  }
  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, dir.path(), input);
  }
  // Posts one message; the number the tool printed.
  std::string Post(const std::string& spec) {
    const ProcessResult r =
        Tool({"post", spec, "--from", "Sysop", "--to", "All", "--subject", "S"}, "text\n");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a string. The number comes back with its newline, as in "2\n".
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

TEST_F(VantrelAreaSysopTest, AnAreaThatIsNotThereSaysHowToMakeIt) {
  for (const char letter : {'J', 'S', 'F'}) {
    const std::string spec = Spec(letter, "nonexistent");
    // The first list names its type so that the loop can deduce its element type; the bare braces
    // after it are converted to the same vector.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"count", spec},
                                                 {"list", spec},
                                                 {"read", spec, "2"},
                                                 {"lastread", spec, "1"},
                                                 {"delete", spec, "2"},
                                                 {"check", spec},
                                                 {"check", spec, "--repair"},
                                                 {"purge", spec, "--max-msgs", "1"},
                                                 {"pack", spec},
                                                 {"copy", spec, Spec('J', "target")}}) {
      SCOPED_TRACE(std::string(1, letter) + " " + args[0]);
      const ProcessResult r = Tool(args);
      EXPECT_EQ(r.exitCode, 1);
      // The whole of standard error is compared, so the spec has to appear exactly as typed in
      // both places, type letter included.
      EXPECT_EQ(r.err, "vantrel-area: cannot open area " + spec +
                           ": no such area; vantrel-area create " + spec + " makes one\n");
      EXPECT_EQ(r.out, "");
    }
    // None of them made anything; what the message says does.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Follows the printed advice literally: the same spec goes to create, and count must then find
    // an area with no messages.
    ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
    EXPECT_EQ(Tool({"count", spec}).out, "0\n");
    // The emptiness check above looks at the whole directory, so the area just made has to go
    // before the next letter's round.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::filesystem::remove_all(entry.path());
    }
  }
}

TEST_F(VantrelAreaSysopTest, EveryChangeToAReadOnlyAreaNamesTheCause) {
  for (const char letter : {'J', 'S', 'F'}) {
    SCOPED_TRACE(std::string(1, letter));
    const std::string name = std::string("ro") + letter;
    // The area gets a subdirectory of its own because the read-only mount below covers a
    // directory; the tool's working directory stays outside it.
    std::filesystem::create_directory(dir.Join(name));
    const std::string spec = Spec(letter, name + "/area");
    ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
    const std::string number = Post(spec);
    ASSERT_FALSE(number.empty());
    // Stores 1 for user 1 beforehand, so that the refused change to 2 has an old value to be
    // compared with at the end.
    ASSERT_EQ(Tool({"lastread", spec, "1", "1"}).exitCode, 0);

    const std::string tool = BuiltProgram("vantrel-area");
    const std::string cause = ": read-only file system (error 19)\n";
    struct Change {
      std::vector<std::string> args;
      std::string input;
      std::string want;
    };
    // The three commands fail with different first halves and the same cause. Post printed the
    // number with its newline, so substr cuts the last character: "2\n" becomes "2" for the
    // argument and the message.
    const Change changes[] = {
        {{"post", spec, "--from", "A", "--to", "B", "--subject", "S"},
         "text\n",
         "vantrel-area: could not save the message" + cause},
        {{"delete", spec, number.substr(0, number.size() - 1)},
         "",
         "vantrel-area: could not delete message " + number.substr(0, number.size() - 1) + cause},
        {{"lastread", spec, "1", "2"},
         "",
         "vantrel-area: could not store the last-read message" + cause},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.args[0]);
      std::vector<std::string> argv = {tool};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      ProcessOptions options;
      options.workDir = dir.path();
      options.input = c.input;
      const std::optional<ProcessResult> r = RunWithReadOnlyDir(dir.Join(name), argv, options);
      // An empty result means the mount could not be set up. GTEST_SKIP returns from the test
      // body, so the remaining changes and letters are not tried either.
      if (!r) GTEST_SKIP() << "no read-only mount can be had here";
      EXPECT_EQ(r->exitCode, 1);
      EXPECT_EQ(r->err, c.want);
    }
    // Nothing changed.
    EXPECT_EQ(Tool({"count", spec}).out, "1\n");
    EXPECT_EQ(Tool({"lastread", spec, "1"}).out, "1\n");
  }
}

TEST_F(VantrelAreaSysopTest, AMsgAreaTakesAnExistingEmptyDirectoryOnly) {
  const std::string empty = Spec('F', "empty");
  std::filesystem::create_directory(dir.Join("empty"));
  const ProcessResult made = Tool({"create", empty});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  // The first message of a *.MSG area gets number 2, not 1.
  EXPECT_EQ(Post(empty), "2\n");

  // A directory that holds anything, a message or not, is refused.
  for (const char* file : {"5.msg", "notes.txt"}) {
    SCOPED_TRACE(file);
    // Starts each round from a new directory; otherwise 5.msg would still be there when notes.txt
    // is tried, and the refusal would not show which file caused it.
    std::filesystem::remove_all(dir.Join("busy"));
    std::filesystem::create_directory(dir.Join("busy"));
    WriteFileBytes(dir.Join("busy/") + file, "kept");
    const std::string busy = Spec('F', "busy");
    const ProcessResult r = Tool({"create", busy});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vantrel-area: area " + busy + " already exists\n");
    EXPECT_EQ(ReadFileBytes(dir.Join("busy/") + file), "kept");
  }
}

TEST_F(VantrelAreaSysopTest, AMsgAreaSaysWhereItsNumbersEnd) {
  const std::string spec = Spec('F', "full");
  std::filesystem::create_directory(dir.Join("full"));
  // One file with the highest number fills the area. Numbers 2 to 31998 are free, yet post refuses
  // instead of falling back to one of them.
  WriteFileBytes(dir.Join("full/31999.msg"), std::string(190, '\0'));
  const ProcessResult r =
      Tool({"post", spec, "--from", "Sysop", "--to", "All", "--subject", "S"}, "text\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "vantrel-area: could not save the message: the area holds message 31,999, the highest "
            "number a *.MSG area takes (error 1004)\n");
  EXPECT_EQ(r.out, "");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Join("full")))
    ++files;
  // The one file is 31999.msg, so the refused post left no partial message behind.
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace vantrel::testing
