// The I/O error ending: which failures end the run where, the report on
// standard output, the exit status, and the files left untouched.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

const char kOldAnsi[] = "old ANSI screen\r\n";
const char kOldAscii[] = "old plain screen\r\n";

struct ErrorCase {
  const char* name;
  // Prepares the sandbox after the standard layout (settings, SETUP.FD,
  // LASTCALL.FD, old display files) is in place.
  std::function<void(RunSandbox&, StatsConfig&)> arrange;
  int exitCode;
  std::string location;   // in the report; empty when the run ends normally
  // False means that the file is not compared, since the run may have written it before the
  // failure.
  bool ansiUntouched;     // the old ANSI file is still there unchanged
  bool asciiUntouched;
};

// Cuts a file the sandbox has already written to its first `size` bytes, so the part that remains
// keeps its real contents.
void ShortFile(RunSandbox& s, const std::string& relative, size_t size) {
  std::string bytes = ReadFileBytes(s.Host(relative));
  bytes.resize(size);
  WriteFileBytes(s.Host(relative), bytes);
}

const std::vector<ErrorCase>& Cases() {
  static const std::vector<ErrorCase> cases = {
      {"settings one byte short",
       [](RunSandbox& s, StatsConfig&) { s.WriteConfigBytes(std::string(664, '\x01')); }, 100,
       "reading vantrel.cfg", true, true},
      {"a task file shorter than its record",
       [](RunSandbox& s, StatsConfig&) {
         s.WriteLastCall("LASTC002.FD", SampleLastCall(2), 223);
       },
       100, "reading C:\\FD\\SYS\\LASTC002.FD", true, true},
      {"a task file that cannot be opened",
       [](RunSandbox& s, StatsConfig&) {
         // A directory under the task file's name makes the open fail with code 5.
         std::filesystem::create_directory(s.Host("fd/sys/LASTC004.FD"));
       },
       5, "opening C:\\FD\\SYS\\LASTC004.FD", true, true},
      {"short SETUP.FD and nothing guarded after it",
       [](RunSandbox& s, StatsConfig& c) {
         // With no LASTCALL.FD, no display files and no report, the failed read of SETUP.FD is
         // expected to go unreported and the run to end with 0.
         ShortFile(s, "fd/SETUP.FD", 9000);
         std::filesystem::remove(s.Host("fd/sys/LASTCALL.FD"));
         c.createDisplayFiles = 0;
         c.dailyReport = 0;
       },
       0, "", true, true},
      {"short SETUP.FD met at the first display line",
       [](RunSandbox& s, StatsConfig&) {
         ShortFile(s, "fd/SETUP.FD", 14698);
         std::filesystem::remove(s.Host("fd/sys/LASTCALL.FD"));
       },
       100, "reading C:\\FD\\SETUP.FD", true, true},
      {"short SETUP.FD that still names the task files",
       [](RunSandbox& s, StatsConfig& c) {
         // The same switches as in the 9000-byte case, but LASTCALL.FD stays in place and the exit
         // status becomes 100. The report names SETUP.FD, where the failure began, not a file
         // reached later.
         ShortFile(s, "fd/SETUP.FD", 10000);
         c.createDisplayFiles = 0;
         c.dailyReport = 0;
       },
       100, "reading C:\\FD\\SETUP.FD", true, true},
      {"short own task file met at the first display line",
       [](RunSandbox& s, StatsConfig& c) {
         // 100 bytes are too few for a record, yet the failure is reported when the first display
         // line is written; the next case turns the display files off and expects 0 with the same
         // short file.
         c.taskNumber = 12;
         s.WriteLastCall("LASTC012.FD", SampleLastCall(12), 100);
       },
       100, "reading C:\\FD\\SYS\\LASTC012.FD", true, true},
      {"short own task file and no display files",
       [](RunSandbox& s, StatsConfig& c) {
         c.taskNumber = 12;
         c.createDisplayFiles = 0;
         s.WriteLastCall("LASTC012.FD", SampleLastCall(12), 100);
       },
       0, "", true, true},
      {"ANSI file in a missing directory",
       [](RunSandbox&, StatsConfig& c) { c.ansiFilePath = "C:\\NOWHERE\\VANTREL.ANS"; }, 3,
       "creating C:\\NOWHERE\\VANTREL.ANS", true, true},
      {"plain-text file in a missing directory",
       [](RunSandbox&, StatsConfig& c) { c.asciiFilePath = "C:\\NOWHERE\\VANTREL.TXT"; }, 3,
       "creating C:\\NOWHERE\\VANTREL.TXT", false, true},
      {"display file on a drive that is not mapped",
       [](RunSandbox&, StatsConfig& c) { c.ansiFilePath = "H:\\NEXUS\\VANTREL.ANS"; }, 3,
       "creating H:\\NEXUS\\VANTREL.ANS", true, true},
  };
  return cases;
}

