// Faults injected at every file operation of the steps that the save and
// delete tables do not cover: opening the area, rewriting a header and
// storing a last-read record. Each run fails one operation; the step then
// answers nonzero and the files hold the old content or the whole new one.
#include <gtest/gtest.h>

#include <functional>

#include "jam_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

using testing::FaultPlatform;
using testing::kOpAll;
using testing::kOpOpen;
using testing::kOpRead;
using testing::kOpSize;

struct FaultStep {
  const char* name;
  uint32_t kinds;
  // Runs the step on an area holding two messages; its status.
  std::function<uint16_t(const JamTestArea&, JamMessageBase*&, std::unique_ptr<JamMessageBase>&)> run;
  // True when the files hold what the step wanted to store.
  std::function<bool(const JamTestArea&)> stored;
};

TEST(JamFaults, EveryFailingOperationIsReportedAndLeavesOldOrNew) {
  const FaultStep steps[] = {
      {"open", kOpOpen | kOpRead | kOpSize,
       [](const JamTestArea& a, JamMessageBase*&, std::unique_ptr<JamMessageBase>& jam) {
         jam = a.Make();
         return jam->OpenArea();
       },
       [](const JamTestArea&) { return false; }},
      {"rewrite", kOpAll,
       [](const JamTestArea&, JamMessageBase*& open, std::unique_ptr<JamMessageBase>&) {
         open->SetPosition(2);
         open->ReadHeader();
         open->SetReceivedFlag(true);
         open->RewriteHeader();
         return open->LastStatus();
       },
       [](const JamTestArea& a) {
         return (a.HeaderAt(a.Index()[1].headerOffset).attributes & 0x8) != 0;
       }},
      {"last-read", kOpAll,
       [](const JamTestArea&, JamMessageBase*& open, std::unique_ptr<JamMessageBase>&) {
         open->SetLastRead(9, 2);
         return open->LastStatus();
       },
       [](const JamTestArea& a) { return a.Read(".jlr").size() == 32; }},
  };
  for (const auto& step : steps) {
    int operations = 0;
    for (int failAt = 0; failAt == 0 || failAt <= operations; ++failAt) {
      SCOPED_TRACE(std::string(step.name) + ", operation " + std::to_string(failAt));
      JamTestArea area;
      FaultPlatform faults;
      ScopedPlatform scoped(faults);
      auto writer = area.Create();
      ASSERT_EQ(SaveSimple(*writer, {}), 0);
      ASSERT_EQ(SaveSimple(*writer, {.to = "Bob"}), 0);
      writer->SetLastRead(7, 1);
      const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx"),
                                    area.Read(".jlr")};
      JamMessageBase* open = writer.get();
      std::unique_ptr<JamMessageBase> made;
      faults.Reset();
      faults.kinds = step.kinds;
      faults.failAt = failAt;
      faults.code = kDosGeneralFailure;
      const uint16_t status = step.run(area, open, made);
      faults.failAt = 0;
      if (failAt == 0) {
        operations = faults.count;
        EXPECT_EQ(status, 0);
        EXPECT_GT(operations, 0);
        continue;
      }
      ASSERT_TRUE(faults.fired);
      const bool old = area.Read(".jhr") == before[0] && area.Read(".jdt") == before[1] &&
                       area.Read(".jdx") == before[2] && area.Read(".jlr") == before[3];
      if (status == 0) {
        // A fault the step is not answerable for (the header read before
        // it, the release of the lock after the work was stored): the new
        // content is whole.
        EXPECT_TRUE(step.stored(area));
      } else {
        EXPECT_TRUE(old || step.stored(area));
      }
      EXPECT_TRUE(area.StrayFiles().empty());
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
