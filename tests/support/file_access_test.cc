// Shared file access on real files in a temporary directory: DOS error
// codes, retried locks against another process, by-name routines, the safe
// temporary file and the no-replace rename.
#include "support/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/path_tests.h"
#include "support/posix_platform.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Records the size of every block write, so that the chunking of
// ExtendFile can be seen.
class WriteSpy : public FakePlatform {
 public:
  // Holds the sizes asked for, in call order. It grows over the whole test, so a test clears it
  // just before the call it wants to measure.
  std::vector<uint32_t> writes;
  uint16_t WriteAt(FileHandle h, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override {
    // Recorded before the write is passed on, so an attempt that fails is listed as well.
    writes.push_back(count);
    return FakePlatform::WriteAt(h, offset, buf, count, written);
  }
};

// Gives each test an empty directory and a spying platform that is already in force. Members are
// destroyed in reverse order, so the ScopedPlatform has to be declared after the platform it
// refers to, and the directory goes last.
class FileAccessTest : public ::testing::Test {
 protected:
  TempDir dir;
  WriteSpy platform;
  ScopedPlatform scoped{platform};
  std::string P(const std::string& name) { return dir.Join(name); }
};

TEST_F(FileAccessTest, ErrorsAreDosCodes) {
  std::filesystem::create_directory(P("sub"));
  WriteFileBytes(P("file"), "x");
  // The code tells which part of the path failed: a missing last name is "file not found", while a
  // parent that is missing or is itself a plain file is "path not found". A directory exists but
  // cannot be opened as a file, hence "access denied".
  struct Case {
    std::string path;
    uint16_t want;
  } cases[] = {
      {P("missing"), kDosFileNotFound},
      {P("nodir/missing"), kDosPathNotFound},
      {P("file/below"), kDosPathNotFound},
      {P("sub"), kDosAccessDenied},
      {P("file"), kDosOk},
  };
  for (const Case& c : cases) {
    FileVar f;
    AssignFileChecked(f, c.path);
    // ResetRetry takes the access mode from this variable and not from an argument, so it has to
    // be set before the open.
    OpenMode = kOpenReadWriteDenyNone;
    ResetRetry(f, 1);
    EXPECT_EQ(LastFileError, c.want) << c.path;
  }
  EXPECT_EQ(platform.CloseFile(12345), kDosInvalidHandle);
  EXPECT_EQ(DosErrorFromErrno(EAGAIN), kDosLockViolation);
  EXPECT_EQ(DosErrorFromErrno(EMFILE), kDosTooManyOpenFiles);
  EXPECT_EQ(DosErrorFromErrno(EBADF), kDosInvalidHandle);
}

TEST_F(FileAccessTest, RecordReadsCountWholeRecordsAndStopAtTheEnd) {
  WriteFileBytes(P("rec"), std::string(20, 'a'));
  FileVar f;
  AssignFileChecked(f, P("rec"));
  OpenMode = kOpenReadDenyNone;
  // The record size given here is the unit of every later count on f: reads, writes and FileSizeOf
  // all count 8-byte records.
  ASSERT_TRUE(ResetRetry(f, 8));
  uint8_t buf[24];
  uint16_t got = 0;
  // Three records would fill the 24-byte buffer exactly. Meeting the end early is still a success,
  // so a caller has to look at got and not only at the result.
  ASSERT_TRUE(BlockReadRetry(f, buf, 3, got));
  EXPECT_EQ(got, 2);  // 20 bytes hold two whole 8-byte records
  EXPECT_EQ(FileSizeOf(f), 2u);
  // A file opened for reading only refuses writes.
  EXPECT_FALSE(BlockWriteRetry(f, buf, 1));
  EXPECT_NE(LastFileError, kDosOk);
  EXPECT_EQ(CloseFile(f), kDosOk);
  // The first close gives up the handle, so a second one is reported as an error and cannot hit a
  // file opened since.
  EXPECT_EQ(CloseFile(f), kDosInvalidHandle);
}

// The size follows this handle's writes and cuts and another handle's
// appends, and asking it moves nothing that a positioned transfer uses.
TEST_F(FileAccessTest, TheSizeOfAnOpenFileIsWhereItEndsNow) {
  FileHandle mine = kNoHandle, other = kNoHandle;
  ASSERT_EQ(platform.CreateFile(P("size"), &mine), kDosOk);
  ASSERT_EQ(platform.OpenFile(P("size"), kOpenReadWriteDenyNone, &other), kDosOk);
  struct Step {
    const char* name;
    FileHandle handle;  // writes at offset, or cuts to it when bytes is empty
    uint32_t offset;
    std::string bytes;
    uint32_t size;
  };
  // The steps build on one another and must keep their order. Writing 5 bytes at 100 ends the file
  // at 105, where the other handle's 3 bytes bring it to 108. The first step has no handle and so
  // only asks for the size.
  const Step steps[] = {
      {"empty", kNoHandle, 0, "", 0},
      {"written", mine, 0, "0123456789", 10},
      {"written past the end", mine, 100, "abcde", 105},
      {"appended by another handle", other, 105, "xyz", 108},
      {"cut", mine, 50, "", 50},
      {"cut by another handle", other, 4, "", 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    uint32_t done = 0;
    if (step.handle != kNoHandle && step.bytes.empty()) {
      ASSERT_EQ(platform.Truncate(step.handle, step.offset), kDosOk);
    } else if (step.handle != kNoHandle) {
      ASSERT_EQ(platform.WriteAt(step.handle, step.offset, step.bytes.data(),
                                 static_cast<uint32_t>(step.bytes.size()), &done), kDosOk);
    }
    // Starts at a value that no step expects, so a call that left it unset would be noticed.
    uint32_t size = 99;
    ASSERT_EQ(platform.FileSize(mine, &size), kDosOk);
    EXPECT_EQ(size, step.size);
    EXPECT_EQ(platform.FileSize(other, &size), kDosOk);
    EXPECT_EQ(size, step.size);
  }
  char got[4] = {};
  uint32_t count = 0;
  // The last cut left "0123", so three bytes from offset 1 are "123". The offset is given with the
  // call, and the size queries before it make no difference.
  ASSERT_EQ(platform.ReadAt(mine, 1, got, 3, &count), kDosOk);
  EXPECT_EQ(std::string(got, count), "123");
  EXPECT_EQ(platform.CloseFile(mine), kDosOk);
  EXPECT_EQ(platform.CloseFile(other), kDosOk);
  // A device reads as size 0; a closed handle has no size.
  FileHandle device = kNoHandle;
  ASSERT_EQ(platform.OpenFile("/dev/null", kOpenReadDenyNone, &device), kDosOk);
  uint32_t size = 99;
  EXPECT_EQ(platform.FileSize(device, &size), kDosOk);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(platform.CloseFile(device), kDosOk);
  EXPECT_NE(platform.FileSize(device, &size), kDosOk);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileAccessTest, NamesMatchWithoutRegardToCase) {
  std::filesystem::create_directories(P("Fd/Sys"));
  WriteFileBytes(P("Fd/SETUP.FD"), "setup");
  WriteFileBytes(P("Fd/Sys/lastcall.fd"), "last");
  // Both the directory and the file name differ in case from what is on disk, and backslashes and
  // slashes both separate names.
  EXPECT_TRUE(FileExists(dir.path() + "\\FD\\setup.fd"));
  EXPECT_TRUE(FileExists(dir.path() + "/fd/sys/LASTCALL.FD"));
  char buf[5] = {};
  EXPECT_EQ(ReadFileStart(dir.path() + "\\fD\\Setup.Fd", buf, 5), kDosOk);
  EXPECT_EQ(std::string(buf, 5), "setup");
  // A new file takes the name as given, inside the directory as it exists.
  EXPECT_EQ(WriteFileStart(dir.path() + "\\FD\\NEW.TXT", "n", 1), kDosOk);
  EXPECT_TRUE(testing::HostFileExists(P("Fd/NEW.TXT")));
}

TEST_F(FileAccessTest, DrivesMapToDirectoriesNamedInTheEnvironment) {
  std::filesystem::create_directories(P("c/FD"));
  WriteFileBytes(P("c/FD/SETUP.FD"), "s");
  // The variable is named with the capital letter, and it serves "c:" as well as "C:". D has no
  // variable, so each path on it below counts as missing.
  platform.env["VANTREL_DRIVE_C"] = P("c");
  EXPECT_TRUE(FileExists("C:\\FD\\SETUP.FD"));
  EXPECT_TRUE(FileExists("c:\\fd\\setup.fd"));
  EXPECT_TRUE(DirExists("C:"));
  EXPECT_TRUE(DirExists("c:\\"));
  EXPECT_TRUE(DirExists("C:\\FD\\"));
  EXPECT_FALSE(DirExists("D:"));
  EXPECT_FALSE(FileExists("D:\\FD\\SETUP.FD"));
  EXPECT_FALSE(PathExists("D:\\"));
  FileVar f;
  AssignFileChecked(f, "D:\\FD\\SETUP.FD");
  EXPECT_FALSE(ResetRetry(f, 1));
  EXPECT_EQ(LastFileError, kDosPathNotFound);
  EXPECT_EQ(ReadFileStart("D:\\X", nullptr, 0), 8888);
}

TEST_F(FileAccessTest, ExistenceTestsFollowTheAttributeMasks) {
  std::filesystem::create_directory(P("dir"));
  WriteFileBytes(P(".hidden"), "h");
  WriteFileBytes(P("plain"), "p");
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(PathExists(P("dir")));
  EXPECT_FALSE(FileExists(P("dir")));
  EXPECT_TRUE(PathExists(P(".hidden")));
  EXPECT_TRUE(FileExists(P(".hidden")));
  EXPECT_TRUE(PathExists(P("fifo")));
  // PathExists accepts anything that has the name, while FileExists wants a plain file, so a
  // directory and a pipe pass the first test and fail the second.
  EXPECT_FALSE(FileExists(P("fifo")));  // not a plain file
  EXPECT_FALSE(PathExists(P("nodir/plain")));
  EXPECT_EQ(FileSizeByName(P("plain")), 1);
  // A missing file gives -1, which keeps it apart from an empty one with size 0.
  EXPECT_EQ(FileSizeByName(P("none")), -1);
  std::vector<DirEntry> found;
  WriteFileBytes(P("1.MSG"), "");
  WriteFileBytes(P("2.msg"), "");
  EXPECT_EQ(platform.FindFiles(P("*.MSG"), 0x23, &found, false), kDosOk);
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(FileAccessTest, ByNameReadsAndWrites) {
  // WriteFileStart with no bytes only makes sure the file exists.
  EXPECT_EQ(WriteFileStart(P("new"), nullptr, 0), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("new")), "");
  WriteFileBytes(P("old"), "keep");
  EXPECT_EQ(WriteFileStart(P("old"), nullptr, 0), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("old")), "keep");
  // The count comes before the offset: two bytes go in at offset 1, which turns "keep" into "kEEp"
  // and leaves the length alone.
  EXPECT_EQ(WriteBlockAt(P("old"), "EE", 2, 1), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("old")), "kEEp");
  // Reading past the end is no error and leaves the buffer as it was.
  char buf[2] = {'x', 'y'};
  EXPECT_EQ(ReadBlockAt(P("old"), buf, 2, 100), kDosOk);
  EXPECT_EQ(std::string(buf, 2), "xy");
  // Reading by name answers 8888 when the file is not there, whereas the write below hands on the
  // DOS code. A caller that tests for kDosFileNotFound here would miss it.
  EXPECT_EQ(ReadBlockAt(P("absent"), buf, 2, 0), 8888);
  EXPECT_EQ(WriteBlockAt(P("nodir/x"), "a", 1, 0), kDosPathNotFound);
}

