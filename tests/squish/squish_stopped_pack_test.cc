// A Squish pack stopped at any of its steps with nothing of it taken back
// (the process killed, or every operation after a failing one failing too,
// as on a power cut) and the area then checked and repaired, as a sysop's
// cron does: the check tells a stopped pack by name, the repair leaves every
// message once under its number, whole, and the area checks clean; a pack
// after it gives back the space.
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_open.h"
#include "areas/area_purge.h"
#include "testkit/area_view.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

constexpr uint32_t kPackSteps = kOpWrite | kOpCreate | kOpRename | kOpTruncate;
constexpr const char* kStoppedPack = "a pack was stopped before its end";

enum class Stop { kKilled, kEverythingFails };

class SquishStoppedPack : public ::testing::TestWithParam<Stop> {
 protected:
  SquishStoppedPack() : scoped_(platform_) { platform_.SetClock(2026, 12, 24, 10, 30, 0); }

  std::string Spec() const {
    std::string spec = dir_.Join("area");
    spec.insert(spec.begin(), 'S');
    return spec;
  }

  // Fourteen messages of growing length, some deleted: a pack has space to
  // give back and messages to move.
  void Fill() {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    StatusOr<Area> area = Area::Create(Spec());
    ASSERT_TRUE(area.Ok());
    for (int i = 1; i <= 14; ++i) {
      Message m;
      m.from = "Sender " + std::to_string(i);
      m.to = "Reader " + std::to_string(i % 4);
      m.subject = "Subject " + std::to_string(i);
      m.written = DateTime{2026, 12, static_cast<uint16_t>(1 + i), 9, 15, 0};
      m.controlLines = {"MSGID: 2:250/12 " + std::to_string(1000 + i)};
      for (int l = 0; l < i * 2; ++l) m.lines.push_back("line " + std::to_string(l));
      ASSERT_TRUE(area->Save(m).Ok());
    }
    for (int32_t n : {11, 6, 3, 2}) ASSERT_TRUE(area->Delete(n).Ok());
    ASSERT_TRUE(area->Close().Ok());
  }

  // The operations a stop is put at: a kill at each step that changes a
  // file; a failure at any operation at all.
  uint32_t PackKinds() const { return GetParam() == Stop::kKilled ? kPackSteps : kOpAll; }

  // How many steps a whole pack of the area takes: the stops to try.
  int PackSteps() {
    platform_.Reset();
    platform_.kinds = PackKinds();
    const bool packed = PackArea(Spec(), false).status.Ok();
    EXPECT_TRUE(packed);
    return packed ? platform_.count : 0;
  }

  // Whether the check names a stopped pack first, as it does when the
  // index and the chain each hold a copy of the messages.
  static bool StoppedPackNamed(const AreaCheck& found) {
    return !found.problems.empty() && found.problems.front().find(kStoppedPack) == 0;
  }

  // Repairs the area and expects it clean afterwards, reading as `want`.
  void ExpectRepairedTo(const AreaView& want) {
    ASSERT_EQ(CheckMessageArea(Spec(), true).status, 0);
    const AreaCheck after = CheckMessageArea(Spec(), false);
    EXPECT_TRUE(after.Clean()) << (after.problems.empty() ? "" : after.problems.front());
    EXPECT_EQ(View(Spec()), want);
  }

