// Failure paths: a fault at each file step of a change leaves an area that
// reads exactly as before and a nonzero result; the lock held by another
// process past the retries gives 5 and no change; an area that can only be
// read opens read-only and refuses changes cleanly.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "squish/squish_check.h"
#include "squish_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// An area with three messages, one of them deleted so that a free frame is
// there to reuse, on which `change` runs while the fault platform counts.
struct Scenario {
  const char* name;
  std::function<uint16_t(SquishMessageBase&)> change;
};

void Prepare(SquishTestArea& t) {
  t.Create(0, 0);
  auto area = t.Open();
  TestMessage m;
  m.text = std::string(400, 'L') + "\r";
  ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
  t.SaveMany(*area, 3);
  ASSERT_EQ(area->DeleteMessageById(1), 0);  // a 640-byte free frame
  area->SetLastRead(0, 2);
}

uint16_t SaveShort(SquishMessageBase& area) {
  TestMessage m;
  m.to = "new";
  m.text = "short\r";
  return SquishTestArea::Save(area, m);
}

uint16_t SaveLong(SquishMessageBase& area) {
  TestMessage m;
  m.text = std::string(2000, 'z');
  return SquishTestArea::Save(area, m);
}

uint16_t Delete(SquishMessageBase& area) { return area.DeleteMessageById(3); }

uint16_t Rewrite(SquishMessageBase& area) {
  area.SeekFrom(3);
  area.ReadHeader();
  area.SetReceivedFlag(true);
  area.RewriteHeader();
  return area.LastStatus();
}

const Scenario kScenarios[] = {
    {"save into a reused free frame", SaveShort},
    {"save appended at the end", SaveLong},
    {"delete", Delete},
    {"rewrite with a new index hash", Rewrite},
};

TEST(SquishFault, EveryFailingStepLeavesTheAreaAsItWas) {
  for (const auto& s : kScenarios) {
    for (FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
      SCOPED_TRACE(std::string(s.name) + (action == FaultAction::kFail ? " fail" : " partial"));
      // Count the steps once.
      int steps = 0;
      {
        SquishTestArea t;
        Prepare(t);
        auto area = t.Open();
        FaultPlatform fault;
        fault.kinds = kOpRead | kOpWrite | kOpTruncate | kOpSize;
        ScopedPlatform scoped(fault);
        ASSERT_EQ(s.change(*area), 0);
        steps = fault.count;
      }
      ASSERT_GT(steps, 3);
      for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        SquishTestArea t;
        Prepare(t);
        auto area = t.Open();
        const std::string before = t.Snapshot();
        const auto listing = SquishTestArea::Listing(*area);
        FaultPlatform fault;
        fault.kinds = kOpRead | kOpWrite | kOpTruncate | kOpSize;
        fault.failAt = n;
        fault.code = kDosDiskFull;
        fault.action = action;
        uint16_t rc = 0;
        {
          ScopedPlatform scoped(fault);
          rc = s.change(*area);
        }
        ASSERT_TRUE(fault.fired);
        if (rc == 0) {
          // Only a read or size query of the reading side before the change
          // may fail without harm; the change is then whole.
          const std::string& op = fault.log[static_cast<size_t>(n - 1)];
          EXPECT_TRUE(op.rfind("read:", 0) == 0 || op.rfind("size:", 0) == 0) << op;
          continue;
        }
        EXPECT_TRUE(t.Snapshot() == before);
        auto reader = t.Open();
        EXPECT_EQ(SquishTestArea::Listing(*reader), listing);
        // And the area still takes the change afterwards.
        EXPECT_EQ(s.change(*area), 0);
      }
    }
  }
}

TEST(SquishFault, AFailedSaveReturnsTheCodeOfTheStep) {
  SquishTestArea t;
  Prepare(t);
  auto area = t.Open();
  FaultPlatform fault;
  fault.kinds = kOpWrite;
  fault.failAt = 1;
  fault.code = kDosGeneralFailure;
  ScopedPlatform scoped(fault);
  EXPECT_EQ(SaveLong(*area), kDosGeneralFailure);
}