// A directory search that misses a file, as when another program creates
// it between the existence test and the creation.
class RacingCreator : public FakePlatform {
 public:
  // An empty result for every search makes each existence test that relies on it say "not there",
  // even when the file is on disk.
  uint16_t FindFiles(const std::string&, uint8_t, std::vector<DirEntry>* found, bool) override {
    found->clear();
    return kDosNoMoreFiles;
  }
};

TEST(FileAccessRace, AFileCreatedMeanwhileIsNeverTruncated) {
  TempDir dir;
  RacingCreator platform;
  ScopedPlatform scoped(platform);
  WriteFileBytes(dir.Join("shared"), "another program's bytes");
  EXPECT_EQ(WriteBlockAt(dir.Join("shared"), "A", 1, 0), kDosOk);
  // The file has 23 bytes, more than the 4 asked for. Believing the search and creating the file
  // anew would empty it, so the creation itself has to leave an existing file alone.
  EXPECT_EQ(ExtendFile(dir.Join("shared"), 4), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir.Join("shared")), "Another program's bytes");
}

TEST_F(FileAccessTest, ExtendFileAppendsZerosInChunks) {
  EXPECT_EQ(ExtendFile(P("fresh"), 100), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("fresh")), std::string(100, '\0'));

  WriteFileBytes(P("big"), std::string(20000, 'b'));
  platform.writes.clear();
  EXPECT_EQ(ExtendFile(P("big"), 40000), kDosOk);
  // 20000 bytes are missing, written as two full blocks of 8000 and a rest of 4000.
  EXPECT_EQ(platform.writes, (std::vector<uint32_t>{8000, 8000, 4000}));
  std::string bytes = ReadFileBytes(P("big"));
  ASSERT_EQ(bytes.size(), 40000u);
  EXPECT_EQ(bytes.substr(0, 20000), std::string(20000, 'b'));
  EXPECT_EQ(bytes.substr(20000), std::string(20000, '\0'));

  // A file already long enough never shrinks.
  platform.writes.clear();
  EXPECT_EQ(ExtendFile(P("big"), 10), kDosOk);
  EXPECT_TRUE(platform.writes.empty());
  EXPECT_EQ(ReadFileBytes(P("big")).size(), 40000u);
}

