// The run's fixed pauses are for an operator watching a terminal: on a
// terminal they are made, without one (cron, a pipe) none is, and the run
// does exactly the same work either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "areas/area_open.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

// Each case's arrange runs on two sandboxes that are compared afterwards, so it must leave the
// same state every time it is called.
struct PauseCase {
  const char* name;
  std::function<void(RunSandbox&)> arrange;
  int exitCode;
};

// The platform has to be made current before the area is touched, so that the area is created in
// this sandbox. Its folder must exist already; the caller makes it.
void CreateJamArea(RunSandbox& s, const std::string& spec) {
  ScopedPlatform current(s.platform);
  MessageArea area;
  ASSERT_TRUE(MakeMessageArea(area, spec));
  ASSERT_EQ(area->CreateArea(0, 0), 0);
  DisposeMessageArea(area);
}

void FrontDoor(RunSandbox& s) {
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
  s.WriteLastCall("LASTC003.FD", SampleLastCall(3));
}

// Built once and handed out by reference. The order matters: the last test takes the case at index
// 1.
const std::vector<PauseCase>& Cases() {
  static const std::vector<PauseCase> cases = {
      {"SETUP.FD not found, with the beep", [](RunSandbox& s) { s.platform.env.erase("FD"); },
       kExitSetupNotFound},
      {"display files for a BBS with codes",
       [](RunSandbox& s) {
         FrontDoor(s);
         StatsConfig c = RunSandbox::SandboxConfig();
         c.bbsType = 8;  // Spitfire: its own pause before the feature text
         s.WriteConfig(c);
       },
       0},
      {"the first run of the daily report",
       [](RunSandbox& s) {
         FrontDoor(s);
         StatsConfig c = RunSandbox::SandboxConfig();
         c.dailyReport = 1;
         s.WriteConfig(c);
       },
       0},
      {"a report posted on a new day",
       [](RunSandbox& s) {
         FrontDoor(s);
         std::filesystem::create_directories(s.Host("mail"));
         CreateJamArea(s, "JC:\\MAIL\\DAILY");
         StatsConfig c = RunSandbox::SandboxConfig();
         c.dailyReport = 1;
         c.areaPath = "C:\\MAIL\\DAILY";
         s.WriteConfig(c);
         // A stored date other than the run's day is what makes a report due.
         WriteFileBytes(s.Host("work/vantrel.dat"), "Sunday December 20, 2026\r\n");
       },
       0},
      {"a report area that does not open",
       [](RunSandbox& s) {
         FrontDoor(s);
         StatsConfig c = RunSandbox::SandboxConfig();
         c.dailyReport = 1;
         // No area is created under this name, so the report is due but can't be posted, and the
         // exit code says so.
         c.areaPath = "C:\\MAIL\\NONE";
         s.WriteConfig(c);
         WriteFileBytes(s.Host("work/vantrel.dat"), "Sunday December 20, 2026\r\n");
       },
       kExitReportNotPosted},
      {"a runtime error after some pauses",
       [](RunSandbox& s) {
         FrontDoor(s);
         StatsConfig c = RunSandbox::SandboxConfig();
         // The folder does not exist, so creating the plain-text file fails with DOS error 3, path
         // not found, which becomes the exit code.
         c.asciiFilePath = "C:\\NOWHERE\\VANTREL.TXT";
         s.WriteConfig(c);
       },
       3},
  };
  return cases;
}

TEST(RunPauses, AreMadeOnATerminalOnlyAndTheRunIsTheSameWithout) {
  for (const PauseCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    RunSandbox terminal;
    RunSandbox plain;
    // The only difference between the two sandboxes, so any other difference in the results comes
    // from the pauses.
    plain.platform.consoleIsTerminal = false;
    k.arrange(terminal);
    k.arrange(plain);
    ASSERT_EQ(terminal.Run(), k.exitCode);
    ASSERT_EQ(plain.Run(), k.exitCode);

    // Without at least one pause on the terminal, the comparison would prove nothing for this
    // case.
    EXPECT_FALSE(terminal.platform.sleeps.empty());
    EXPECT_TRUE(plain.platform.sleeps.empty());
    EXPECT_EQ(plain.StatusTexts(), terminal.StatusTexts());
    // The beep is no pause: it must sound without a terminal too.
    EXPECT_EQ(plain.platform.tones, terminal.platform.tones);
    EXPECT_EQ(plain.platform.stdoutText, terminal.platform.stdoutText);
    EXPECT_EQ(plain.Files(), terminal.Files());
    // Files() has compared which files exist; this compares what is in them.
    for (const char* file : {"out/VANTREL.ANS", "out/VANTREL.TXT", "work/vantrel.dat"}) {
      EXPECT_EQ(ReadFileBytes(plain.Host(file)), ReadFileBytes(terminal.Host(file))) << file;
    }
  }
}

TEST(RunPauses, OnATerminalTheyStayAsLongAsTheyWere) {
  RunSandbox sandbox;
  // The Spitfire case, chosen for its extra pause. The list is compared in order, so a pause that
  // moves fails as well as one that changes length.
  Cases()[1].arrange(sandbox);
  ASSERT_EQ(sandbox.Run(), 0);
  // Two task files read, the display files begun, the own record read, the
  // ANSI file with Spitfire's feature text, the plain-text file, the end.
  EXPECT_EQ(sandbox.platform.sleeps,
            (std::vector<uint32_t>{700, 700, 100, 700, 700, 700, 700, 1000, 2000}));
}

}  // namespace
}  // namespace vantrel::run::testing