  // Packs with the nth step stopping the pack.
  void StopPackAt(int n) {
    if (GetParam() == Stop::kKilled) {
      const pid_t pid = fork();
      if (pid == 0) {
        platform_.Reset();
        platform_.kinds = PackKinds();
        platform_.failAt = n;
        platform_.action = FaultAction::kKill;
        _exit(PackArea(Spec(), false).status.Ok() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      return;
    }
    platform_.Reset();
    platform_.kinds = PackKinds();
    platform_.failAt = n;
    platform_.failAllAfter = true;
    // What follows the cut behind the packed messages (the old header made
    // unreadable, unlocking, closing) may fail without failing the pack; the
    // rest of the test holds for that area too.
    PackArea(Spec(), false);
    platform_.failAt = 0;
    platform_.failAllAfter = false;
    ASSERT_TRUE(platform_.fired);
  }

  // Repairs the area with the mth of its writes stopping the repair.
  void StopRepairAt(int m) {
    platform_.Reset();
    platform_.kinds = PackKinds();
    platform_.failAt = m;
    if (GetParam() == Stop::kKilled) {
      const pid_t pid = fork();
      if (pid == 0) {
        platform_.action = FaultAction::kKill;
        _exit(CheckMessageArea(Spec(), true).status);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      // Its status is not looked at: the unlock and the closing after its
      // last write may fail without failing it.
      platform_.failAllAfter = true;
      CheckMessageArea(Spec(), true);
      ASSERT_TRUE(platform_.fired);
    }
    platform_.failAt = 0;
    platform_.failAllAfter = false;
  }

  TempDir dir_;
  FaultPlatform platform_;
  ScopedPlatform scoped_;
};

TEST_P(SquishStoppedPack, RepairKeepsEachMessageOnceUnderItsNumber) {
  Fill();
  const AreaView before = View(Spec());
  ASSERT_EQ(before.count, 10);
  const int steps = PackSteps();
  ASSERT_GT(steps, 10);

  int doubled = 0;
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("stopped at step " + std::to_string(n));
    Fill();
    StopPackAt(n);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(View(Spec()), before);

    const AreaCheck found = CheckMessageArea(Spec(), false);
    ASSERT_EQ(found.status, 0);
    // Index and chain naming two copies is told as what it is, first.
    bool named = false;
    for (const std::string& problem : found.problems)
      named = named || problem.find(kStoppedPack) != std::string::npos;
    if (named) {
      ++doubled;
      EXPECT_NE(found.problems.front().find(kStoppedPack), std::string::npos)
          << found.problems.front();
      EXPECT_NE(found.problems.front().find("check --repair"), std::string::npos);
    }

    ExpectRepairedTo(before);
    if (::testing::Test::HasFatalFailure()) return;

    // The space the stopped pack left is given back by the next one.
    ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
    EXPECT_EQ(View(Spec()), before);
    EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
    if (::testing::Test::HasFailure()) return;
  }
  // Both windows (the first index with the old chain, the final index with
  // the chain on the copies) were met.
  EXPECT_GE(doubled, 2);
}

// The repair of a stopped pack stopped in turn at each of its own writes
// the same way: a second repair still keeps each message once.
TEST_P(SquishStoppedPack, ARepairStoppedInTurnIsFinishedByTheNext) {
  Fill();
  const AreaView before = View(Spec());
  const int steps = PackSteps();
  ASSERT_GT(steps, 0);
  int doubled = 0;
  for (int n = 1; n <= steps; ++n) {
    Fill();
    StopPackAt(n);
    if (::testing::Test::HasFatalFailure()) return;
    if (!StoppedPackNamed(CheckMessageArea(Spec(), false))) continue;
    ++doubled;
    const std::map<std::string, std::string> stopped = {
        {".sqd", ReadFileBytes(dir_.Join("area.sqd"))},
        {".sqi", ReadFileBytes(dir_.Join("area.sqi"))}};
    platform_.Reset();
    platform_.kinds = PackKinds();
    ASSERT_EQ(CheckMessageArea(Spec(), true).status, 0);
    const int writes = platform_.count;
    for (int m = 1; m <= writes; ++m) {
      SCOPED_TRACE("pack stopped at step " + std::to_string(n) + ", repair at write " +
                   std::to_string(m));
      for (const auto& [ext, bytes] : stopped) WriteFileBytes(dir_.Join("area") + ext, bytes);
      StopRepairAt(m);
      if (::testing::Test::HasFatalFailure()) return;
      ExpectRepairedTo(before);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GE(doubled, 2);
}

// A tosser that stores a message after the stop, before anything mends the
// area: the messages there read as before, the new one with them, and the
// repair keeps them all once.
TEST_P(SquishStoppedPack, AMessageSavedAfterTheStopLeavesTheOthersAsTheyWere) {
  Fill();
  const AreaView before = View(Spec());
  const int steps = PackSteps();
  ASSERT_GT(steps, 0);

  Message late;
  late.from = "Tosser";
  late.to = "All";
  late.subject = "After the power cut";
  late.written = DateTime{2026, 12, 24, 11, 0, 0};
  // Larger than any free frame: stored at the end of the area.
  for (int l = 0; l < 100; ++l)
    late.lines.push_back("stored after the stop, line " + std::to_string(l));
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("stopped at step " + std::to_string(n));
    Fill();
    StopPackAt(n);
    if (::testing::Test::HasFatalFailure()) return;
    int32_t number = 0;
    {
      StatusOr<Area> area = Area::Open(Spec());
      ASSERT_TRUE(area.Ok());
      StatusOr<int32_t> saved = area->Save(late);
      ASSERT_TRUE(saved.Ok()) << saved.GetStatus().Text();
      number = *saved;
      ASSERT_TRUE(area->Close().Ok());
    }
    AreaView want = before;
    want.messages[number] = Seen{late.subject, late.from, late.to, late.written, late.lines, {}};
    ++want.count;
    AreaView got = View(Spec());
    got.messages[number].control.clear();  // the MSGID the save adds
    EXPECT_EQ(got, want);

    ASSERT_EQ(CheckMessageArea(Spec(), true).status, 0);
    EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
    got = View(Spec());
    got.messages[number].control.clear();
    EXPECT_EQ(got, want);
    if (::testing::Test::HasFailure()) return;
  }
}

// A reader that deletes a message after the stop, before anything mends the
// area: the repair keeps every other message once and does not bring the
// deleted one back.
TEST_P(SquishStoppedPack, AMessageDeletedAfterTheStopStaysDeleted) {
  Fill();
  const AreaView before = View(Spec());
  const int steps = PackSteps();
  ASSERT_GT(steps, 0);
  int deletedInTheWindow = 0;
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("stopped at step " + std::to_string(n));
    Fill();
    StopPackAt(n);
    if (::testing::Test::HasFatalFailure()) return;
    const bool doubled = StoppedPackNamed(CheckMessageArea(Spec(), false));
    AreaView want = before;
    {
      StatusOr<Area> area = Area::Open(Spec());
      ASSERT_TRUE(area.Ok());
      // A message in the middle: both its neighbours point back at it.
      if (area->Delete(8).Ok()) {
        want.messages.erase(8);
        --want.count;
        deletedInTheWindow += doubled ? 1 : 0;
      }
      ASSERT_TRUE(area->Close().Ok());
    }
    EXPECT_EQ(View(Spec()), want);
    ExpectRepairedTo(want);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GE(deletedInTheWindow, 2);
}

INSTANTIATE_TEST_SUITE_P(Stops, SquishStoppedPack,
                         ::testing::Values(Stop::kKilled, Stop::kEverythingFails),
                         [](const auto& param) {
                           return param.param == Stop::kKilled ? std::string("Killed")
                                                               : std::string("EverythingFails");
                         });

}  // namespace
}  // namespace vantrel::testing