TEST(ErrorEndings, EndTheRunWithTheCodeAndLeaveTheFilesAlone) {
  for (const ErrorCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    StatsConfig c = RunSandbox::SandboxConfig();
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
    WriteFileBytes(sandbox.Host("out/VANTREL.ANS"), kOldAnsi);
    WriteFileBytes(sandbox.Host("out/VANTREL.TXT"), kOldAscii);
    sandbox.WriteConfig(c);
    k.arrange(sandbox, c);
    // `arrange` may have changed `c` after the settings were written, so they are written again.
    // Size 665 marks a complete file; the 664-byte one that a case put there stays as it is.
    if (std::filesystem::file_size(sandbox.Host("work/vantrel.cfg")) == 665) sandbox.WriteConfig(c);
    // Taken after `arrange`, so the files a case adds or removes are part of the state the run has
    // to keep.
    const std::string config = sandbox.ConfigBytes();
    const std::vector<std::string> filesBefore = sandbox.Files();

    EXPECT_EQ(sandbox.Run(), k.exitCode);

    const std::string& out = sandbox.platform.stdoutText;
    if (k.location.empty()) {
      EXPECT_EQ(out.find("Runtime error"), std::string::npos);
      // A normal end clears the screen a second time; an error ending, tested below, does not.
      EXPECT_EQ(sandbox.platform.clearCount, 2);
    } else {
      std::string report = "Runtime error " + std::to_string(k.exitCode) + " (" + k.location + ")\n";
      // The report has to be the last output; this check keeps the unsigned subtraction from
      // wrapping.
      ASSERT_GE(out.size(), report.size());
      EXPECT_EQ(out.substr(out.size() - report.size()), report);
      // The screen is left as it was when the run stopped.
      EXPECT_EQ(sandbox.platform.clearCount, 1);
    }
    EXPECT_EQ(sandbox.ConfigBytes(), config);
    // Also shows that no temporary file stays behind.
    EXPECT_EQ(sandbox.Files(), filesBefore);
    if (k.ansiUntouched) {
      EXPECT_EQ(ReadFileBytes(sandbox.Host("out/VANTREL.ANS")), kOldAnsi);
    }
    if (k.asciiUntouched) {
      EXPECT_EQ(ReadFileBytes(sandbox.Host("out/VANTREL.TXT")), kOldAscii);
    }
  }
}

TEST(ErrorEndings, ShortSettingsEndTheRunBeforeFrontDoorIsLookedAt) {
  RunSandbox sandbox;
  sandbox.WriteConfigBytes(std::string(664, '\0'));
  sandbox.WriteSetup();
  EXPECT_EQ(sandbox.Run(), 100);
  // SETUP.FD is present here, so the empty status list and the missing pauses show that the run
  // stopped at the settings, before its first status line.
  EXPECT_TRUE(sandbox.StatusTexts().empty());
  EXPECT_TRUE(sandbox.platform.sleeps.empty());
}

TEST(ErrorEndings, AFailingDisplayFileStopsBeforeThePlainTextFile) {
  RunSandbox sandbox;
  StatsConfig c = RunSandbox::SandboxConfig();
  c.ansiFilePath = "C:\\NOWHERE\\VANTREL.ANS";
  sandbox.WriteConfig(c);
  sandbox.WriteSetup();
  EXPECT_EQ(sandbox.Run(), 3);
  // This sandbox starts without old display files, so a VANTREL.TXT could come from the run alone.
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.TXT")));
  EXPECT_EQ(sandbox.StatusTexts().back(), "Creating ANSI Display File");
}

TEST(ErrorEndings, APendingErrorSilencesTheUnguardedStatusLines) {
  RunSandbox sandbox;
  StatsConfig c = RunSandbox::SandboxConfig();
  sandbox.WriteConfig(c);
  sandbox.WriteSetup("C:\\FD\\SYS\\", 14000);
  EXPECT_EQ(sandbox.Run(), 100);
  // "Creating Display Files" and "Creating ANSI Display File" are written
  // while the code is pending, so they do not reach the screen.
  EXPECT_TRUE(sandbox.StatusTexts().empty());
  // The pauses go on while the status texts are held back, so these two remain although the list
  // of texts is empty.
  EXPECT_EQ(sandbox.platform.sleeps, (std::vector<uint32_t>{100, 700}));
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.ANS")));
}

}  // namespace
}  // namespace vantrel::run::testing
