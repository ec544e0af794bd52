// One report a day, whatever happens: before it posts, the run looks for
// this node's report of the day among the area's newest messages, so a run
// that saved the report and then died (or failed) before the day was stored
// is followed by exactly one report, in every format.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "areas/area.h"
#include "run/report_check.h"
#include "run/vantrel_run.h"
#include "run_sandbox.h"
#include "testkit/fault_platform.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::FaultAction;
using vantrel::testing::FaultPlatform;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::ScopedCurrentDir;
using vantrel::testing::WriteFileBytes;

// The stored day that makes a report due under the sandbox's clock, which stands on December 21.
// CR LF is part of both texts because the tests compare them with the whole of vantrel.dat.
constexpr char kYesterday[] = "Sunday December 20, 2026\r\n";
constexpr char kToday[] = "Monday December 21, 2026\r\n";
constexpr NetAddress kNode = {2, 250, 12, 0};

// Pairs the letter that opens the area here with the number the settings use for the same format.
// The two must agree, or Arrange would create an area of one format and the run would post into
// another.
struct Format {
  char letter;
  uint8_t messageBaseType;
};
constexpr Format kFormats[] = {{'J', 2}, {'S', 3}, {'F', 1}};

// 'J' gives "JC:\MAIL\DAILY". The path after the letter must stay equal to areaPath in Arrange.
std::string Spec(char letter) { return std::string(1, letter) + "C:\\MAIL\\DAILY"; }

// A sandbox whose report is due (yesterday stored) into a new empty area.
void Arrange(RunSandbox& s, const Format& f, uint8_t areaKind = 3) {
  StatsConfig c = RunSandbox::SandboxConfig();
  c.createDisplayFiles = 0;
  c.dailyReport = 1;
  c.messageBaseType = f.messageBaseType;
  c.areaKind = areaKind;
  c.areaPath = "C:\\MAIL\\DAILY";
  c.nodeAddress = kNode;
  s.WriteConfig(c);
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
  WriteFileBytes(s.Host("work/vantrel.dat"), kYesterday);
  std::filesystem::create_directories(s.Host("mail"));
  // Area::Create takes no platform, so the sandbox's is made the current one while the DOS path is
  // turned into a host file.
  ScopedPlatform current(s.platform);
  ASSERT_TRUE(Area::Create(Spec(f.letter)).Ok());
}

// The reports of `date` from kNode in the area, read through the area API.
int Reports(RunSandbox& s, char letter, const std::string& date = "Sunday December 20, 2026") {
  ScopedPlatform current(s.platform);
  ScopedCurrentDir cwd(s.Host("work"));
  StatusOr<Area> area = Area::Open(Spec(letter));
  EXPECT_TRUE(area.Ok()) << area.GetStatus().ToString();
  // ASSERT macros need a void function, so a failed open is reported by EXPECT and returns -1,
  // which matches no expected count.
  if (!area.Ok()) return -1;
  int reports = 0;
  for (const Message& m : area.Value().Messages()) reports += IsReportOf(m, kNode, date) ? 1 : 0;
  return reports;
}

// Counts the file steps of a run and notes how many were made when the
// report had been saved.
class SaveWatch : public FaultPlatform {
 public:
  // The value of count at the first save message; 0 means that the message has not been seen.
  int savedAt = 0;
  void ConsoleWrite(const std::string& text) override {
    // The text is compared whole, trailing spaces included, so a change of the padding leaves
    // savedAt at 0 and the ASSERT_GT after the measuring run fails.
    if (text == "Message Saved           " && savedAt == 0) savedAt = count;
    FaultPlatform::ConsoleWrite(text);
  }
};

