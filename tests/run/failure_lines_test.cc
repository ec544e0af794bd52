// Every failure of the run also goes to standard error as one line with its
// cause and, for a DOS path, the Linux path it became; the screen and the
// exit status stay as they were. A run without a failure writes nothing there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "areas/area_open.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::WriteFileBytes;

// Fails every write into a JAM text file: the report's save fails.
class FullTextFile : public FakePlatform {
 public:
  // Notes the handle when a *.jdt file is opened, the part of a JAM area that holds the message
  // text, so WriteAt can tell that file from the rest. Opening is the one place where it is noted,
  // so the case that uses this class makes its area beforehand.
  uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) override {
    uint16_t rc = FakePlatform::OpenFile(path, openMode, handle);
    // The length test keeps `size() - 4` from wrapping for names shorter than the extension.
    if (rc == 0 && path.size() > 4 && path.substr(path.size() - 4) == ".jdt") text_ = *handle;
    return rc;
  }
  uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override {
    // Nothing is stored and the count says so, as on a full disk. Writes to the area's other files
    // go through, so the save fails at the text.
    if (handle == text_) {
      *written = 0;
      return kDosDiskFull;
    }
    return FakePlatform::WriteAt(handle, offset, buf, count, written);
  }

 private:
  FileHandle text_ = kNoHandle;
};

// The text is compared whole, so an empty `line` demands that the run writes nothing to standard
// error.
struct LineCase {
  const char* name;
  std::function<void(RunSandbox&, StatsConfig&)> arrange;
  int exitCode;
  // The whole of standard error; {root} stands for the folder mapped as C:
  // and {work} for the run's directory.
  std::string line;
  bool fullTextFile = false;
};

// Makes the daily report due by leaving an earlier date in vantrel.dat, and points it at
// `areaPath`. The settings are changed in `c` alone; the test writes them to disk after `arrange`.
void ReportDue(RunSandbox& s, StatsConfig& c, const std::string& areaPath) {
  c.dailyReport = 1;
  c.areaPath = areaPath;
  WriteFileBytes(s.Host("work/vantrel.dat"), "Sunday December 20, 2026\r\n");
}

// The spec is the area path with the format letter in front, as the failure lines print it:
// JC:\MAIL\DAILY for the areaPath C:\MAIL\DAILY. A failed assertion leaves this helper, not the
// test that called it.
void CreateJamArea(RunSandbox& s, const std::string& spec) {
  // The folder is made in lower case, so the line for the failed save shows {root}/mail/DAILY, the
  // name on disk, while a missing area keeps the spelling of its DOS path, {root}/MAIL/NONE.
  std::filesystem::create_directories(s.Host("mail"));
  ScopedPlatform current(s.platform);
  MessageArea area;
  ASSERT_TRUE(MakeMessageArea(area, spec));
  ASSERT_EQ(area->CreateArea(0, 0), 0);
  DisposeMessageArea(area);
}

