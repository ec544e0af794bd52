// The run's closing line: on standard error with --verbose, and appended
// with a time stamp to the log that --log or VANTREL_LOG names, one whole
// line per run even when runs log at the same moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "areas/area.h"
#include "run/vantrel_run.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::ScopedCurrentDir;
using vantrel::testing::WriteFileBytes;

// The counters that SampleLastCall(1) leads to. The sixteen numbers all differ, so a total printed
// under the wrong label cannot go unnoticed.
const std::string kTotals =
    "shown: calls in 2, out 3, BBS 4, files in 5, out 6, requested 7, K-bytes in 8, out 9; "
    "report: calls in 12, out 13, BBS 14, files in 15, out 16, requested 17, K-bytes in 18, "
    "out 19";

// Sets up a run with the report switched on. An empty date leaves vantrel.dat out, which makes it
// a first run; without the area, a report that is due cannot be posted.
void Arrange(RunSandbox& s, const std::string& date, bool area) {
  StatsConfig c = RunSandbox::SandboxConfig();
  c.createDisplayFiles = 0;
  c.dailyReport = 1;
  c.areaPath = "C:\\MAIL\\DAILY";
  s.WriteConfig(c);
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
  if (!date.empty()) WriteFileBytes(s.Host("work/vantrel.dat"), date);
  s.platform.consoleIsTerminal = false;  // no pauses: the clock stays at 14:30:00
  if (area) {
    std::filesystem::create_directories(s.Host("mail"));
    ScopedPlatform current(s.platform);
    ASSERT_TRUE(Area::Create("JC:\\MAIL\\DAILY").Ok());
  }
}

// Goes straight to RunVantrel to pass the options. The current directory must be work, where the
// run finds its settings and vantrel.dat by their bare names.
int RunWith(RunSandbox& s, const RunOptions& options) {
  ScopedCurrentDir cwd(s.Host("work"));
  return RunVantrel(s.platform, options);
}

struct LogCase {
  const char* name;
  std::string date;  // vantrel.dat before the run; empty: none
  bool area;
  // Called after Arrange, so it can take away or damage what that has set up.
  void (*arrange)(RunSandbox&);
  int exitCode;
  // "{root}" stands for the sandbox's directory, whose name is not known before the test runs.
  std::string line;  // after the time stamp and "vantrel: "
};

TEST(RunLog, EachRunAppendsOneLineWithItsOutcomeAndTotals) {
  const std::string yesterday = "Sunday December 20, 2026\r\n";
  const std::string today = "Monday December 21, 2026\r\n";
  const LogCase cases[] = {
      {"the first run", "", true, [](RunSandbox&) {}, 0,
       "report not due: first run, vantrel.dat made; " + kTotals},
      {"a run on the same day", today, true, [](RunSandbox&) {}, 0,
       "report not due: posted or decided today already; " + kTotals},
      {"the report posted", yesterday, true, [](RunSandbox&) {}, 0,
       "report posted as message 1; " + kTotals},
      {"the area is missing", yesterday, false, [](RunSandbox&) {}, kExitReportNotPosted,
       "daily report not posted: cannot open area JC:\\MAIL\\DAILY ({root}/MAIL/DAILY: no such "
       "area; vantrel-area create makes one); " + kTotals},
      {"SETUP.FD is missing", today, true,
       [](RunSandbox& s) { std::filesystem::remove(s.Host("fd/SETUP.FD")); }, kExitSetupNotFound,
       "SETUP.FD not found: C:\\FD\\SETUP.FD ({root}/fd/SETUP.FD: no such file)"},
      {"a runtime error", today, true,
       [](RunSandbox& s) { s.WriteLastCall("LASTCALL.FD", SampleLastCall(1), 100); }, 100,
       "runtime error 100: reading C:\\FD\\SYS\\LASTCALL.FD ({root}/fd/sys/LASTCALL.FD: shorter "
       "than its record)"},
  };
  for (const LogCase& k : cases) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    Arrange(sandbox, k.date, k.area);
    k.arrange(sandbox);
    const std::string log = sandbox.Host("run.log");
    // An earlier line in the log shows that the run appends and does not start the file anew.
    WriteFileBytes(log, "2026-12-21T14:20:00 vantrel: an earlier line\n");
    RunOptions options;
    options.logPath = log;
    // The log is checked whatever the exit code, because failed runs must leave their line too.
    EXPECT_EQ(RunWith(sandbox, options), k.exitCode);
    std::string want = k.line;
    // Ends once no "{root}" is left; the 6 in the replacement is the length of that mark.
    for (size_t at; (at = want.find("{root}")) != std::string::npos;)
      want.replace(at, 6, sandbox.dir.path());
    // Comparing the whole file also proves that the run added no second line.
    EXPECT_EQ(ReadFileBytes(log), "2026-12-21T14:20:00 vantrel: an earlier line\n"
                                  "2026-12-21T14:30:00 vantrel: " + want + "\n");
  }
}