// An undisturbed run first measures where the save falls and how many steps follow. With savedAt
// 40 and 45 steps, the loop would kill five runs, at steps 41 to 45. This works because Arrange
// gives each sandbox the same start, so step n is the same step in each run.
TEST(ReportOnce, ARunKilledAtAnyStepFromTheSaveToTheStoredDayIsFollowedByOneReport) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(std::string("format ") + f.letter);
    int savedAt = 0, steps = 0;
    std::vector<std::string> log;
    {
      RunSandbox clean;
      Arrange(clean, f);
      SaveWatch watch;
      ASSERT_EQ(clean.RunOn(watch), 0) << watch.stderrText;
      savedAt = watch.savedAt;
      steps = watch.count;
      log = watch.log;
      ASSERT_EQ(Reports(clean, f.letter), 1);
    }
    ASSERT_GT(savedAt, 0);
    // Without a step after the save the loop would not run at all, and the test would pass without
    // having killed anything.
    ASSERT_GT(steps, savedAt);
    for (int n = savedAt + 1; n <= steps; ++n) {
      // Steps are counted from 1 and the log is indexed from 0, so step n is entry n - 1.
      SCOPED_TRACE("killed at step " + std::to_string(n) + " " + log[static_cast<size_t>(n - 1)]);
      RunSandbox sandbox;
      Arrange(sandbox, f);
      // SIGKILL ends the whole process, so the faulty run gets a child of its own. The parent sees
      // just the files it left on disk; the sandbox's platform in the parent is untouched and
      // serves the next run.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FaultPlatform faults;
        faults.failAt = n;
        faults.action = FaultAction::kKill;
        sandbox.RunOn(faults);
        ::_exit(0);  // the kill did not come
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // A child that got past the run without being killed exits with 0 and is caught here, so a
      // fault that never fired cannot count as a pass.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      // The next run, whatever the first left behind.
      EXPECT_EQ(sandbox.Run(), 0) << sandbox.platform.stderrText;
      EXPECT_EQ(Reports(sandbox, f.letter), 1);
      EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), kToday);
    }
  }
}

// The failing step returns an error here and the run goes on to its own ending, so no child
// process is needed. The exit code depends on the step that failed; it is shown in the trace and
// not checked.
TEST(ReportOnce, ARunFailingAtAnyStepAfterTheSaveIsFollowedByOneReport) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(std::string("format ") + f.letter);
    int savedAt = 0, steps = 0;
    {
      RunSandbox clean;
      Arrange(clean, f);
      SaveWatch watch;
      ASSERT_EQ(clean.RunOn(watch), 0);
      savedAt = watch.savedAt;
      steps = watch.count;
    }
    for (int n = savedAt + 1; n <= steps; ++n) {
      RunSandbox sandbox;
      Arrange(sandbox, f);
      FaultPlatform faults;
      faults.failAt = n;
      faults.code = kDosGeneralFailure;
      const int rc = sandbox.RunOn(faults);
      SCOPED_TRACE("failed at step " + std::to_string(n) + " " +
                   faults.log[static_cast<size_t>(n - 1)] + ", exit " + std::to_string(rc));
      // The fault comes after the save, so the report is there already. The same count after the
      // second run shows that nothing was added.
      EXPECT_EQ(Reports(sandbox, f.letter), 1);
      FakePlatform next;
      EXPECT_EQ(sandbox.RunOn(next), 0) << next.stderrText;
      EXPECT_EQ(Reports(sandbox, f.letter), 1);
      EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), kToday);
    }
  }
}

struct FoundCase {
  const char* name;
  // Changes the sandbox after the first report and before the second run.
  void (*between)(RunSandbox&);
  RunOptions options;
  // Counts just the reports of kNode for Sunday December 20. In the last two cases the second run
  // does post, but for node 2:250/99 or for Saturday, so the number stays 1.
  int reportsOfTheDay;  // after the second run
  std::string lastStatus;
};