const std::vector<LineCase>& Cases() {
  static const std::vector<LineCase> cases = {
      {"a normal run", [](RunSandbox&, StatsConfig&) {}, 0, ""},
      {"a display file on a drive that is not mapped",
       [](RunSandbox&, StatsConfig& c) { c.ansiFilePath = "H:\\NEXUS\\GRAPHICS\\VANTREL.ANS"; }, 3,
       "vantrel: runtime error 3: creating H:\\NEXUS\\GRAPHICS\\VANTREL.ANS: drive H: is not "
       "mapped (set VANTREL_DRIVE_H)\n"},
      {"a display file in a missing directory",
       [](RunSandbox&, StatsConfig& c) { c.asciiFilePath = "C:\\NOWHERE\\VANTREL.TXT"; }, 3,
       "vantrel: runtime error 3: creating C:\\NOWHERE\\VANTREL.TXT ({root}/NOWHERE/VANTREL.TXT: "
       "no such directory)\n"},
      {"a task file shorter than its record",
       [](RunSandbox& s, StatsConfig&) {
         s.WriteLastCall("LASTC002.FD", SampleLastCall(2), 223);
       },
       100,
       "vantrel: runtime error 100: reading C:\\FD\\SYS\\LASTC002.FD ({root}/fd/sys/LASTC002.FD: "
       "shorter than its record)\n"},
      {"settings one byte short",
       [](RunSandbox& s, StatsConfig&) { s.WriteConfigBytes(std::string(664, '\x01')); }, 100,
       "vantrel: runtime error 100: reading vantrel.cfg ({work}/vantrel.cfg: shorter than its "
       "record of 665 bytes; vantrel-config init --force writes the default settings, "
       "vantrel-config show tells what the file holds)\n"},
      {"settings that are a directory",
       [](RunSandbox& s, StatsConfig&) {
         // The directory takes the settings file's own name, so the file must go first. The test's
         // rewrite of the settings skips it because it is no regular file.
         std::filesystem::remove(s.Host("work/vantrel.cfg"));
         std::filesystem::create_directory(s.Host("work/vantrel.cfg"));
       },
       5,
       "vantrel: runtime error 5: opening vantrel.cfg ({work}/vantrel.cfg: a directory, not a "
       "settings file; remove or rename it, and the run writes the default settings)\n"},
      {"FD not set",
       [](RunSandbox& s, StatsConfig&) { s.platform.env.erase("FD"); }, kExitSetupNotFound,
       "vantrel: FD is not set: no SETUP.FD in the root directory, \\SETUP.FD (/SETUP.FD: no such "
       "file)\n"},
      {"no SETUP.FD in FD's directory",
       [](RunSandbox& s, StatsConfig&) { std::filesystem::remove(s.Host("fd/SETUP.FD")); }, kExitSetupNotFound,
       "vantrel: SETUP.FD not found: C:\\FD\\SETUP.FD ({root}/fd/SETUP.FD: no such file)\n"},
      {"FD on a drive that is not mapped",
       [](RunSandbox& s, StatsConfig&) { s.platform.env["FD"] = "D:\\FD"; }, kExitSetupNotFound,
       "vantrel: SETUP.FD not found: D:\\FD\\SETUP.FD: drive D: is not mapped (set "
       "VANTREL_DRIVE_D)\n"},
      {"no last-call file",
       [](RunSandbox& s, StatsConfig&) { std::filesystem::remove(s.Host("fd/sys/LASTCALL.FD")); },
       0,
       "vantrel: no last-call file found in C:\\FD\\SYS\\ ({root}/fd/sys): every total is 0\n"},
      {"a system directory that does not exist",
       [](RunSandbox& s, StatsConfig&) { s.WriteSetup("C:\\FD\\GONE\\"); }, 0,
       "vantrel: no last-call file found in C:\\FD\\GONE\\ ({root}/fd/GONE: no such directory): "
       "every total is 0\n"},
      {"a report area that does not exist",
       [](RunSandbox& s, StatsConfig& c) { ReportDue(s, c, "C:\\MAIL\\NONE"); }, kExitReportNotPosted,
       "vantrel: daily report not posted: cannot open area JC:\\MAIL\\NONE ({root}/MAIL/NONE: no "
       "such area; vantrel-area create makes one)\n"},
      {"a report area on a drive that is not mapped",
       [](RunSandbox& s, StatsConfig& c) { ReportDue(s, c, "H:\\MAIL\\DAILY"); }, kExitReportNotPosted,
       "vantrel: daily report not posted: cannot open area JH:\\MAIL\\DAILY: drive H: is not "
       "mapped (set VANTREL_DRIVE_H)\n"},
      {"no area path",
       [](RunSandbox& s, StatsConfig& c) { ReportDue(s, c, ""); }, kExitReportNotPosted,
       "vantrel: daily report not posted: areaPath is empty\n"},
      {"a message-base type that names no format",
       [](RunSandbox& s, StatsConfig& c) {
         ReportDue(s, c, "C:\\MAIL\\DAILY");
         c.messageBaseType = 0;
       },
       kExitReportNotPosted,
       "vantrel: daily report not posted: messageBaseType 0 names no message-base format (1 "
       "*.MSG, 2 JAM, 3 Squish)\n"},
      {"an area path longer than its format holds",
       [](RunSandbox& s, StatsConfig& c) {
         // 3 + 78 = 81 characters, one more than the 80 that a Squish area holds.
         ReportDue(s, c, "C:\\" + std::string(78, 'q'));
         c.messageBaseType = 3;
       },
       kExitReportNotPosted,
       "vantrel: daily report not posted: area path too long: 81 characters; a Squish area holds "
       "at most 80\n"},
      {"a report that cannot be saved",
       [](RunSandbox& s, StatsConfig& c) {
         // The area is made through the sandbox's platform, where writes succeed; the run itself
         // then goes through FullTextFile, chosen by the `true` that closes this case.
         CreateJamArea(s, "JC:\\MAIL\\DAILY");
         ReportDue(s, c, "C:\\MAIL\\DAILY");
       },
       kExitReportNotPosted,
       "vantrel: daily report not posted: saving it in area JC:\\MAIL\\DAILY ({root}/mail/DAILY: "
       "disk full); run vantrel-area check --repair JC:\\MAIL\\DAILY\n",
       true},
      {"a report that is saved",
       [](RunSandbox& s, StatsConfig& c) {
         // The same area and settings as in the failing case, but on the ordinary platform, so the
         // save works.
         CreateJamArea(s, "JC:\\MAIL\\DAILY");
         ReportDue(s, c, "C:\\MAIL\\DAILY");
       },
       0, ""},
  };
  return cases;
}