TEST(SquishFault, ALockHeldByAnotherProcessGivesFiveAndNoChange) {
  SquishTestArea t;
  Prepare(t);
  auto area = t.Open();
  const std::string before = t.Snapshot();
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SquishFile data;
    char c = 'x';
    if (data.Open(t.File(".sqd")) != 0 || data.Lock() != 0) _exit(1);
    if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  t.platform.sleeps.clear();
  EXPECT_EQ(SaveShort(*area), kSquishLockFailed);
  EXPECT_EQ(t.platform.sleeps.size(), 150u);  // the retries, without waiting for them
  EXPECT_EQ(area->DeleteMessageById(2), kSquishLockFailed);
  EXPECT_TRUE(t.Snapshot() == before);
  ASSERT_EQ(write(toChild[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(SaveShort(*area), 0);  // free again
}

TEST(SquishFault, AnAreaThatCanOnlyBeReadOpensReadOnly) {
  for (uint16_t refusal : {kDosAccessDenied, kDosWriteProtected}) {
    SCOPED_TRACE(refusal);
    SquishTestArea t;
    Prepare(t);
    const std::string before = t.Snapshot();
    FaultPlatform fault;
    fault.kinds = kOpOpen;
    fault.failAt = 1;  // read/write is refused for the index; read-only works
    fault.code = refusal;
    ScopedPlatform scoped(fault);
    SquishMessageBase area;
    area.SetAreaPath(t.base());
    ASSERT_EQ(area.OpenArea(), 0);
    EXPECT_EQ(SquishTestArea::Listing(area).size(), 3u);
    EXPECT_EQ(SaveShort(area), refusal);
    EXPECT_EQ(area.DeleteMessageById(2), refusal);
    EXPECT_TRUE(t.Snapshot() == before);
    // A permission error is final: it is not asked again and again.
    EXPECT_LE(fault.count, 4);
  }
}


TEST(SquishFault, AKilledChangeLeavesTheOldMessagesAndTheCheckMendsTheRest) {
  for (const auto& s : kScenarios) {
    SCOPED_TRACE(s.name);
    int steps = 0;
    {
      SquishTestArea t;
      Prepare(t);
      auto area = t.Open();
      FaultPlatform fault;
      fault.kinds = kOpWrite | kOpTruncate;
      ScopedPlatform scoped(fault);
      ASSERT_EQ(s.change(*area), 0);
      steps = fault.count;
    }
    for (int n = 1; n <= steps; ++n) {
      SCOPED_TRACE("killed at step " + std::to_string(n));
      SquishTestArea t;
      Prepare(t);
      std::vector<std::string> before;
      {
        auto area = t.Open();
        before = SquishTestArea::Listing(*area);
      }
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        FaultPlatform fault;
        fault.kinds = kOpWrite | kOpTruncate;
        fault.failAt = n;
        fault.action = FaultAction::kKill;
        ScopedPlatform scoped(fault);
        SquishMessageBase area;
        area.SetAreaPath(t.base());
        if (area.OpenArea() == 0) s.change(area);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status));
      if (!CheckSquishArea(t.base(), false).Clean()) {
        EXPECT_EQ(CheckSquishArea(t.base(), true).status, 0);
        const AreaCheck after = CheckSquishArea(t.base(), false);
        EXPECT_TRUE(after.Clean()) << (after.problems.empty() ? "" : after.problems[0]);
      }
      auto area = t.Open();
      const auto seen = SquishTestArea::Listing(*area);
      // Every message that was there and that the change did not delete is
      // still there, in its place; the new one is there whole or not at all.
      size_t kept = 0;
      for (const auto& line : before) {
        if (std::find(seen.begin(), seen.end(), line) != seen.end()) ++kept;
      }
      EXPECT_GE(kept, before.size() - 1) << s.name;
      for (const auto& line : seen) {
        const bool old = std::find(before.begin(), before.end(), line) != before.end();
        const bool fresh = line.find("|new|short\r") != std::string::npos ||
                           line.find("|All|" + std::string(2000, 'z')) != std::string::npos;
        EXPECT_TRUE(old || fresh) << line.substr(0, 80);
      }
      EXPECT_EQ(SaveShort(*area), 0);
    }
  }
}

// Runs `change` in a forked child that the fault platform kills at its
// nth counted operation of `kinds`; true when the child died there.
bool KilledAt(int n, uint32_t kinds, const std::function<void()>& change) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    FaultPlatform fault;
    fault.kinds = kinds;
    fault.failAt = n;
    fault.action = FaultAction::kKill;
    ScopedPlatform scoped(fault);
    change();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status);
}

