// The check of a whole area and its repair from the message chain.
#include <gtest/gtest.h>

#include <functional>

#include "squish/squish_check.h"
#include "squish_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

TEST(SquishCheck, ACleanAreaIsClean) {
  SquishTestArea t;
  t.Create();
  EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  auto area = t.Open();
  t.SaveMany(*area, 5);
  ASSERT_EQ(area->DeleteMessageById(2), 0);
  ASSERT_EQ(area->DeleteMessageById(4), 0);
  t.SaveMany(*area, 1, 10);
  const AreaCheck check = CheckSquishArea(t.base(), false);
  EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
}

TEST(SquishCheck, FindsAndRepairs) {
  struct Case {
    const char* name;
    std::function<void(SquishTestArea&)> damage;
    size_t messagesAfterRepair;
  };
  const Case cases[] = {
      // A save cut off after the frame was linked, before the index entry
      // and the header: the message is still in the chain.
      {"index entry and counters missing",
       [](SquishTestArea& t) {
         std::string sqi = t.Read(".sqi");
         t.Write(".sqi", sqi.substr(0, sqi.size() - 12));
         t.Patch(".sqd", 4, Bytes().U32(3).U32(3).str());
       },
       4},
      {"count off by one", [](SquishTestArea& t) { t.Patch(".sqd", 4, Bytes().U32(5).str()); }, 4},
      {"index entry pointing elsewhere",
       [](SquishTestArea& t) { t.Patch(".sqi", 12, Bytes().U32(999).str()); }, 4},
      {"message chain in a loop",
       [](SquishTestArea& t) {
         const uint32_t third = t.Index()[2].frameOffset;
         t.Patch(".sqd", third + 4, Bytes().U32(256).str());
       },
       4},  // the fourth message, which the index names, is taken back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SquishTestArea t;
    t.Create();
    {
      auto area = t.Open();
      t.SaveMany(*area, 4);
    }
    c.damage(t);
    const AreaCheck found = CheckSquishArea(t.base(), false);
    EXPECT_EQ(found.status, 0);
    EXPECT_FALSE(found.problems.empty());
    EXPECT_TRUE(found.repairs.empty());
    const AreaCheck repaired = CheckSquishArea(t.base(), true);
    EXPECT_EQ(repaired.status, 0);
    EXPECT_FALSE(repaired.repairs.empty());
    const AreaCheck after = CheckSquishArea(t.base(), false);
    EXPECT_TRUE(after.Clean()) << (after.problems.empty() ? "" : after.problems[0]);
    auto area = t.Open();
    EXPECT_EQ(SquishTestArea::Listing(*area).size(), c.messagesAfterRepair);
    t.SaveMany(*area, 1, 50);  // and it takes saves again
    EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  }
}

// A read of the data file that fails while a repair checks the area is no
// damage to mend: whichever read fails, the repair ends with that error,
// changes nothing and says it repaired nothing; a repair afterwards mends
// the area as it would have.
TEST(SquishCheck, AFailingReadStopsTheRepairBeforeItChangesAnything) {
  struct Case {
    const char* name;
    std::function<void(SquishTestArea&)> damage;
  };
  const Case cases[] = {
      {"index entry pointing elsewhere",
       [](SquishTestArea& t) { t.Patch(".sqi", 12, Bytes().U32(999).str()); }},
      {"message chain in a loop",
       [](SquishTestArea& t) { t.Patch(".sqd", t.Index()[2].frameOffset + 4, Bytes().U32(256).str()); }},
  };
  for (const Case& c : cases) {
    SquishTestArea t;
    t.Create();
    {
      auto area = t.Open();
      t.SaveMany(*area, 4);
    }
    c.damage(t);
    const SquishTestArea::Files damaged = t.Keep();
    const std::string before = t.Snapshot();
    int reads = 0;
    {
      FaultPlatform counting;
      counting.kinds = kOpRead;
      ScopedPlatform scoped(counting);
      ASSERT_EQ(CheckSquishArea(t.base(), true).status, 0);
      reads = counting.count;
    }
    ASSERT_GT(reads, 4);
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(n));
      t.Restore(damaged);
      FaultPlatform fault;
      fault.kinds = kOpRead;
      fault.failAt = n;
      fault.code = kDosGeneralFailure;
      AreaCheck repaired;
      {
        ScopedPlatform scoped(fault);
        repaired = CheckSquishArea(t.base(), true);
      }
      ASSERT_TRUE(fault.fired);
      EXPECT_NE(repaired.status, 0);
      EXPECT_TRUE(repaired.repairs.empty()) << repaired.repairs.front();
      EXPECT_TRUE(t.Snapshot() == before);
      const AreaCheck mended = CheckSquishArea(t.base(), true);
      EXPECT_EQ(mended.status, 0);
      EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
      EXPECT_EQ(SquishTestArea::Listing(*t.Open()).size(), 4u);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Readers rely on the index: its ids ascend (a search by number stops at
// the first id at or above it) and each entry names a frame of its
// message. A chain in another order is no damage; an index in another
// order is, and the repair puts it in ascending order, every message
// keeping its id.
TEST(SquishCheck, AnIndexOutOfOrderIsRepairedInAscendingOrder) {
  SquishTestArea t;
  t.Create();
  std::vector<std::string> before;
  {
    auto area = t.Open();
    t.SaveMany(*area, 5);
    before = SquishTestArea::Listing(*area);
  }
  // Entries 2 and 4 change places.
  const std::string sqi = t.Read(".sqi");
  t.Patch(".sqi", 12, sqi.substr(36, 12));
  t.Patch(".sqi", 36, sqi.substr(12, 12));
  {
    auto area = t.Open();
    area->SeekFrom(2);
    EXPECT_NE(area->GetMsgNumber(), 2);  // what the damage does to a reader
  }
  const AreaCheck found = CheckSquishArea(t.base(), false);
  ASSERT_FALSE(found.Clean());
  EXPECT_NE(found.problems[0].find("in ascending order"), std::string::npos) << found.problems[0];
  EXPECT_TRUE(found.damagedMessages.empty());  // every message still reads
  const AreaCheck repaired = CheckSquishArea(t.base(), true);
  EXPECT_EQ(repaired.status, 0);
  const auto index = t.Index();
  ASSERT_EQ(index.size(), 5u);
  for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i].uniqueId, i + 1);
  EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  auto area = t.Open();
  EXPECT_EQ(SquishTestArea::Listing(*area), before);
  area->SeekFrom(2);
  EXPECT_EQ(area->GetMsgNumber(), 2);
}

