// The run's own files (settings, display files, date file) are written
// beside the old file and put in its place whole: a failure at any step
// leaves the old file or the whole new one, and nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "run_sandbox.h"
#include "testkit/fault_platform.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::FaultAction;
using vantrel::testing::FaultPlatform;
using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

const char kOldAnsi[] = "old ANSI screen\r\n";
const char kOldAscii[] = "old plain screen\r\n";
// The run's date in the sandbox is the day after, so the report is due and vantrel.dat has to be
// rewritten.
const char kYesterday[] = "Sunday December 20, 2026\r\n";
const char kToday[] = "Monday December 21, 2026\r\n";

// Settings, FrontDoor's files, both old display files and yesterday's date;
// the report goes nowhere (no format), so only the run's own files are
// written.
void Arrange(RunSandbox& s) {
  StatsConfig c = RunSandbox::SandboxConfig();
  // A type with opening and closing codes, so both display files get extra lines beyond the
  // listing.
  c.bbsType = 1;
  c.dailyReport = 1;
  // Type 0 names no message format, so an undisturbed run here ends with kExitReportNotPosted, not
  // 0; the tests below take that status as the normal end.
  c.messageBaseType = 0;
  s.WriteConfig(c);
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
  WriteFileBytes(s.Host("out/VANTREL.ANS"), kOldAnsi);
  WriteFileBytes(s.Host("out/VANTREL.TXT"), kOldAscii);
  WriteFileBytes(s.Host("work/vantrel.dat"), kYesterday);
}

// The files of the sandbox apart from the lock file the daily decision
// keeps beside the date file.
std::vector<std::string> FilesBesidesLock(const RunSandbox& s) {
  std::vector<std::string> files = s.Files();
  files.erase(std::remove(files.begin(), files.end(), "work/vantrel.lck"), files.end());
  return files;
}

struct Outcome {
  std::string config, ansi, ascii, date;
  bool operator==(const Outcome&) const = default;
};

Outcome Contents(const RunSandbox& s) {
  return {s.ConfigBytes(), s.AnsiFile(), s.AsciiFile(),
          ReadFileBytes(s.Host("work/vantrel.dat"))};
}

constexpr uint32_t kFileSteps = vantrel::testing::kOpOpen | vantrel::testing::kOpCreate |
                                vantrel::testing::kOpClose | vantrel::testing::kOpRead |
                                vantrel::testing::kOpWrite | vantrel::testing::kOpTruncate |
                                vantrel::testing::kOpRename;

struct FaultCase {
  const char* name;
  FaultAction action;
  uint16_t code;
};