TEST_F(FileAccessTest, UniqueFileNameCreatesTheFileExclusivelyAndLeavesIt) {
  // The name comes back with an empty file already made under it. That reserves the name, so the
  // second call has to find another, and the caller has to erase the file when done.
  std::string a = UniqueFileName(dir.path());
  std::string b = UniqueFileName(dir.path());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  EXPECT_EQ(FileSizeByName(a), 0);
  FileVar f;
  AssignFileChecked(f, a);
  EXPECT_EQ(OpenTempFile(f, 1), kDosOk);
  EXPECT_TRUE(BlockWriteRetry(f, "abc", 3));
  EXPECT_EQ(CloseFile(f), kDosOk);
  EXPECT_EQ(EraseFile(a), kDosOk);
  EXPECT_FALSE(FileExists(a));
  // A failure shows only as an empty name, so callers must test for it before using the result.
  EXPECT_EQ(UniqueFileName(P("nodir")), "");
  {
    // An empty directory argument means the current one. The change of directory is confined to
    // this block, and the returned name is relative, so it is joined to the directory for the
    // check.
    testing::ScopedCurrentDir cd(dir.path());
    std::string local = UniqueFileName("");
    ASSERT_FALSE(local.empty());
    EXPECT_TRUE(testing::HostFileExists(P(local)));
  }
}

