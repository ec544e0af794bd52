// The check of a whole area and its repair from the message chain.
#include <gtest/gtest.h>

#include <functional>

#include "squish/squish_check.h"
#include "squish_test_area.h"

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

TEST(SquishCheck, AnAreaThatIsNotThere) {
  SquishTestArea t;
  EXPECT_EQ(CheckSquishArea(t.base(), false).status, kSquishNoIndex);
}

}  // namespace
}  // namespace vantrel::testing