// A delete writes the index entry out first: killed after any of its
// writes, the area reads right without a repair. Every other message reads
// whole and without a fault, the deleted one is there whole or gone (and
// until the index is cut behind its new end, its last entry shows twice).
TEST(SquishFault, ADeleteKilledAfterAnyWriteLeavesAnAreaThatReadsRight) {
  int steps = 0;
  {
    SquishTestArea t;
    Prepare(t);
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    ScopedPlatform scoped(fault);
    ASSERT_EQ(Delete(*area), 0);
    steps = fault.count;
  }
  ASSERT_GE(steps, 4);
  for (int n = 1; n <= steps + 1; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    SquishTestArea t;
    Prepare(t);
    std::vector<std::string> before;
    {
      auto area = t.Open();
      before = SquishTestArea::Listing(*area);
    }
    const bool killed = KilledAt(n, kOpWrite | kOpTruncate, [&] {
      SquishMessageBase area;
      area.SetAreaPath(t.base());
      if (area.OpenArea() == 0) Delete(area);
    });
    EXPECT_EQ(killed, n <= steps);
    auto area = t.Open();
    area->TakeReadFaults();
    auto seen = SquishTestArea::Listing(*area);
    EXPECT_TRUE(area->TakeReadFaults().empty());
    if (seen.size() >= 2 && seen[seen.size() - 1] == seen[seen.size() - 2]) seen.pop_back();
    std::vector<std::string> without = before;
    without.erase(std::find_if(without.begin(), without.end(),
                               [](const std::string& l) { return l.rfind("3|", 0) == 0; }));
    EXPECT_TRUE(seen == before || seen == without) << seen.size();
    if (!killed) {
      EXPECT_EQ(seen, without);
    }
    // A repair finishes the delete (or has nothing to do) and loses nothing.
    EXPECT_EQ(CheckSquishArea(t.base(), true).status, 0);
    EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
    auto after = t.Open();
    const auto repaired = SquishTestArea::Listing(*after);
    EXPECT_TRUE(repaired == without || (seen == before && repaired == before));
  }
}

// A create killed at any step, or failing at any step, leaves no area (and
// a create then makes one) or a whole one that takes posts and whose check
// with repair is clean.
TEST(SquishFault, ACreateCutShortLeavesNoAreaOrAWholeOne) {
  const uint32_t kinds = kOpCreate | kOpWrite | kOpClose | kOpRename | kOpOpen | kOpDelete;
  int steps = 0;
  {
    SquishTestArea t;
    FaultPlatform fault;
    fault.kinds = kinds;
    ScopedPlatform scoped(fault);
    SquishMessageBase area;
    area.SetAreaPath(t.base());
    ASSERT_EQ(area.CreateArea(10, 0), 0);
    steps = fault.count;
  }
  ASSERT_GE(steps, 3);
  auto expectUsable = [](SquishTestArea& t) {
    SquishMessageBase probe;
    probe.SetAreaPath(t.base());
    if (!probe.AreaExists()) {
      SquishMessageBase again;
      again.SetAreaPath(t.base());
      EXPECT_EQ(again.CreateArea(10, 0), 0);
    } else {
      SquishMessageBase again;
      again.SetAreaPath(t.base());
      EXPECT_EQ(again.CreateArea(10, 0), kSquishAreaExists);
    }
    EXPECT_EQ(CheckSquishArea(t.base(), true).status, 0);
    auto area = t.Open();
    EXPECT_EQ(SaveShort(*area), 0);
    EXPECT_EQ(SquishTestArea::Listing(*area).size(), 1u);
    EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  };
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    {
      SCOPED_TRACE("killed");
      SquishTestArea t;
      EXPECT_TRUE(KilledAt(n, kinds, [&] {
        SquishMessageBase area;
        area.SetAreaPath(t.base());
        area.CreateArea(10, 0);
      }));
      expectUsable(t);
    }
    {
      SCOPED_TRACE("failing");
      SquishTestArea t;
      FaultPlatform fault;
      fault.kinds = kinds;
      fault.failAt = n;
      uint16_t rc = 0;
      {
        ScopedPlatform scoped(fault);
        SquishMessageBase area;
        area.SetAreaPath(t.base());
        rc = area.CreateArea(10, 0);
      }
      SquishMessageBase probe;
      probe.SetAreaPath(t.base());
      // A failure is said, and leaves no area; only a close after the data
      // file has its name may fail with the area whole.
      const std::string& op = fault.log[static_cast<size_t>(n - 1)];
      if (rc == 0 || op.rfind("close:", 0) != 0) {
        EXPECT_EQ(probe.AreaExists(), rc == 0) << rc << " " << op;
      }
      expectUsable(t);
    }
  }
}

