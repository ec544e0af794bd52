// The check of a *.MSG directory: what it reports, and that a repair
// deletes only temporary files older than a minute.
#include "fidomsg/fido_check.h"

#include <gtest/gtest.h>

#include "fido_test_area.h"
#include "areas/area_open.h"
#include "testkit/fault_platform.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

using FidoCheckTest = FidoAreaTest;

// Fills a message directory with chosen files, runs the check with or without repair, and compares
// the reports and the files left behind. Age moves a file's modification time into the past, so
// that tests need not wait for a temporary file to grow old; it must follow the writing of the
// file, which sets the time anew. The last two tests fork a child that a fault platform kills
// during a save, and the parent then examines what the child left in the directory.
void Age(const std::string& path, int seconds) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST_F(FidoCheckTest, ACleanAreaIsClean) {
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "Me", {"text"}), 0);
  Put("lastread", std::string(4, '\0'));
  Put("notes.txt", "not ours to judge");
  // The letter before the directory is part of the area's name for CheckMessageArea; CheckFidoArea
  // takes the bare directory. The repair test below passes a small f.
  const AreaCheck check = CheckMessageArea("F" + areaDir_, false);
  EXPECT_TRUE(check.Clean());
  EXPECT_TRUE(check.problems.empty());
}

TEST_F(FidoCheckTest, ReportsWhatTheAreaCannotUse) {
  // A full header and a single zero byte as text. The files given this content can be reported for
  // their names alone.
  const std::string whole = RawHeader{}.Bytes() + std::string(1, '\0');
  Put("2.msg", whole);
  Put("3.msg", whole.substr(0, 100));
  Put("README.MSG", "text");
  Put("32000.msg", whole);
  Put("017.msg", whole);
  Put("0A1B2C3D", "left by a killed save");
  Age(Path("0A1B2C3D"), 120);
  Put("DEADBEEF", "a save in progress");
  struct Case {
    std::string start;
  };
  // Only the start of each report is compared, since the age goes on counting: "(12" accepts 120
  // to 129 seconds.
  const Case want[] = {{"017.msg: a name the area cannot number"},
                       {"0A1B2C3D: a temporary file left by a writer (12"},
                       {"3.msg: 100 bytes, shorter than its 190-byte header"},
                       {"32000.msg: a name the area cannot number"},
                       {"DEADBEEF: a temporary file left by a writer (0 s old)"},
                       {"README.MSG: a name the area cannot number"}};
  const AreaCheck check = CheckFidoArea(areaDir_, false);
  // Problems found are not a failure of the check: the status stays 0 while Clean is false.
  EXPECT_EQ(check.status, 0);
  EXPECT_FALSE(check.Clean());
  // Must stop the test on a mismatch, because the loop below indexes both lists by the same count.
  ASSERT_EQ(check.problems.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(check.problems[i].rfind(want[i].start, 0), 0u) << check.problems[i];
  }
  EXPECT_TRUE(check.repairs.empty());
  EXPECT_EQ(Names().size(), 7u);  // a check alone changes nothing
}

TEST_F(FidoCheckTest, RepairDeletesOnlyStaleTemporaryFiles) {
  Put("2.msg", RawHeader{}.Bytes() + std::string(1, '\0'));
  Put("3.msg", "short");
  Put("0A1B2C3D", "left by a killed save");
  // Just past the one-minute limit, while DEADBEEF keeps its fresh time and must survive.
  Age(Path("0A1B2C3D"), 61);
  Put("DEADBEEF", "a save in progress");
  Put("12345678.txt", "someone else's");
  Put("1234567", "not eight digits");
  const AreaCheck check = CheckMessageArea("f" + areaDir_, true);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.repairs, std::vector<std::string>{"deleted the temporary file 0A1B2C3D"});
  // The short 3.msg stays as well: the repair does not delete a damaged message.
  EXPECT_EQ(Names(), (std::vector<std::string>{"1234567", "12345678.txt", "2.msg", "3.msg", "DEADBEEF"}));
}

