// Files of a held directory: opening one with its first bytes read at
// once, opening the same file again for writing, and deleting by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/file_access.h"
#include "support/posix_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Keeps a directory open by handle for each test, so files are reached by a bare name relative to
// it. The destructor body runs before the members go, so the handle is closed while the platform
// still exists, and the temporary directory is removed last.
class HeldDirectoryTest : public ::testing::Test {
 protected:
  HeldDirectoryTest() {
    fs::create_directories(dir_.Join("area"));
    // A fatal ASSERT cannot be used in a constructor because it returns from the function, so a
    // failure here is only recorded.
    EXPECT_EQ(p_.OpenDirectory(dir_.Join("area"), &area_), kDosOk);
  }
  ~HeldDirectoryTest() override { p_.CloseFile(area_); }

  std::string Path(const std::string& name) const { return dir_.Join("area/" + name); }

  TempDir dir_;
  PosixPlatform p_;
  FileHandle area_ = kNoHandle;
};

TEST_F(HeldDirectoryTest, OpeningWithTheFirstBytesReadKnowsTheSizeAndRefusesWhatIsNoFile) {
  WriteFileBytes(Path("short.msg"), "abc");
  WriteFileBytes(Path("long.msg"), std::string(10, 'x'));
  WriteFileBytes(Path("exact.msg"), std::string(8, 'y'));
  WriteFileBytes(dir_.Join("elsewhere"), "linked");
  fs::create_symlink(dir_.Join("elsewhere"), Path("link.msg"));
  fs::create_symlink("/dev/null", Path("device.msg"));
  fs::create_symlink(Path("gone"), Path("dangling.msg"));
  fs::create_directories(Path("folder.msg"));
  ASSERT_EQ(::mkfifo(Path("pipe.msg").c_str(), 0600), 0);
  struct Case {
    const char* name;
    uint16_t rc;
    std::string bytes;  // the first 8 at most
    uint32_t size;
  };
  // Links are followed, and what they lead to decides: a plain file opens, a device is refused and
  // a dangling link is not found. The last name would lead back to short.msg, yet it is not found,
  // because only names directly in the directory count.
  const Case cases[] = {
      {"short.msg", kDosOk, "abc", 3},
      {"long.msg", kDosOk, std::string(8, 'x'), 10},
      {"exact.msg", kDosOk, std::string(8, 'y'), 8},
      {"link.msg", kDosOk, "linked", 6},
      {"device.msg", kDosAccessDenied, "", 0},
      {"dangling.msg", kDosFileNotFound, "", 0},
      {"folder.msg", kDosAccessDenied, "", 0},
      {"pipe.msg", kDosAccessDenied, "", 0},
      {"missing.msg", kDosFileNotFound, "", 0},
      {"../area/short.msg", kDosFileNotFound, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[8] = {};
    FileHandle h = kNoHandle;
    // A failed call has to set both to 0. For long.msg they differ on success: 8 bytes read of a
    // size of 10.
    uint32_t got = 99, size = 99;
    EXPECT_EQ(
        p_.OpenAndReadFileIn(area_, c.name, kOpenReadDenyNone, buf, sizeof buf, &h, &got, &size),
        c.rc);
    EXPECT_EQ(std::string(buf, got), c.bytes);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(h != kNoHandle, c.rc == kDosOk);
    if (h != kNoHandle) {
      EXPECT_EQ(p_.CloseFile(h), kDosOk);
    }
  }
}

TEST_F(HeldDirectoryTest, ReopeningGivesTheSameFileOnlyWhileTheNameStillNamesIt) {
  WriteFileBytes(Path("2.msg"), "first");
  FileHandle read = kNoHandle, written = kNoHandle;
  uint32_t size = 0;
  ASSERT_EQ(p_.OpenFileIn(area_, "2.msg", kOpenReadDenyNone, &read, &size), kDosOk);
  // The handle already open says which file is meant, and the name is used only to reach it again
  // with write access.
  ASSERT_EQ(p_.ReopenFileIn(area_, "2.msg", read, kOpenReadWriteDenyNone, &written), kDosOk);
  uint32_t done = 0;
  EXPECT_EQ(p_.WriteAt(written, 0, "F", 1, &done), kDosOk);
  EXPECT_EQ(p_.CloseFile(written), kDosOk);
  EXPECT_EQ(ReadFileBytes(Path("2.msg")), "First");
  // Another program puts a new file under the name, then removes it.
  fs::remove(Path("2.msg"));
  WriteFileBytes(Path("2.msg"), "other");
  // The first file is still open through read, so it lives on without a name and remains distinct
  // from the new one.
  EXPECT_EQ(p_.ReopenFileIn(area_, "2.msg", read, kOpenReadWriteDenyNone, &written),
            kDosFileNotFound);
  // The variable still held the number of the handle closed above, so a failed call has to clear
  // it.
  EXPECT_EQ(written, kNoHandle);
  fs::remove(Path("2.msg"));
  EXPECT_EQ(p_.ReopenFileIn(area_, "2.msg", read, kOpenReadWriteDenyNone, &written),
            kDosFileNotFound);
  EXPECT_EQ(written, kNoHandle);
  EXPECT_EQ(p_.CloseFile(read), kDosOk);
}

TEST_F(HeldDirectoryTest, DeletingByNameTakesOnlyThatName) {
  WriteFileBytes(Path("3.msg"), "x");
  WriteFileBytes(Path("4.msg"), "y");
  EXPECT_EQ(p_.DeleteFileIn(area_, "3.msg"), kDosOk);
  EXPECT_FALSE(fs::exists(Path("3.msg")));
  EXPECT_TRUE(fs::exists(Path("4.msg")));
  EXPECT_EQ(p_.DeleteFileIn(area_, "3.msg"), kDosFileNotFound);
  // The path leads to a file that exists, but a name with a directory part is not accepted, so
  // 4.msg survives.
  EXPECT_EQ(p_.DeleteFileIn(area_, "../area/4.msg"), kDosFileNotFound);
  EXPECT_TRUE(fs::exists(Path("4.msg")));
}

}  // namespace
}  // namespace vantrel
