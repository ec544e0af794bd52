// Storing the report day: the date file's replacement is made before the
// report is posted, so that a date file that cannot be written ends the run
// before a report goes out, and every later run does not post it again; the
// decision is one run's at a time, so two runs at once post one report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "areas/area_open.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

const char kYesterday[] = "Sunday December 20, 2026\r\n";
const char kToday[] = "Monday December 21, 2026\r\n";

bool IsDateTemp(const std::string& path) { return path.rfind("vantrel.dat.", 0) == 0; }

// Fails one step of writing the date file: making its temporary file (or,
// for `kUnwritable`, every way of writing it), writing the line, closing
// the temporary file, or putting it in place.
class DateFileFaults : public FakePlatform {
 public:
  enum Step { kNone, kUnwritable, kCreate, kWrite, kClose, kReplace };
  Step step = kNone;
  uint16_t code = kDosDiskFull;

  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override {
    if (IsDateTemp(path) && (step == kCreate || step == kUnwritable)) return Refuse(handle);
    uint16_t rc = FakePlatform::CreateNewFile(path, handle);
    if (rc == 0 && IsDateTemp(path)) temp_ = *handle;
    return rc;
  }
  uint16_t CreateFile(const std::string& path, FileHandle* handle) override {
    if (path == "vantrel.dat" && step == kUnwritable) return Refuse(handle);
    return FakePlatform::CreateFile(path, handle);
  }
  uint16_t OpenFile(const std::string& path, uint8_t mode, FileHandle* handle) override {
    if (path == "vantrel.dat" && (mode & 7) != 0 && step == kUnwritable) return Refuse(handle);
    return FakePlatform::OpenFile(path, mode, handle);
  }
  uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override {
    if (handle == temp_ && step == kWrite) {
      *written = 0;
      return code;
    }
    return FakePlatform::WriteAt(handle, offset, buf, count, written);
  }
  uint16_t CloseFile(FileHandle handle) override {
    uint16_t rc = FakePlatform::CloseFile(handle);
    if (handle != temp_) return rc;
    temp_ = kNoHandle;
    return step == kClose ? code : rc;
  }
  uint16_t ReplaceFile(const std::string& from, const std::string& to) override {
    if (IsDateTemp(from) && step == kReplace) return code;
    return FakePlatform::ReplaceFile(from, to);
  }

 private:
  uint16_t Refuse(FileHandle* handle) {
    *handle = kNoHandle;
    return step == kUnwritable ? kDosAccessDenied : code;
  }
  FileHandle temp_ = kNoHandle;
};

