// Looking for the run's input files: only "no such file" and "no such
// directory" mean that a file is absent. Any other failure of the search,
// or of the open that follows, ends the run with its runtime error before a
// screen or a report is made from totals that lack a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "areas/area.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

constexpr char kOldAnsi[] = "the ANSI screen of the last run\r\n";
constexpr char kOldAscii[] = "the plain screen of the last run\r\n";
constexpr char kYesterday[] = "Sunday December 20, 2026\r\n";

// A search or an open of one file fails with `code`; everything else works.
class FailingLookUp : public FakePlatform {
 public:
  std::string path;
  uint16_t code = 0;
  bool onOpen = false;  // the open fails instead of the search
  bool fired = false;

  uint16_t FindFiles(const std::string& pattern, uint8_t attrMask, std::vector<DirEntry>* found,
                     bool firstOnly) override {
    if (!onOpen && pattern == path) {
      fired = true;
      found->clear();
      return code;
    }
    return FakePlatform::FindFiles(pattern, attrMask, found, firstOnly);
  }
  uint16_t OpenFile(const std::string& name, uint8_t openMode, FileHandle* handle) override {
    if (onOpen && name == path) {
      fired = true;
      *handle = kNoHandle;
      return code;
    }
    return FakePlatform::OpenFile(name, openMode, handle);
  }
};

void Arrange(RunSandbox& s) {
  StatsConfig c = RunSandbox::SandboxConfig();
  c.dailyReport = 1;
  c.areaPath = "C:\\MAIL\\DAILY";
  c.messageBaseType = 2;
  s.WriteConfig(c);
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(10));
  s.WriteLastCall("LASTC002.FD", SampleLastCall(20));
  WriteFileBytes(s.Host("out/VANTREL.ANS"), kOldAnsi);
  WriteFileBytes(s.Host("out/VANTREL.TXT"), kOldAscii);
  WriteFileBytes(s.Host("work/vantrel.dat"), kYesterday);
  std::filesystem::create_directories(s.Host("mail"));
  ScopedPlatform current(s.platform);
  ASSERT_TRUE(Area::Create("JC:\\MAIL\\DAILY").Ok());
}

int Messages(RunSandbox& s) {
  ScopedPlatform current(s.platform);
  StatusOr<Area> area = Area::Open("JC:\\MAIL\\DAILY");
  return area.Ok() ? area.Value().Count() : -1;
}

struct Input {
  const char* path;
  bool feedsScreens;  // read before the screens are written
};
const Input kInputs[] = {{"vantrel.cfg", true},
                         {"C:\\FD\\SETUP.FD", true},
                         {"C:\\FD\\SYS\\LASTCALL.FD", true},
                         {"C:\\FD\\SYS\\LASTC002.FD", true},
                         // The date file is read after the screens, which it does not feed.
                         {"vantrel.dat", false}};

// The screens stay as they were, or (after an input they do not need) are
// those of a run without the failure.
void ExpectScreens(RunSandbox& s, const Input& input) {
  if (input.feedsScreens) {
    EXPECT_EQ(s.AnsiFile(), kOldAnsi);
    EXPECT_EQ(s.AsciiFile(), kOldAscii);
    return;
  }
  RunSandbox clean;
  Arrange(clean);
  ASSERT_EQ(clean.Run(), 0);
  EXPECT_EQ(s.AnsiFile(), clean.AnsiFile());
  EXPECT_EQ(s.AsciiFile(), clean.AsciiFile());
}

TEST(InputLookUp, AFailedSearchEndsTheRunBeforeAnyScreenOrReport) {
  const uint16_t failures[] = {kDosAccessDenied, kDosGeneralFailure, kDosTooManyOpenFiles,
                               kDosNotEnoughMemory};
  for (const Input& in : kInputs) {
    const std::string input = in.path;
    for (const uint16_t code : failures) {
      SCOPED_TRACE(input + " fails with " + std::to_string(code));
      RunSandbox sandbox;
      Arrange(sandbox);
      const std::string config = sandbox.ConfigBytes();
      FailingLookUp p;
      p.path = input;
      p.code = code;
      EXPECT_EQ(sandbox.RunOn(p), code);
      EXPECT_TRUE(p.fired);
      EXPECT_NE(p.stdoutText.find("Runtime error " + std::to_string(code) + " (looking for " +
                                  input + ")"),
                std::string::npos)
          << p.stdoutText;
      EXPECT_NE(p.stderrText.find("vantrel: runtime error " + std::to_string(code) +
                                  ": looking for "),
                std::string::npos)
          << p.stderrText;
      ExpectScreens(sandbox, in);
      EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), kYesterday);
      EXPECT_EQ(sandbox.ConfigBytes(), config);
      EXPECT_EQ(Messages(sandbox), 0);
    }
  }
}

TEST(InputLookUp, OnlyNoSuchFileOrDirectoryMeansAbsent) {
  // A task file the search does not find is left out of the totals, as a
  // missing one is; the run goes on and says which totals it showed.
  const uint16_t absent[] = {kDosFileNotFound, kDosPathNotFound, kDosNoMoreFiles};
  for (const uint16_t code : absent) {
    SCOPED_TRACE(code);
    RunSandbox missing;
    Arrange(missing);
    std::filesystem::remove(missing.Host("fd/sys/LASTC002.FD"));
    ASSERT_EQ(missing.Run(), 0);

    RunSandbox sandbox;
    Arrange(sandbox);
    FailingLookUp p;
    p.path = "C:\\FD\\SYS\\LASTC002.FD";
    p.code = code;
    EXPECT_EQ(sandbox.RunOn(p), 0) << p.stderrText;
    EXPECT_TRUE(p.fired);
    EXPECT_EQ(sandbox.AnsiFile(), missing.AnsiFile());
    EXPECT_EQ(sandbox.AsciiFile(), missing.AsciiFile());
    EXPECT_EQ(Messages(sandbox), 1);
  }
}

TEST(InputLookUp, AnInputFileFoundButNotOpenedEndsTheRunWithoutWrongTotals) {
  const uint16_t failures[] = {kDosFileNotFound, kDosAccessDenied, kDosGeneralFailure};
  for (const Input& in : kInputs) {
    const std::string input = in.path;
    for (const uint16_t code : failures) {
      SCOPED_TRACE(input + " does not open: " + std::to_string(code));
      RunSandbox sandbox;
      Arrange(sandbox);
      FailingLookUp p;
      p.path = input;
      p.code = code;
      p.onOpen = true;
      EXPECT_EQ(sandbox.RunOn(p), code);
      EXPECT_TRUE(p.fired);
      EXPECT_NE(p.stdoutText.find("Runtime error " + std::to_string(code) + " (opening " + input +
                                  ")"),
                std::string::npos)
          << p.stdoutText;
      ExpectScreens(sandbox, in);
      EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), kYesterday);
      EXPECT_EQ(Messages(sandbox), 0);
    }
  }
}

}  // namespace
}  // namespace vantrel::run::testing