TEST_F(FidoCheckTest, AMissingDirectoryIsAFailure) {
  const AreaCheck check = CheckFidoArea(dir_.Join("missing"), true);
  EXPECT_EQ(check.status, kFidoNoAreaDir);
  EXPECT_FALSE(check.Clean());
}

// A file system that cannot make files without a name: messages are built
// in named temporary files.
class NamedTempsOnly : public testing::FaultPlatform {
 public:
  // Refuses with an error code and hands back no handle, so the save has to turn to a named file.
  uint16_t CreateUnnamedFileIn(FileHandle, FileHandle* handle) override {
    *handle = kNoHandle;
    return kDosInvalidFunction;
  }
};

TEST_F(FidoCheckTest, WithoutUnnamedFilesAKilledSaveLeavesATemporaryFileTheRepairRemoves) {
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "Old", {"old"}), 0);
  const std::string old = Get("2.msg");
  for (int killAt = 1; killAt <= 4; ++killAt) {  // each window write-back, then the rename
    SCOPED_TRACE(killAt);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ends in the kill or in _exit, so it never returns into the test or runs the
    // fixture's teardown.
    if (pid == 0) {
      NamedTempsOnly fault;
      fault.kinds = testing::kOpWrite | testing::kOpRename;
      fault.failAt = killAt;
      fault.action = testing::FaultAction::kKill;
      ScopedPlatform scoped(fault);
      FidoMessageBase child;
      child.SetAreaPath(areaDir_);
      child.OpenArea();
      // 400 lines of 28 characters make 11200 characters, enough for a save with several writes to
      // be killed at. The result is not looked at, as the child should not live to see it.
      SaveSimple(child, "Killed", std::vector<std::string>(400, "a line of the killed message"));
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    // Proves that the kill was reached: a child that finished its save would have left through
    // _exit with 0.
    EXPECT_TRUE(WIFSIGNALED(st));
    std::vector<std::string> temps;
    for (const std::string& name : Names()) {
      if (IsFidoTempName(name)) temps.push_back(name);
    }
    // Stops the test if there is no such file, as temps[0] is used below.
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_FALSE(CheckFidoArea(areaDir_, true).Clean());  // too young to be removed
    EXPECT_EQ(Names().size(), 2u);
    // Well past the minute, so the same repair that just spared the file now removes it.
    Age(Path(temps[0]), 300);
    EXPECT_EQ(CheckFidoArea(areaDir_, true).repairs.size(), 1u);
    EXPECT_TRUE(CheckFidoArea(areaDir_, false).Clean());
    // Back to the one old message, which the next round needs for its own counts.
    EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(Get("2.msg"), old);
  }
  // The same platform saves whole messages through named temporary files.
  NamedTempsOnly named;
  ScopedPlatform scoped(named);
  FidoMessageBase again;
  again.SetAreaPath(areaDir_);
  ASSERT_EQ(again.OpenArea(), 0);
  ASSERT_EQ(SaveSimple(again, "Named", {"via a named file"}), 0);
  // The new message takes the number after 2, and its temporary file is gone without a repair.
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST_F(FidoCheckTest, AKilledSaveLeavesOnlyWhatTheRepairRemoves) {
  // A child killed at each write of a save: the area holds the old
  // messages and nothing else.
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "Old", {"old"}), 0);
  const std::string old = Get("2.msg");
  for (int killAt = 1; killAt <= 4; ++killAt) {  // each window write-back, then the rename
    SCOPED_TRACE(killAt);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      testing::FaultPlatform fault;
      fault.kinds = testing::kOpWrite | testing::kOpRename;
      fault.failAt = killAt;
      fault.action = testing::FaultAction::kKill;
      ScopedPlatform scoped(fault);
      FidoMessageBase child;
      child.SetAreaPath(areaDir_);
      child.OpenArea();
      SaveSimple(child, "Killed", std::vector<std::string>(400, "a line of the killed message"));
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(st));
    // No ageing and no repair here, unlike the test above: the directory must be in order as soon
    // as the child is dead.
    EXPECT_TRUE(CheckFidoArea(areaDir_, false).Clean());
    EXPECT_EQ(Get("2.msg"), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});
  }
}

}  // namespace
}  // namespace vantrel::testing
