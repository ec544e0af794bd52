// An index longer than one write: a delete or a batch of deletes that
// rewrites it from near its start and fails at any of its writes (one of
// the index's pieces among them) leaves the files byte for byte as they
// were, and the area takes the change afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "squish_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// More entries than one write of the index carries.
constexpr int kMessages = 70000;

struct Change {
  const char* name;
  std::function<uint16_t(SquishMessageBase&)> run;
};

TEST(SquishLongIndex, AFailedRewriteOfALongIndexIsTakenBackWhole) {
  SquishTestArea::Files files;
  {
    SquishTestArea t;
    t.Create();
    auto area = t.Open();
    t.SaveMany(*area, kMessages);
    area->CloseArea();
    files = t.Keep();
  }
  const Change changes[] = {
      {"delete of the first message", [](SquishMessageBase& a) { return a.DeleteMessageById(1); }},
      {"batch of deletes near the start",
       [](SquishMessageBase& a) {
         uint64_t deleted = 0;
         return a.DeleteNumbers({2, 3, 5, 8}, {}, deleted);
       }},
  };
  for (const Change& change : changes) {
    for (FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
      SCOPED_TRACE(std::string(change.name) +
                   (action == FaultAction::kFail ? " fail" : " partial"));
      int steps = 0;
      {
        SquishTestArea t;
        t.Restore(files);
        auto area = t.Open();
        FaultPlatform counting;
        counting.kinds = kOpWrite | kOpTruncate;
        ScopedPlatform scoped(counting);
        ASSERT_EQ(change.run(*area), 0);
        steps = counting.count;
      }
      ASSERT_GT(steps, 3);
      for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        SquishTestArea t;
        t.Restore(files);
        auto area = t.Open();
        const std::string before = t.Snapshot();
        FaultPlatform fault;
        fault.kinds = kOpWrite | kOpTruncate;
        fault.failAt = n;
        fault.code = kDosDiskFull;
        fault.action = action;
        uint16_t rc = 0;
        {
          ScopedPlatform scoped(fault);
          rc = change.run(*area);
        }
        ASSERT_TRUE(fault.fired);
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(t.Snapshot() == before);
        EXPECT_EQ(change.run(*area), 0);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