TEST_F(FileAccessTest, NewFileRefusesAPlantedLink) {
  WriteFileBytes(P("target"), "secret");
  ASSERT_EQ(::symlink(P("target").c_str(), P("planted").c_str()), 0);
  FileHandle h = kNoHandle;
  // The link itself counts as an existing name, so creation fails without following it, and the
  // handle stays unset.
  EXPECT_EQ(platform.CreateNewFile(P("planted"), &h), kDosFileExists);
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(ReadFileBytes(P("target")), "secret");
}

TEST_F(FileAccessTest, RenameNeverReplacesAnExistingFile) {
  WriteFileBytes(P("a"), "first");
  WriteFileBytes(P("b"), "second");
  // The target's existence is reported as "access denied", and neither file may have changed
  // afterwards. A missing source gives "file not found" instead.
  EXPECT_EQ(RenameFileNoReplace(P("a"), P("b")), kDosAccessDenied);
  EXPECT_EQ(ReadFileBytes(P("a")), "first");
  EXPECT_EQ(ReadFileBytes(P("b")), "second");
  EXPECT_EQ(RenameFileNoReplace(P("a"), P("c")), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("c")), "first");
  EXPECT_FALSE(testing::HostFileExists(P("a")));
  EXPECT_EQ(RenameFileNoReplace(P("gone"), P("d")), kDosFileNotFound);
}

TEST_F(FileAccessTest, CreateDirPathMakesEveryLevel) {
  platform.env["VANTREL_DRIVE_D"] = dir.path();
  EXPECT_TRUE(CreateDirPath("D:\\A\\B\\"));
  EXPECT_TRUE(std::filesystem::is_directory(P("A/B")));
  EXPECT_TRUE(CreateDirPath(P("x/y/z")));
  EXPECT_TRUE(std::filesystem::is_directory(P("x/y/z")));
  WriteFileBytes(P("f"), "");
  // A plain file stands where a directory is needed, so the level below it cannot be made. The
  // next path fails because its drive has no mapping.
  EXPECT_FALSE(CreateDirPath(P("f/g")));
  EXPECT_FALSE(CreateDirPath("Q:\\A"));
}

// Takes a classic fcntl record lock on byte 0 of path, as other Linux
// FidoNet programs do; true when it was granted.
bool TakeClassicLock(const std::string& path) {
  // The descriptor is left open on purpose of the lock: closing any descriptor of the file would
  // drop the classic locks this process holds on it. The callers run this in a child process,
  // whose end releases both.
  int fd = ::open(path.c_str(), O_RDWR);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  // F_SETLK does not wait, so a conflict comes back as false at once.
  return fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0;
}

