// Storing the report day: the date file's replacement is made before the
// report is posted, so that a date file that cannot be written ends the run
// before a report goes out, and every later run does not post it again.
#include <gtest/gtest.h>

#include <filesystem>

#include "msgbase/area_open.h"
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
      // Only putting the finished file in place is left for after the report.
      {"the new file cannot be put in place", DateFileFaults::kReplace, kDosGeneralFailure,
       "replacing vantrel.dat", 3},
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

}  // namespace
}  // namespace vantrel::run::testing