class ReportDate : public ::testing::Test {
 protected:
  void SetUp() override {
    config = RunSandbox::SandboxConfig();
    config.createDisplayFiles = 0;
    config.dailyReport = 1;
    config.messageBaseType = 2;
    config.areaKind = 3;
    config.areaPath = "C:\\MAIL\\DAILY";
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
    std::filesystem::create_directories(sandbox.Host("mail"));
    ScopedPlatform current(sandbox.platform);
    MessageArea area;
    ASSERT_TRUE(MakeMessageArea(area, "JC:\\MAIL\\DAILY"));
    ASSERT_EQ(area->CreateArea(0, 0), 0);
    DisposeMessageArea(area);
    sandbox.WriteConfig(config);
    StoreDate(kYesterday);
  }
  void StoreDate(const std::string& bytes) {
    WriteFileBytes(sandbox.Host("work/vantrel.dat"), bytes);
  }
  std::string StoredDate() const { return ReadFileBytes(sandbox.Host("work/vantrel.dat")); }
  int Messages() {
    ScopedPlatform current(sandbox.platform);
    MessageArea area;
    if (!OpenMessageArea(area, "JC:\\MAIL\\DAILY")) return -1;
    int32_t count = area->CountMessages();
    CloseMessageArea(area);
    return count;
  }
  // No temporary file of the date file is left.
  void ExpectNoTemp() {
    for (const std::string& f : sandbox.Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
  }

  RunSandbox sandbox;  // clock: Monday December 21, 2026, 14:30:00
  StatsConfig config;
};

struct PrepareCase {
  const char* name;
  DateFileFaults::Step step;
  uint16_t code;
  std::string location;  // of the runtime error
  int posted;            // reports in the area after three runs
};

TEST_F(ReportDate, ADateFileThatCannotBeWrittenEndsTheRunBeforeTheReport) {
  const PrepareCase cases[] = {
      {"no file beside it and the file itself read-only", DateFileFaults::kUnwritable,
       kDosAccessDenied, "creating vantrel.dat", 0},
      {"disk full making the new file", DateFileFaults::kCreate, kDosDiskFull,
       "creating vantrel.dat", 0},
      {"the line cannot be written", DateFileFaults::kWrite, kDosGeneralFailure,
       "writing vantrel.dat", 0},
      {"the new file cannot be closed", DateFileFaults::kClose, kDosGeneralFailure,
       "closing vantrel.dat", 0},
      // Only putting the finished file in place is left for after the report;
      // the runs after the first find the report in the area and post none.
      {"the new file cannot be put in place", DateFileFaults::kReplace, kDosGeneralFailure,
       "replacing vantrel.dat", 1},
  };
  for (const PrepareCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove_all(sandbox.Host("mail"));
    SetUp();  // a new empty area and yesterday's date
    for (int run = 1; run <= 3; ++run) {
      DateFileFaults faults;
      faults.step = k.step;
      faults.code = k.code;
      EXPECT_EQ(sandbox.RunOn(faults), k.code);
      EXPECT_NE(faults.stdoutText.find("Runtime error " + std::to_string(k.code) + " (" +
                                       k.location + ")"),
                std::string::npos)
          << faults.stdoutText;
      EXPECT_EQ(StoredDate(), kYesterday);
      ExpectNoTemp();
    }
    EXPECT_EQ(Messages(), k.posted);
  }
}

TEST_F(ReportDate, AReportPostedAfterMidnightStoresTheNewDay) {
  sandbox.platform.SetClock(2026, 12, 21, 23, 59, 58);
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(StoredDate(), "Tuesday December 22, 2026\r\n");
  ExpectNoTemp();
}

TEST_F(ReportDate, SameDayNeedsNoWritableDateFile) {
  StoreDate(kToday);
  DateFileFaults faults;
  faults.step = DateFileFaults::kUnwritable;
  EXPECT_EQ(sandbox.RunOn(faults), 0) << faults.stdoutText;
  EXPECT_EQ(StoredDate(), kToday);
  EXPECT_EQ(Messages(), 0);
}

// ---- One decision at a time.

// The exit status of a child process, or -1 when it did not exit.
int WaitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A process that holds an exclusive lock on a whole file until it is told
// to go, as another run in its daily decision does.
class LockHolder {
 public:
  explicit LockHolder(const std::string& hostPath) {
    int toChild[2], fromChild[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(fromChild), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      char c = 'n';
      int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT, 0666);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) c = 'y';
      (void)!::write(fromChild[1], &c, 1);
      (void)!::read(toChild[0], &c, 1);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    go_ = toChild[1];
    char c = 0;
    EXPECT_EQ(::read(fromChild[0], &c, 1), 1);
    ::close(fromChild[0]);
    held_ = c == 'y';
  }
  ~LockHolder() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    const char go = 'g';
    EXPECT_EQ(::write(go_, &go, 1), 1);
    ::close(go_);
    EXPECT_EQ(WaitFor(pid_), 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool held_ = false;
};

// Waits on the lock with the fake sleeper; at the chosen lock retry the
// other run stores today's date and lets go of the lock. With
// `noRoomBeside` no new file can be made in the run's directory.
class WaitingPlatform : public FakePlatform {
 public:
  LockHolder* holder = nullptr;
  std::string dateFile;  // host path
  int releaseAt = 0;
  int lockWaits = 0;
  bool noRoomBeside = false;