// A child process holds a classic lock on byte 0; it reports through a pipe
// once the lock is held and waits to be killed.
pid_t HoldClassicLock(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    char ok = TakeClassicLock(path) ? 'y' : 'n';
    ssize_t n = ::write(ready[1], &ok, 1);
    (void)n;
    ::pause();
    ::_exit(0);
  }
  char ok = 'n';
  // Blocks until the child has tried the lock, so that a caller never races with a lock still to
  // be taken.
  ssize_t n = ::read(ready[0], &ok, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return (n == 1 && ok == 'y') ? pid : -1;
}

// Asks from a child because classic locks never conflict within one process. Exit status 0 stands
// for a refusal, and a lock that was granted vanishes with the child. The file must exist, since a
// failed open also reads as refused.
bool ClassicLockRefused(const std::string& path) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(TakeClassicLock(path) ? 1 : 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileAccessTest, LockHeldByAnotherProgramFailsAfterTheRetries) {
  WriteFileBytes(P("area.jhr"), std::string(16, '\0'));
  pid_t holder = HoldClassicLock(P("area.jhr"));
  // This has to stop the test, because the kill further down would, with -1, signal every process
  // it is allowed to reach.
  ASSERT_GT(holder, 0);
  FileVar f;
  AssignFileChecked(f, P("area.jhr"));
  OpenMode = kOpenReadWriteDenyNone;
  ASSERT_TRUE(ResetRetry(f, 1));
  platform.sleeps.clear();
  EXPECT_EQ(LockRangeRetry(f, 0, 1), kDosLockViolation);
  // Unlike opens and block transfers, a lock request pauses after each refused attempt: 150 sleeps
  // of 100 each before the conflict is reported.
  EXPECT_EQ(platform.sleeps, std::vector<uint32_t>(150, 100));
  // Other bytes are free.
  EXPECT_EQ(LockRange(f, 1, 1), kDosOk);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  platform.sleeps.clear();
  // The holder is dead and waited for by now, so its lock is gone and the first attempt succeeds
  // without a sleep.
  EXPECT_EQ(LockRangeRetry(f, 0, 1), kDosOk);
  EXPECT_TRUE(platform.sleeps.empty());
  EXPECT_EQ(UnlockRange(f, 0, 1), kDosOk);
}

TEST_F(FileAccessTest, LockBelongsToTheOpenFileNotToTheProcess) {
  WriteFileBytes(P("area.jhr"), std::string(16, '\0'));
  FileVar locked, other;
  AssignFileChecked(locked, P("area.jhr"));
  AssignFileChecked(other, P("area.jhr"));
  OpenMode = kOpenReadWriteDenyNone;
  ASSERT_TRUE(ResetRetry(locked, 1));
  ASSERT_TRUE(ResetRetry(other, 1));
  ASSERT_EQ(LockRangeRetry(locked, 0, 1), kDosOk);
  // A second open file of the same process conflicts like another program.
  EXPECT_EQ(LockRange(other, 0, 1), kDosLockViolation);
  EXPECT_EQ(CloseFile(other), kDosOk);
  // Closing the other file must not release this lock. A classic lock would have been lost there,
  // since closing any descriptor of the file drops those of the whole process.
  EXPECT_TRUE(ClassicLockRefused(P("area.jhr")));
  EXPECT_EQ(UnlockRange(locked, 0, 1), kDosOk);
  EXPECT_FALSE(ClassicLockRefused(P("area.jhr")));
}

// The open mode and the last error belong to the thread: an area used in
// one thread keeps its own while another thread works on files.
TEST_F(FileAccessTest, OpenModeAndLastErrorAreEachThreadsOwn) {
  WriteFileBytes(P("there"), "x");
  FileVar missing;
  AssignFileChecked(missing, P("missing"));
  OpenMode = kOpenReadDenyNone;
  ASSERT_FALSE(ResetRetry(missing, 1));
  ASSERT_EQ(LastFileError, kDosFileNotFound);

  uint8_t modeSeen = 0;
  // errorAfter starts as an error, so the final kDosOk can only come from the other thread's own
  // copy of it.
  uint16_t errorSeen = kDosOk, errorAfter = kDosFileNotFound;
  std::thread other([&] {
    modeSeen = OpenMode;
    errorSeen = LastFileError;
    FileVar f;
    AssignFileChecked(f, P("there"));
    OpenMode = kOpenReadWriteDenyNone;
    if (ResetRetry(f, 1)) CloseFile(f);
    errorAfter = LastFileError;
  });
  // The captured variables may be read only after the join, which also makes sure the other
  // thread's changes were made before this thread checks its own values.
  other.join();
  // The other thread began with the initial values and changed only its own.
  EXPECT_EQ(modeSeen, 2);
  EXPECT_EQ(errorSeen, kDosOk);
  EXPECT_EQ(errorAfter, kDosOk);
  EXPECT_EQ(OpenMode, kOpenReadDenyNone);
  EXPECT_EQ(LastFileError, kDosFileNotFound);
}