TEST(RunFileReplace, EveryFailedStepLeavesTheOldFileOrTheWholeNewOne) {
  Outcome before, after;
  std::vector<std::string> files;
  int steps = 0;
  int sweepFrom = 0;
  {
    // A first run without faults gives the contents before and after and the number of file steps;
    // the loops below then repeat the run once per step with that one step failing.
    RunSandbox clean;
    Arrange(clean);
    before = Contents(clean);
    files = clean.Files();
    FaultPlatform counting;
    counting.kinds = kFileSteps;
    ASSERT_EQ(clean.RunOn(counting), kExitReportNotPosted) << counting.stdoutText;
    after = Contents(clean);
    steps = counting.count;
    // The run's last file steps are the sweep for leftovers under the lock,
    // which ends nothing.
    for (size_t i = 0; i < counting.log.size(); ++i) {
      // Step numbers start at 1 and log indices at 0, hence the + 1. Later matches overwrite
      // earlier ones, so this ends at the last opening of the lock: index 29 would give step 30.
      if (counting.log[i] == "open:vantrel.lck") sweepFrom = static_cast<int>(i) + 1;
    }
    // Old and new contents have to differ, or the either-or checks below would prove nothing.
    ASSERT_NE(after.ansi, before.ansi);
    ASSERT_NE(after.ascii, before.ascii);
    ASSERT_EQ(after.date, kToday);
    ASSERT_EQ(FilesBesidesLock(clean), files);
  }
  ASSERT_GT(steps, 10);

  const FaultCase cases[] = {
      {"disk full", FaultAction::kFail, kDosDiskFull},
      {"half a write stored", FaultAction::kPartial, kDosDiskFull},
      {"general failure", FaultAction::kFail, kDosGeneralFailure},
  };
  for (const FaultCase& k : cases) {
    for (int n = 1; n <= steps; ++n) {
      // Each step needs a new sandbox, since the run before it may have changed the files.
      RunSandbox sandbox;
      Arrange(sandbox);
      FaultPlatform faults;
      faults.kinds = kFileSteps;
      faults.failAt = n;
      faults.action = k.action;
      faults.code = k.code;
      const int rc = sandbox.RunOn(faults);
      SCOPED_TRACE(std::string(k.name) + " at step " + std::to_string(n) + " " +
                   faults.log.at(static_cast<size_t>(n - 1)));
      // Without this, a run that ended before step n would pass as if it had survived the fault.
      ASSERT_TRUE(faults.fired);
      const Outcome now = Contents(sandbox);
      // By the last opening of the lock the four files have their final contents, so a failed step
      // from there on changes neither them nor the exit status.
      if (n >= sweepFrom) {
        EXPECT_EQ(rc, kExitReportNotPosted);
        EXPECT_TRUE(now == after);
        continue;
      }
      EXPECT_NE(rc, 0);
      EXPECT_NE(faults.stdoutText.find("Runtime error " + std::to_string(rc) + " ("),
                std::string::npos)
          << faults.stdoutText;
      EXPECT_EQ(now.config, before.config);
      // Each file is judged alone: a failure between the two may leave a new ANSI file beside an
      // old plain-text one, but not a mixture within one file.
      EXPECT_TRUE(now.ansi == before.ansi || now.ansi == after.ansi) << now.ansi.size();
      EXPECT_TRUE(now.ascii == before.ascii || now.ascii == after.ascii) << now.ascii.size();
      EXPECT_TRUE(now.date == before.date || now.date == after.date) << now.date;
      // The names are the same as before the run, so a temporary file must be removed on the
      // failing path too.
      EXPECT_EQ(FilesBesidesLock(sandbox), files);
    }
  }
}