  void SleepMs(uint32_t ms) override {
    FakePlatform::SleepMs(ms);
    if (ms != 100) return;
    if (++lockWaits == releaseAt && holder != nullptr) {
      WriteFileBytes(dateFile, kToday);
      holder->Release();
    }
  }
  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override {
    if (noRoomBeside && path.find_first_of("\\/:") == std::string::npos) {
      *handle = kNoHandle;
      return kDosAccessDenied;
    }
    return FakePlatform::CreateNewFile(path, handle);
  }
};

struct WaitCase {
  const char* name;
  const char* lockedFile;  // in the run's directory
  bool noRoomBeside;
};

TEST_F(ReportDate, ASecondRunWaitsForTheDecisionAndThenFindsTheDayStored) {
  const WaitCase cases[] = {
      {"lock file beside the date file", "vantrel.lck", false},
      {"no room for a lock file: the date file itself", "vantrel.dat", true},
  };
  for (const WaitCase& k : cases) {
    SCOPED_TRACE(k.name);
    StoreDate(kYesterday);
    std::filesystem::remove(sandbox.Host("work/vantrel.lck"));
    LockHolder other(sandbox.Host(std::string("work/") + k.lockedFile));
    ASSERT_TRUE(other.held());
    WaitingPlatform platform;
    platform.holder = &other;
    platform.dateFile = sandbox.Host("work/vantrel.dat");
    platform.releaseAt = 3;
    platform.noRoomBeside = k.noRoomBeside;
    EXPECT_EQ(sandbox.RunOn(platform), 0) << platform.stdoutText;
    EXPECT_EQ(platform.lockWaits, 3);
    EXPECT_EQ(std::count(platform.sleeps.begin(), platform.sleeps.end(), 100u), 3);
    EXPECT_EQ(Messages(), 0);
    EXPECT_EQ(StoredDate(), kToday);
    ExpectNoTemp();
  }
}

// The number of open file descriptors of this process.
long OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator());
}

TEST_F(ReportDate, ALockNeverLetGoEndsTheRunWithoutAReport) {
  LockHolder other(sandbox.Host("work/vantrel.lck"));
  ASSERT_TRUE(other.held());
  WaitingPlatform platform;
  const long descriptors = OpenDescriptors();
  EXPECT_EQ(sandbox.RunOn(platform), kDosLockViolation);
  EXPECT_EQ(OpenDescriptors(), descriptors);  // the lock file is closed
  EXPECT_NE(platform.stdoutText.find("Runtime error 33 (locking vantrel.lck)"), std::string::npos)
      << platform.stdoutText;
  // Bounded like an area lock: 150 tries, 100 ms apart.
  EXPECT_EQ(platform.lockWaits, 150);
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(StoredDate(), kYesterday);
  ExpectNoTemp();
}

// Stops at the first of the chosen pauses: tells the test which one ('L'
// a lock retry, 'R' the pause before the report) and waits for a byte.
class PausingPlatform : public FakePlatform {
 public:
  int toTest = -1, fromTest = -1;
  bool stopAtLockRetry = false;
  bool stopped = false;
  void SleepMs(uint32_t ms) override {
    FakePlatform::SleepMs(ms);
    if (stopped || !(ms == 1000 || (ms == 100 && stopAtLockRetry))) return;
    stopped = true;
    char c = ms == 100 ? 'L' : 'R';
    (void)!::write(toTest, &c, 1);
    (void)!::read(fromTest, &c, 1);
  }
};

struct Child {
  pid_t pid = -1;
  int events = -1;  // what the child's platform tells
  int go = -1;      // lets it go on
};

Child StartRun(RunSandbox& sandbox, bool stopAtLockRetry) {
  int up[2], down[2];
  EXPECT_EQ(::pipe(up), 0);
  EXPECT_EQ(::pipe(down), 0);
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(up[0]);
    ::close(down[1]);
    PausingPlatform platform;
    platform.toTest = up[1];
    platform.fromTest = down[0];
    platform.stopAtLockRetry = stopAtLockRetry;
    ::_exit(sandbox.RunOn(platform));
  }
  ::close(up[1]);
  ::close(down[0]);
  c.events = up[0];
  c.go = down[1];
  return c;
}

char NextEvent(const Child& c) {
  char e = 0;
  return ::read(c.events, &e, 1) == 1 ? e : '?';
}

int Finish(Child& c) {
  // A byte, not the end of the pipe: another child holds its write end too.
  const char go = 'g';
  EXPECT_EQ(::write(c.go, &go, 1), 1);
  ::close(c.go);
  int rc = WaitFor(c.pid);
  ::close(c.events);
  return rc;
}

TEST_F(ReportDate, TwoRunsAtOncePostOneReport) {
  // The first run stops in its decision, just before it posts.
  Child first = StartRun(sandbox, false);
  ASSERT_EQ(NextEvent(first), 'R');
  // The second finds yesterday's date as well, and must wait for the first.
  Child second = StartRun(sandbox, true);
  EXPECT_EQ(NextEvent(second), 'L');
  EXPECT_EQ(Finish(first), 0);
  EXPECT_EQ(Finish(second), 0);
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(StoredDate(), kToday);
  ExpectNoTemp();
}

}  // namespace
}  // namespace vantrel::run::testing