TEST_F(FileAccessTest, RecordPositionsBeyondFourGigabytesNeverWrapToTheStart) {
  // Record 0x20000001 of 8-byte records lies at byte 0x100000008; taken
  // modulo 2^32 it would be byte 8, inside the file.
  const std::string original(16, 'A');
  WriteFileBytes(P("area.jdx"), original);
  FileVar f;
  AssignFileChecked(f, P("area.jdx"));
  OpenMode = kOpenReadWriteDenyNone;
  ASSERT_TRUE(ResetRetry(f, 8));
  const std::string record(8, 'B');
  struct Case {
    uint32_t position;
    uint16_t count;
  } cases[] = {{0x20000001u, 1}, {0x1FFFFFFFu, 2}};
  // The second case starts below the limit and crosses it: record 0x1FFFFFFF lies at byte
  // 0xFFFFFFF8, and the one after it would wrap to byte 0. The whole transfer is refused, not just
  // the part beyond.
  for (const Case& c : cases) {
    SeekChecked(f, c.position);
    EXPECT_FALSE(BlockWriteRetry(f, (record + record).data(), c.count)) << c.position;
    EXPECT_EQ(LastFileError, kDosShortWrite) << c.position;
    // Sets the position again, so the read does not depend on where the refused write left it.
    // Reading there counts as reading past the end: success with no records.
    SeekChecked(f, c.position);
    char buf[16] = {};
    uint16_t got = 99;
    EXPECT_TRUE(BlockReadRetry(f, buf, c.count, got)) << c.position;
    EXPECT_EQ(got, 0) << c.position;
  }
  SeekChecked(f, 0x20000001u);
  // A wrapped position would cut the 16-byte file to 8 bytes.
  EXPECT_NE(TruncateHere(f), kDosOk);
  EXPECT_EQ(CloseFile(f), kDosOk);
  EXPECT_EQ(ReadFileBytes(P("area.jdx")), original);
}

TEST_F(FileAccessTest, OpeningAPipeNeverWaitsForAWriter) {
  ASSERT_EQ(::mkfifo(P("1.MSG").c_str(), 0600), 0);
  // The opens run in a child so that one that hangs cannot stall the whole test run. The alarm
  // would then end the child by a signal, which the WIFEXITED check below tells apart from a
  // normal exit.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(5);  // only a hanging open ever gets here
    FileVar f;
    AssignFileChecked(f, P("1.MSG"));
    OpenMode = kOpenReadDenyNone;
    bool refused = !ResetRetry(f, 1) && LastFileError == kDosAccessDenied;
    OpenMode = kOpenReadWriteDenyNone;
    // Both modes have to be refused, since waiting for the other end of a pipe depends on how it
    // is opened.
    refused = refused && !ResetRetry(f, 1) && LastFileError == kDosAccessDenied;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PathTests, SetTrailingBackslash) {
  struct Case {
    std::string in;
    bool wanted;
    std::string want;
  } cases[] = {
      {"C:\\MAIL", true, "C:\\MAIL\\"},     {"C:\\MAIL\\", true, "C:\\MAIL\\"},
      {"C:\\MAIL\\\\", true, "C:\\MAIL\\"}, {"C:\\MAIL\\\\\\", true, "C:\\MAIL\\"},
      {"", true, "\\"},                     {"C:\\MAIL\\\\", false, "C:\\MAIL"},
      {"C:\\MAIL", false, "C:\\MAIL"},      {"\\\\", false, ""},
  };
  // A whole run of trailing backslashes is reduced to one or to none. With one wanted, an empty
  // path becomes a lone backslash, so callers who mean the current directory must not pass it
  // through here.
  for (const Case& c : cases) EXPECT_EQ(SetTrailingBackslash(c.in, c.wanted), c.want) << c.in;
}

}  // namespace
}  // namespace vantrel
