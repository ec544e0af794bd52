// vantrel-area purge and pack run as a sysop runs them, under cron or in a
// pipe: what they report, their exit codes, and that the areas afterwards
// list the same messages; no progress line where standard error is no
// terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// The parameter is the letter that starts a SPEC: J for JAM, S for Squish, F for *.MSG. Each test
// here runs once per letter, on an area in a directory of its own.
class PurgeToolTest : public ::testing::TestWithParam<const char*> {
 protected:
  TempDir dir;
  std::string spec = std::string(GetParam()) + dir.Join("stats");

  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, dir.path(), input);
  }

  // Six messages, numbers as the tool printed them; the second and fourth
  // deleted (by number, so Squish's places shift as they would for a sysop).
  void Fill() {
    ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
    for (int i = 1; i <= 6; ++i) {
      // The texts grow by 50 characters a message, from 50 to 300, so the messages differ in size
      // as well as in subject.
      const ProcessResult r = Tool({"post", spec, "--from", "Robot", "--to", "All", "--subject",
                                    "report " + std::to_string(i)},
                                   std::string(static_cast<size_t>(i) * 50, 'x') + "\n");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // stoi stops at the newline after the number. Keeping what the tool printed spares the tests
      // from assuming how a format numbers its messages.
      numbers.push_back(std::stoi(r.out));
    }
    // The later message goes first, so the number kept for the earlier one still fits even where
    // numbers close up after a delete. Reports 1, 3, 5 and 6 remain.
    ASSERT_EQ(Tool({"delete", spec, std::to_string(numbers[3])}).exitCode, 0);
    ASSERT_EQ(Tool({"delete", spec, std::to_string(numbers[1])}).exitCode, 0);
  }

  // Maps each file's path to its content, so comparing two of these maps shows a file that was
  // added, removed or changed. The walk goes into subdirectories because a *.MSG area is a
  // directory of files.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file())
        files[entry.path().string()] = ReadFileBytes(entry.path().string());
    }
    return files;
  }

  // Element i - 1 belongs to "report i". The deleted messages stay in it, so numbers[2] is still
  // report 3.
  std::vector<int> numbers;
};