// Two messages, the first with a long text into which a frame header and
// a message header of a message "inner" to All are written; index entry 2
// names that frame instead of the second message's, whose frame offset
// goes to `secondFrame` where given.
void PlantFrameInText(SquishTestArea& t, uint32_t* secondFrame = nullptr) {
  t.Create();
  {
    auto area = t.Open();
    TestMessage m;
    m.text = std::string(400, 'x') + "\r";
    ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
    t.SaveMany(*area, 1);
  }
  if (secondFrame != nullptr) *secondFrame = t.Index()[1].frameOffset;
  t.PlantInnerFrame();
}

// A repair that would lose a message the area holds changes nothing and
// says why: here an index entry names a valid frame that lies inside the
// text of another message of the chain.
TEST(SquishCheck, ARepairThatWouldLoseAMessageRefuses) {
  SquishTestArea t;
  PlantFrameInText(t);
  {
    auto area = t.Open();
    const auto seen = SquishTestArea::Listing(*area);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "2|All|inner\r");
    EXPECT_TRUE(area->TakeReadFaults().empty());
  }
  const std::string before = t.Snapshot();
  const AreaCheck repaired = CheckSquishArea(t.base(), true);
  EXPECT_EQ(repaired.status, kSquishRepairRefused);
  ASSERT_FALSE(repaired.problems.empty());
  EXPECT_NE(repaired.problems.back().find("would lose message 2"), std::string::npos)
      << repaired.problems.back();
  EXPECT_TRUE(repaired.repairs.empty());
  EXPECT_TRUE(t.Snapshot() == before);
}