TEST(ReportOnce, AReportOfTheDayInTheAreaOnlyStoresTheDay) {
  const FoundCase cases[] = {
      {"the same day's report is there", [](RunSandbox&) {}, {}, 1, "Report Already Posted   "},
      {"--repost posts it once more", [](RunSandbox&) {}, {true, false, std::nullopt}, 2,
       "Message Saved           "},
      {"a report of another node does not count",
       [](RunSandbox& s) {
         // The settings are read back and written again with another node, so the second run looks
         // for a report of 2:250/99 and finds none.
         StatsConfig c = DecodeStatsConfig(
             reinterpret_cast<const uint8_t*>(s.ConfigBytes().data()));
         c.nodeAddress = {2, 250, 99, 0};
         s.WriteConfig(c);
       },
       {}, 1, "Message Saved           "},
      {"a report of another day does not count",
       [](RunSandbox& s) {
         WriteFileBytes(s.Host("work/vantrel.dat"), "Saturday December 19, 2026\r\n");
       },
       {}, 1, "Message Saved           "},
  };
  for (const Format& f : kFormats) {
    for (const FoundCase& k : cases) {
      SCOPED_TRACE(std::string("format ") + f.letter + ": " + k.name);
      RunSandbox sandbox;
      Arrange(sandbox, f);
      ASSERT_EQ(sandbox.Run(), 0);
      // Puts back the state of a run that saved its report but did not store the day. It comes
      // before k.between, which may store another day instead.
      WriteFileBytes(sandbox.Host("work/vantrel.dat"), kYesterday);
      k.between(sandbox);
      FakePlatform second;
      // RunVantrel is called directly to pass the options, so the new platform needs the first
      // one's environment, which names the FrontDoor directory, and its clock, which sets the day.
      second.env = sandbox.platform.env;
      second.clock = sandbox.platform.clock;
      int rc;
      {
        ScopedCurrentDir cwd(sandbox.Host("work"));
        rc = RunVantrel(second, k.options);
      }
      EXPECT_EQ(rc, 0) << second.stderrText;
      EXPECT_EQ(RunSandbox::StatusTexts(second).back(), k.lastStatus);
      EXPECT_EQ(Reports(sandbox, f.letter), k.reportsOfTheDay);
      EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), kToday);
      EXPECT_EQ(second.stderrText, "");
    }
  }
}

TEST(ReportOnce, OnlyTheReportsOwnMarksMakeAMessageTheReport) {
  Message report;
  report.from = "Vantrel";
  report.subject = "Today's Stats";
  // The cases below rely on this order: MSGID is entry 0 and PID is the last, so pop_back drops
  // the PID and erasing the first entry drops the MSGID.
  report.controlLines = {"MSGID: 2:250/12.0 5d9573c2", "PID: Vantrel 3.00"};
  report.lines = {" ", " Report For Date              - Sunday December 20, 2026", " "};
  struct Case {
    const char* name;
    void (*change)(Message&);
    bool isReport;
  };
  // Each case after the first spoils one mark and leaves the others right, so a check that skipped
  // that mark would accept the message. Node 2:250/120 starts with the same characters as
  // 2:250/12, which catches a comparison that stops too early.
  const Case cases[] = {
      {"the report as posted", [](Message&) {}, true},
      {"another sender", [](Message& m) { m.from = "Sysop"; }, false},
      {"another subject", [](Message& m) { m.subject = "Re: Today's Stats"; }, false},
      {"no PID", [](Message& m) { m.controlLines.pop_back(); }, false},
      {"another program's PID", [](Message& m) { m.controlLines[1] = "PID: Other 1.0"; }, false},
      {"a MSGID of another node",
       [](Message& m) { m.controlLines[0] = "MSGID: 2:250/120.0 5d9573c2"; }, false},
      {"no MSGID", [](Message& m) { m.controlLines.erase(m.controlLines.begin()); }, false},
      {"another day",
       [](Message& m) { m.lines[1] = " Report For Date              - Monday December 21, 2026"; },
       false},
      {"the date line quoted in a reply",
       [](Message& m) { m.lines[1] = " > Report For Date              - Sunday December 20, 2026"; },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Message m = report;
    k.change(m);
    EXPECT_EQ(IsReportOf(m, kNode, "Sunday December 20, 2026"), k.isReport);
  }
}

}  // namespace
}  // namespace vantrel::run::testing