TEST_P(PurgeToolTest, PackReportsWhatItGaveBackAndListsTheSame) {
  Fill();
  const std::string listed = Tool({"list", spec}).out;
  const auto before = Files();
  const ProcessResult dry = Tool({"pack", spec, "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  // The dry run must not write a single byte to any file of the area.
  EXPECT_EQ(Files(), before);
  const ProcessResult packed = Tool({"pack", spec});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(packed.err, "") << "no progress line without a terminal";
  // Packing may move messages about inside the files, but numbers, names, subjects and dates must
  // list exactly as before.
  EXPECT_EQ(Tool({"list", spec}).out, listed);
  EXPECT_EQ(Tool({"check", spec}).exitCode, 0);
  // Deleting in a *.MSG area removes the file itself, so dry run and real run print the same line
  // and leave the files alone. The checks below need space to reclaim and are left out for this
  // format.
  if (std::string(GetParam()) == "F") {
    const std::string want = "area " + spec +
                             ": 4 messages; a *.MSG area keeps no space of deleted messages: "
                             "nothing to reclaim\n";
    EXPECT_EQ(dry.out, want);
    EXPECT_EQ(packed.out, want);
    EXPECT_EQ(Files(), before);
    return;
  }
  EXPECT_NE(dry.out.find(": 4 messages; would remove 2 deleted, would reclaim "), std::string::npos)
      << dry.out;
  // "would reclaim " is 14 characters long. What follows it, sizes and newline included, must come
  // back unchanged after "reclaimed ", so the dry run has to foretell the exact figures.
  const std::string done = dry.out.substr(dry.out.find("would reclaim ") + 14);
  EXPECT_EQ(packed.out, "area " + spec + ": 4 messages; removed 2 deleted, reclaimed " + done);
  EXPECT_NE(Files(), before);
  // A second pack finds nothing left to do, says so in other words and still exits with 0.
  const ProcessResult again = Tool({"pack", spec});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find(": 4 messages, "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find(" bytes: nothing to reclaim\n"), std::string::npos) << again.out;
}

TEST_P(PurgeToolTest, PurgeRemovesTheOldestBeyondTheCount) {
  Fill();
  // Of the four messages left, a limit of 2 keeps reports 5 and 6. Reports 1 and 3 go, which are
  // numbers[0] and numbers[2]; the deleted report 2 between them does not count.
  const ProcessResult dry = Tool({"purge", spec, "--max-msgs", "2", "--dry-run", "--quiet"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  const std::string first = std::to_string(numbers[0]), third = std::to_string(numbers[2]);
  EXPECT_EQ(dry.out, "area " + spec +
                         ": would remove 2 of 4 messages (beyond 2 messages), numbers " + first +
                         " to " + third + "\n");
  // Still four, so the dry run removed nothing.
  EXPECT_EQ(Tool({"count", spec}).out, "4\n");
  // The value is joined with an equals sign here and stood as its own argument above; both forms
  // must work.
  const ProcessResult purged = Tool({"purge", spec, "--max-msgs=2"});
  ASSERT_EQ(purged.exitCode, 0) << purged.err;
  EXPECT_EQ(purged.err, "");
  EXPECT_EQ(purged.out, "area " + spec + ": removed 2 of 4 messages (beyond 2 messages), numbers " +
                            first + " to " + third + "\n");
  EXPECT_EQ(Tool({"count", spec}).out, "2\n");
  // Looks for subjects, not numbers, since the numbers of the remaining messages may differ
  // between formats after a purge.
  const std::string list = Tool({"list", spec}).out;
  EXPECT_NE(list.find("report 5"), std::string::npos) << list;
  EXPECT_NE(list.find("report 6"), std::string::npos) << list;
  EXPECT_EQ(list.find("report 3"), std::string::npos) << list;
  // Written today: a week's age limit removes nothing.
  const ProcessResult young = Tool({"purge", spec, "--keep-days", "7"});
  EXPECT_EQ(young.exitCode, 0);
  // With nothing removed the line ends without a range of numbers.
  EXPECT_EQ(young.out, "area " + spec + ": removed 0 of 2 messages (older than 7 days)\n");
}

TEST_P(PurgeToolTest, PurgeWithoutLimitsRemovesNothing) {
  Fill();
  const ProcessResult r = Tool({"purge", spec});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A purge that was given no limit has its own wording, apart from "removed 0 of" when a limit
  // matches nothing, and is no error.
  EXPECT_EQ(r.out,
            "area " + spec + ": no limits given, and the area keeps none: nothing removed\n");
  EXPECT_EQ(Tool({"count", spec}).out, "4\n");
}

// The letter becomes the last part of the test's name, so a failure shows which format it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Formats, PurgeToolTest, ::testing::Values("J", "S", "F"),
                         [](const auto& param) { return std::string(param.param); });

// A suite of its own, so that it can be instantiated for one format: the refusals are tested once
// and not three times.
class PurgeToolArgs : public PurgeToolTest {};

TEST_P(PurgeToolArgs, RefusedArgumentsAndMissingAreas) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // No area is created in this test, not even the one spec names. Exit code 2 in the cases with
  // spec therefore shows that arguments are refused before the area is looked for.
  const std::string missing = "J" + dir.Join("none");
  // Exit code 2 stands for a command line that is wrong, 1 for a correct command that cannot do
  // its work. The value -1 starts with a dash but still has to be refused as the number of
  // --keep-days, not taken for an option.
  const Case cases[] = {
      {{"purge", spec, "--max-msgs", "many"}, 2, "--max-msgs wants a number from 0 to 4294967295"},
      {{"purge", spec, "--keep-days", "-1"}, 2, "--keep-days wants a number"},
      {{"pack", spec, "--max-msgs", "3"}, 2, "option --max-msgs does not belong to 'pack'"},
      {{"pack", spec, "--dry-run=yes"}, 2, "option --dry-run takes no value"},
      {{"pack"}, 2, "wrong number of arguments for 'pack'"},
      {{"pack", "X" + dir.Join("none")}, 2, "SPEC starts with"},
      // A missing area in the words every command uses.
      {{"pack", missing}, 1, "no such area; vantrel-area create"},
      {{"purge", missing, "--max-msgs", "1"}, 1, "no such area; vantrel-area create"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Help goes to standard output, unlike the refusals above, which are looked for on standard
  // error.
  const ProcessResult help = Tool({"--help"});
  EXPECT_NE(help.out.find("vantrel-area pack SPEC [--dry-run] [--quiet]"), std::string::npos);
  EXPECT_NE(help.out.find("vantrel-area purge SPEC [--keep-days N] [--max-msgs N]"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Jam, PurgeToolArgs, ::testing::Values("J"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
}  // namespace vantrel::testing