// A repair numbers each message frame it keeps with the id its message
// header holds, else with the first the index gives it, else with a new
// one (above every id in use, or the lowest free where those run out); a
// message header holding another id than its message now has is given it.
TEST(SquishCheck, ARepairNumbersEachFrameOnce) {
  constexpr uint32_t kHeaderId = 28 + 214;  // the unique id in a frame's message header
  struct Case {
    const char* name;
    std::function<void(SquishTestArea&, const std::vector<uint32_t>&)> damage;
    // the repair's lines, and the index it writes (frame, id), given the frames
    std::function<std::vector<std::string>(const std::vector<uint32_t>&)> lines;
    std::function<std::vector<std::pair<uint32_t, uint32_t>>(const std::vector<uint32_t>&)> index;
  };
  auto at = [](uint32_t offset) { return std::to_string(offset); };
  const Case cases[] = {
      {"two message headers holding the id of the first message",
       [&](SquishTestArea& t, const std::vector<uint32_t>& f) {
         t.Patch(".sqd", f[2] + kHeaderId, Bytes().U32(1).str());
         t.Patch(".sqd", f[3] + kHeaderId, Bytes().U32(1).str());
       },
       [&](const std::vector<uint32_t>& f) {
         return std::vector<std::string>{
             "message frame at " + at(f[2]) + " given the new id 5",
             "message frame at " + at(f[3]) + " given the new id 6",
             "index rebuilt from the message frames in ascending message-id order (4 entries)",
             "next unique id set from 5 to 7",
             "message header at " + at(f[2]) + " given its id 5 for 1",
             "message header at " + at(f[3]) + " given its id 6 for 1",
         };
       },
       [](const std::vector<uint32_t>& f) {
         return std::vector<std::pair<uint32_t, uint32_t>>{
             {f[0], 1}, {f[1], 2}, {f[2], 5}, {f[3], 6}};
       }},
      {"a message header holding an id that is no message number",
       [&](SquishTestArea& t, const std::vector<uint32_t>& f) {
         t.Patch(".sqd", f[1] + kHeaderId, Bytes().U32(0x80000001).str());
       },
       [&](const std::vector<uint32_t>& f) {
         return std::vector<std::string>{
             "index rebuilt from the message frames in ascending message-id order (4 entries)",
             "message header at " + at(f[1]) + " given its id 2 for 2147483649",
         };
       },
       [](const std::vector<uint32_t>& f) {
         return std::vector<std::pair<uint32_t, uint32_t>>{
             {f[0], 1}, {f[1], 2}, {f[2], 3}, {f[3], 4}};
       }},
      {"no new id left above the highest",
       [&](SquishTestArea& t, const std::vector<uint32_t>& f) {
         t.Patch(".sqd", f[2] + kHeaderId, Bytes().U32(0).str());
         t.Patch(".sqi", 24, Bytes().U32(999).str());
         t.Patch(".sqd", f[3] + kHeaderId, Bytes().U32(0x7FFFFFFF).str());
         t.Patch(".sqi", 36 + 4, Bytes().U32(0x7FFFFFFF).str());
       },
       [&](const std::vector<uint32_t>& f) {
         return std::vector<std::string>{
             "message frame at " + at(f[2]) + " given the new id 3",
             "index rebuilt from the message frames in ascending message-id order (4 entries)",
             "next unique id set from 5 to 2147483648",
         };
       },
       [](const std::vector<uint32_t>& f) {
         return std::vector<std::pair<uint32_t, uint32_t>>{
             {f[0], 1}, {f[1], 2}, {f[2], 3}, {f[3], 0x7FFFFFFF}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SquishTestArea t;
    t.Create();
    {
      auto area = t.Open();
      t.SaveMany(*area, 4);
    }
    std::vector<uint32_t> frames;
    for (const SquishIndexEntry& e : t.Index()) frames.push_back(e.frameOffset);
    ASSERT_EQ(frames.size(), 4u);
    c.damage(t, frames);
    const AreaCheck repaired = CheckSquishArea(t.base(), true);
    EXPECT_EQ(repaired.status, 0);
    EXPECT_EQ(repaired.repairs, c.lines(frames));
    std::vector<std::pair<uint32_t, uint32_t>> index;
    for (const SquishIndexEntry& e : t.Index()) index.emplace_back(e.frameOffset, e.uniqueId);
    EXPECT_EQ(index, c.index(frames));
    // Each message header holds its message's id, or 0 (as a save leaves it).
    for (const auto& [frame, id] : index) {
      const std::string held = t.Read(".sqd").substr(frame + kHeaderId, 4);
      EXPECT_TRUE(held == Bytes().U32(id).str() || held == Bytes().U32(0).str())
          << "frame at " << frame;
    }
    EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  }
}

// Of two frames off the chain that the index names and that overlap, the
// repair takes back the first only; losing the message of the other, it
// refuses and changes nothing.
TEST(SquishCheck, ARepairTakesBackNoFrameOverlappingOneTakenBack) {
  SquishTestArea t;
  uint32_t second = 0;
  PlantFrameInText(t, &second);
  // The chain starts at the second frame, leaving message 1 off it.
  t.Patch(".sqd", 104, Bytes().U32(second).str());
  t.Patch(".sqd", second + 8, Bytes().U32(0).str());
  const std::string before = t.Snapshot();
  const AreaCheck repaired = CheckSquishArea(t.base(), true);
  EXPECT_EQ(repaired.status, kSquishRepairRefused);
  ASSERT_FALSE(repaired.problems.empty());
  EXPECT_EQ(repaired.problems.back(),
            "not repaired: the repair would lose message 2 (frame at " +
                std::to_string(SquishTestArea::kInnerFrame) +
                ", which overlaps another frame); nothing was changed");
  EXPECT_TRUE(repaired.repairs.empty());
  EXPECT_TRUE(t.Snapshot() == before);
}

TEST(SquishCheck, AnAreaThatIsNotThere) {
  SquishTestArea t;
  EXPECT_EQ(CheckSquishArea(t.base(), false).status, kSquishNoIndex);
}

}  // namespace
}  // namespace vantrel::testing