std::string Expand(std::string text, const RunSandbox& s) {
  // {work} is resolved to an absolute path without symbolic links, while {root} is used as the
  // sandbox holds it, because the lines print the two in these forms.
  const std::pair<std::string, std::string> names[] = {
      {"{root}", s.dir.path()},
      {"{work}", std::filesystem::canonical(s.Host("work")).string()}};
  for (const auto& [name, value] : names) {
    // Searches again from the start after each replacement, so a name that occurs more than once,
    // as {work} does in the work-folder lines, is replaced throughout. The loop ends because the
    // folder paths do not contain the placeholders themselves.
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  }
  return text;
}

TEST(FailureLines, EveryFailureEndingWritesOneLineWithItsCause) {
  for (const LineCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    StatsConfig c = RunSandbox::SandboxConfig();
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
    sandbox.WriteConfig(c);
    k.arrange(sandbox, c);
    const std::string cfg = sandbox.Host("work/vantrel.cfg");
    // `arrange` may have changed `c`, so intact settings are written again. The 664-byte file and
    // the directory that two cases put in place must survive, and the regular-file test comes
    // first because a directory has no usable file size.
    if (std::filesystem::is_regular_file(cfg) && std::filesystem::file_size(cfg) == 665)
      sandbox.WriteConfig(c);
    FullTextFile full;
    // Refers to the platform that really ran, so the streams below are read from the right object.
    FakePlatform& p = k.fullTextFile ? full : sandbox.platform;
    const int exitCode = k.fullTextFile ? sandbox.RunOn(full) : sandbox.Run();
    EXPECT_EQ(exitCode, k.exitCode);
    EXPECT_EQ(p.stderrText, Expand(k.line, sandbox));
    // Standard error is a stream of its own: nothing of it reaches the
    // screen or standard output.
    EXPECT_EQ(p.stdoutText.find("vantrel: "), std::string::npos);
  }
}

}  // namespace
}  // namespace vantrel::run::testing

namespace vantrel::run::testing {
namespace {

// A work folder in which the user the run runs as may make no file (as a
// folder of another owner refuses it), while other folders work.
class ReadOnlyWorkFolder : public FakePlatform {
 public:
  // A path without a separator is relative and so lies in the work folder: "vantrel.lck" does,
  // "C:\FD\SETUP.FD" does not.
  static bool InWork(const std::string& path) {
    return path.find_first_of("\\/") == std::string::npos;
  }
  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override {
    if (InWork(path)) {
      *handle = kNoHandle;
      return kDosAccessDenied;
    }
    return FakePlatform::CreateNewFile(path, handle);
  }
  uint16_t CreateFile(const std::string& path, FileHandle* handle) override {
    if (InWork(path)) {
      *handle = kNoHandle;
      return kDosAccessDenied;
    }
    return FakePlatform::CreateFile(path, handle);
  }
  uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) override {
    // The low three bits of a DOS open mode give the access, 0 being read-only. Reading stays
    // possible, so existing settings are still read and the run gets as far as the lock file.
    if (InWork(path) && (openMode & 0x07) != 0) {
      *handle = kNoHandle;
      return kDosAccessDenied;
    }
    return FakePlatform::OpenFile(path, openMode, handle);
  }
};

TEST(FailureLines, AWorkFolderTheRunMayNotWriteIsNamedAsSuch) {
  struct Case {
    const char* name;
    // Decides how far the run gets: without the file it fails while creating vantrel.cfg, with it
    // while locking vantrel.lck.
    bool settings;  // vantrel.cfg is there
    std::string line;
  };
  const Case cases[] = {
      {"no settings yet", false,
       "vantrel: runtime error 5: creating vantrel.cfg ({work}/vantrel.cfg: the work folder "
       "{work} may not be written by this user; the run keeps vantrel.cfg, vantrel.dat and "
       "vantrel.lck there: give it write access or run it in a folder it may write)\n"},
      {"the daily decision", true,
       "vantrel: runtime error 5: locking vantrel.lck ({work}/vantrel.lck: the work folder "
       "{work} may not be written by this user; the run keeps vantrel.cfg, vantrel.dat and "
       "vantrel.lck there: give it write access or run it in a folder it may write)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    StatsConfig c = RunSandbox::SandboxConfig();
    c.dailyReport = 1;
    if (k.settings) sandbox.WriteConfig(c);
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
    ReadOnlyWorkFolder p;
    EXPECT_EQ(sandbox.RunOn(p), kDosAccessDenied);
    EXPECT_EQ(p.stderrText, Expand(k.line, sandbox));
  }
}

}  // namespace
}  // namespace vantrel::run::testing
