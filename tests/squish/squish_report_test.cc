// The built vantrel, run by a clock that moves from one day to the next
// (faketime), posts its daily report into a real Squish area; vantrel-area
// reads the reports back and the area checks clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "report_over_days.h"
#include "squish/squish_check.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;

// Creates an empty area with the command line tool, runs the program on successive days, and reads
// back through the same tool what it posted. The runs share one sandbox, so each meets the state
// the earlier ones left, and their order decides which of them posts. Message texts are compared
// through the tool's JSON output, and the area files themselves are checked last.
class SquishReportOverDays : public ReportOverDaysTest {
 protected:
  void SetUp() override {
    Prepare(3, 3, "C:\\MAIL\\DAILY");  // Squish, echomail
    // A skip inside Prepare returns only from Prepare, so without this the set-up would go on in
    // an unprepared sandbox.
    if (IsSkipped()) return;
    std::filesystem::create_directories(sandbox.Host("mail"));
    ProgramResult r = Tool({"create", "SC:\\MAIL\\DAILY"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(SquishReportOverDays, PostsOneReportPerNewDay) {
  ProgramResult r = RunOn("2026-12-21");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Daily report is not needed."), std::string::npos) << r.out;
  EXPECT_EQ(TrimRight(Tool({"count", "SC:\\MAIL\\DAILY"}).out), "0");
  // The first run on the 22nd posts the report for the 21st, the second run that day adds nothing,
  // and the run on the 23rd posts the one for the 22nd: two messages from four runs.
  for (const char* day : {"2026-12-22", "2026-12-22", "2026-12-23"}) {
    r = RunOn(day);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  EXPECT_EQ(TrimRight(Tool({"count", "SC:\\MAIL\\DAILY"}).out), "2");
  EXPECT_TRUE(std::filesystem::exists(sandbox.Host("mail/DAILY.sqd")));
  EXPECT_TRUE(std::filesystem::exists(sandbox.Host("mail/DAILY.sqi")));

  const char* dates[] = {"Monday December 21, 2026", "Tuesday December 22, 2026"};
  const char* written[] = {"12-22-26", "12-23-26"};
  for (int i = 0; i < 2; ++i) {
    ProgramResult read = Tool({"read", "SC:\\MAIL\\DAILY", std::to_string(i + 1), "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const nlohmann::json j = nlohmann::json::parse(read.out);
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(j["from"], "Vantrel");
    EXPECT_EQ(j["to"], "Sysop");
    EXPECT_EQ(j["subject"], "Today's Stats");
    EXPECT_EQ(j["orig"], "2:250/12.0");
    EXPECT_EQ(j["date"], written[i]);
    const std::vector<std::string> flags = j["flags"];
    EXPECT_NE(std::find(flags.begin(), flags.end(), "local"), flags.end());
    EXPECT_NE(std::find(flags.begin(), flags.end(), "unscanned"), flags.end());  // echomail
    const std::vector<std::string> lines = j["lines"];
    // The control lines are the first lines of the text.
    ASSERT_GE(lines.size(), 2u);
    // A search from position 0 backwards can match only at the start; what follows the address on
    // the line is left open.
    EXPECT_EQ(lines[0].rfind("\x01MSGID: 2:250/12.0 ", 0), 0u) << lines[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01PID: Vantrel 3.00"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string(" Report For Date              - ") + dates[i]),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " * Origin: Harbour Test BBS (2:250/12)"),
              lines.end());
  }
  const AreaCheck check = CheckSquishArea(sandbox.Host("mail/DAILY"), false);
  // The list may be empty even when the check is not clean, so its first entry is read only if
  // there is one.
  EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
}

}  // namespace
}  // namespace vantrel::run::testing