// The first run has just the variable, the second has both, and the option must win. The first run
// also makes vantrel.dat, which is why the second reports that the day is decided already.
TEST(RunLog, VantrelLogNamesTheLogWhenTheOptionDoesNot) {
  RunSandbox sandbox;
  Arrange(sandbox, "", true);
  sandbox.platform.env["VANTREL_LOG"] = sandbox.Host("env.log");
  ASSERT_EQ(RunWith(sandbox, {}), 0);
  RunOptions options;
  options.logPath = sandbox.Host("option.log");
  ASSERT_EQ(RunWith(sandbox, options), 0);
  // Read after both runs, so a line that the second had written here as well would be found.
  EXPECT_EQ(ReadFileBytes(sandbox.Host("env.log")),
            "2026-12-21T14:30:00 vantrel: report not due: first run, vantrel.dat made; " +
                kTotals + "\n");
  EXPECT_EQ(ReadFileBytes(sandbox.Host("option.log")),
            "2026-12-21T14:30:00 vantrel: report not due: posted or decided today already; " +
                kTotals + "\n");
}

TEST(RunLog, AClosingLineGoesToStandardErrorOnlyWithVerbose) {
  RunSandbox sandbox;
  Arrange(sandbox, "Monday December 21, 2026\r\n", true);
  ASSERT_EQ(RunWith(sandbox, {}), 0);
  // Both runs share one platform and its stderrText, so this must be empty before the verbose run
  // for the comparison below to show that run's output alone.
  EXPECT_EQ(sandbox.platform.stderrText, "");
  RunOptions verbose;
  verbose.verbose = true;
  ASSERT_EQ(RunWith(sandbox, verbose), 0);
  EXPECT_EQ(sandbox.platform.stderrText,
            "vantrel: report not due: posted or decided today already; " + kTotals + "\n");
}

TEST(RunLog, ALogThatCannotBeWrittenIsToldAndChangesNothingElse) {
  RunSandbox sandbox;
  Arrange(sandbox, "Monday December 21, 2026\r\n", true);
  RunOptions options;
  options.logPath = sandbox.Host("no/such/dir/run.log");
  // The exit code stays 0: a log that cannot be opened does not turn a good run into a failed one.
  ASSERT_EQ(RunWith(sandbox, options), 0);
  // The path appears twice, first as the option gave it and then as the start of the reason in
  // brackets.
  EXPECT_EQ(sandbox.platform.stderrText, "vantrel: cannot write the log " +
                                             sandbox.Host("no/such/dir/run.log") + " (" +
                                             sandbox.Host("no/such/dir/run.log") +
                                             ": no such directory)\n");
}

TEST(RunLog, RunsLoggingAtOnceEachWriteWholeLines) {
  constexpr int kRuns = 40;
  RunSandbox sandbox;
  // With today already stored, no run posts or changes the day, so all of them must log the same
  // line.
  Arrange(sandbox, "Monday December 21, 2026\r\n", true);
  const std::string log = sandbox.Host("run.log");
  pid_t children[2];
  for (pid_t& child : children) {
    // Each child has its own copy of the platform in memory but shares the files on disk, so the
    // two meet at the log. Leaving by _exit skips the sandbox's destructor, which would otherwise
    // run in the child on files the others still use.
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RunOptions options;
      options.logPath = log;
      // Serves as the exit status; at most 40, it fits into the 8 bits that waitpid hands back.
      int failed = 0;
      for (int i = 0; i < kRuns; ++i) failed += RunWith(sandbox, options) != 0 ? 1 : 0;
      ::_exit(failed);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(ReadFileBytes(log));
  const std::string want =
      "2026-12-21T14:30:00 vantrel: report not due: posted or decided today already; " + kTotals;
  int count = 0;
  // A line broken up by the other process would differ from the expected text, and one that was
  // overwritten would be missing from the count of 80.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line, want);
  EXPECT_EQ(count, 2 * kRuns);
}

}  // namespace
}  // namespace vantrel::run::testing