TEST(RunFileReplace, AKillAtAnyWriteOrRenameLeavesTheOldFileOrTheWholeNewOne) {
  constexpr uint32_t kinds = vantrel::testing::kOpWrite | vantrel::testing::kOpRename;
  Outcome before, after;
  int steps = 0;
  {
    RunSandbox clean;
    Arrange(clean);
    before = Contents(clean);
    FaultPlatform counting;
    counting.kinds = kinds;
    ASSERT_EQ(clean.RunOn(counting), kExitReportNotPosted);
    after = Contents(clean);
    steps = counting.count;
  }
  ASSERT_GT(steps, 5);
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    RunSandbox sandbox;
    Arrange(sandbox);
    const pid_t child = ::fork();
    // The child works on the parent's sandbox directory and is killed at step n, so none of its
    // cleanup runs. Should it survive, `_exit` ends it without returning into the test framework.
    if (child == 0) {
      FaultPlatform faults;
      faults.kinds = kinds;
      faults.failAt = n;
      faults.action = FaultAction::kKill;
      ::_exit(sandbox.RunOn(faults) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself would mean that step n was not reached.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The list of files is not compared here, because a killed run has no chance to remove its
    // temporary file.
    const Outcome now = Contents(sandbox);
    EXPECT_EQ(now.config, before.config);
    EXPECT_TRUE(now.ansi == before.ansi || now.ansi == after.ansi) << now.ansi.size();
    EXPECT_TRUE(now.ascii == before.ascii || now.ascii == after.ascii) << now.ascii.size();
    EXPECT_TRUE(now.date == before.date || now.date == after.date) << now.date;
  }
}

// Existence tests that fail on a file that is there.
class BlindFinds : public FakePlatform {
 public:
  std::string hidden;
  // Fails the search for one exact name with code 5 and an empty result, and passes the rest on.
  // The file itself stays in place, so a run that took the failure for "not there" could write
  // over it.
  uint16_t FindFiles(const std::string& pattern, uint8_t attrMask, std::vector<DirEntry>* found,
                     bool firstOnly) override {
    if (pattern == hidden) {
      found->clear();
      return kDosAccessDenied;
    }
    return FakePlatform::FindFiles(pattern, attrMask, found, firstOnly);
  }
};

TEST(RunFileReplace, AFileTakenForMissingIsNeverOverwritten) {
  for (const char* name : {"vantrel.cfg", "vantrel.dat"}) {
    SCOPED_TRACE(name);
    RunSandbox sandbox;
    Arrange(sandbox);
    const Outcome before = Contents(sandbox);
    const std::vector<std::string> files = sandbox.Files();
    BlindFinds blind;
    blind.hidden = name;
    // A search that fails is no "missing": the run ends there.
    EXPECT_EQ(sandbox.RunOn(blind), kDosAccessDenied);
    EXPECT_NE(blind.stdoutText.find(std::string("Runtime error 5 (looking for ") + name + ")"),
              std::string::npos)
        << blind.stdoutText;
    const Outcome now = Contents(sandbox);
    EXPECT_EQ(now.config, before.config);
    EXPECT_EQ(now.date, before.date);
    EXPECT_EQ(FilesBesidesLock(sandbox), files);
  }
}

// A directory in which no new file can be made: the temporary files are
// refused as a write-protected directory refuses them.
class NoRoomBeside : public FakePlatform {
 public:
  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override {
    // Refuses new files with a .tmp name alone; other names are passed on.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) {
      *handle = kNoHandle;
      return kDosAccessDenied;
    }
    return FakePlatform::CreateNewFile(path, handle);
  }
};

// The inode number tells whether a path still leads to the same file: rewriting in place keeps it,
// renaming a new file over the old one changes it.
ino_t Inode(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
  return st.st_ino;
}

TEST(RunFileReplace, WithoutRoomBesideTheFilesAreWrittenInPlace) {
  Outcome want;
  {
    RunSandbox clean;
    Arrange(clean);
    ASSERT_EQ(clean.Run(), kExitReportNotPosted);
    want = Contents(clean);
  }
  RunSandbox sandbox;
  Arrange(sandbox);
  std::filesystem::remove(sandbox.Host("out/VANTREL.TXT"));  // made anew in place
  const ino_t ansi = Inode(sandbox.Host("out/VANTREL.ANS"));
  const ino_t date = Inode(sandbox.Host("work/vantrel.dat"));
  NoRoomBeside platform;
  ASSERT_EQ(sandbox.RunOn(platform), kExitReportNotPosted) << platform.stdoutText;
  const Outcome now = Contents(sandbox);
  EXPECT_EQ(now.ansi, want.ansi);
  EXPECT_EQ(now.ascii, want.ascii);
  EXPECT_EQ(now.date, want.date);
  EXPECT_EQ(Inode(sandbox.Host("out/VANTREL.ANS")), ansi);
  EXPECT_EQ(Inode(sandbox.Host("work/vantrel.dat")), date);
  for (const std::string& f : sandbox.Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST(RunFileReplace, AReplacedFileIsANewFileWithTheOldPermissions) {
  RunSandbox sandbox;
  Arrange(sandbox);
  ASSERT_EQ(::chmod(sandbox.Host("out/VANTREL.ANS").c_str(), 0640), 0);
  const ino_t ansi = Inode(sandbox.Host("out/VANTREL.ANS"));
  ASSERT_EQ(sandbox.Run(), kExitReportNotPosted);
  struct stat st {};
  ASSERT_EQ(::stat(sandbox.Host("out/VANTREL.ANS").c_str(), &st), 0);
  // The old file still exists while the new one is written beside it, so the two cannot share a
  // number and a difference proves the replacement.
  EXPECT_NE(st.st_ino, ansi);
  // The mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace vantrel::run::testing