// Where the file system makes no unnamed files, the data file is written
// under a name of its own beside the area and renamed into place; one left
// by a create cut short is no obstacle.
TEST(SquishFault, ACreateWithoutUnnamedFilesRenamesTheDataFileIntoPlace) {
  SquishTestArea t;
  t.Write(".sqd.new", "left over");
  FaultPlatform fault;
  fault.kinds = kOpCreate;
  fault.failAt = 3;  // the .sqi, the .sql, then the unnamed data file
  fault.code = kDosInvalidFunction;
  {
    ScopedPlatform scoped(fault);
    SquishMessageBase area;
    area.SetAreaPath(t.base());
    ASSERT_EQ(area.CreateArea(0, 0), 0);
  }
  ASSERT_TRUE(fault.fired);
  EXPECT_EQ(fault.log[2].rfind("create-unnamed:", 0), 0u) << fault.log[2];
  EXPECT_FALSE(HostFileExists(t.File(".sqd.new")));
  EXPECT_EQ(t.Read(".sqd").size(), 256u);
  EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  auto area = t.Open();
  EXPECT_EQ(SaveShort(*area), 0);
}

// A save whose trim fails afterwards is stored, and says that its trim
// failed (kSquishStoredUntrimmed, the trim's code in LastStatus); a save
// that fails before it is stored leaves the area as it was.
TEST(SquishFault, ASaveWhoseTrimFailsSaysSo) {
  auto prepare = [](SquishTestArea& t) {
    t.Create(3, 0);
    auto area = t.Open();
    t.SaveMany(*area, 3);
  };
  int steps = 0;
  {
    SquishTestArea t;
    prepare(t);
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    ScopedPlatform scoped(fault);
    ASSERT_EQ(SaveShort(*area), 0);
    steps = fault.count;
  }
  int untrimmed = 0;
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    SquishTestArea t;
    prepare(t);
    std::vector<std::string> before;
    {
      auto area = t.Open();
      before = SquishTestArea::Listing(*area);
    }
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    fault.failAt = n;
    fault.code = kDosDiskFull;
    uint16_t rc = 0;
    {
      ScopedPlatform scoped(fault);
      rc = SaveShort(*area);
    }
    ASSERT_TRUE(fault.fired);
    auto reader = t.Open();
    const auto seen = SquishTestArea::Listing(*reader);
    if (rc == kSquishStoredUntrimmed) {
      ++untrimmed;
      EXPECT_EQ(area->LastStatus(), kDosDiskFull);
      ASSERT_EQ(seen.size(), 4u);
      EXPECT_EQ(seen.back().substr(seen.back().find('|')), "|new|short\r");
      EXPECT_EQ(area->GetMsgNumber(), 4);
    } else {
      EXPECT_EQ(rc, kDosDiskFull);
      EXPECT_EQ(seen, before);
    }
    EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  }
  EXPECT_GT(untrimmed, 0);
}

}  // namespace
}  // namespace vantrel::testing
