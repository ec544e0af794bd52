// A save that fails after its message is stored (a Squish area trimmed to
// its maximum) is a failure that says the message is there, so that no
// caller saves it a second time; a save that fails before leaves the area
// as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/area.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

Message Note(const std::string& subject) {
  Message m;
  m.from = "Sysop";
  m.to = "All";
  m.subject = subject;
  m.lines = {"text"};
  return m;
}

std::vector<std::string> Subjects(Area& area) {
  std::vector<std::string> out;
  for (const Message& m : area.Headers()) out.push_back(m.subject);
  return out;
}

TEST(AreaSaveFault, ASaveStoredButNotTrimmedSaysTheMessageIsSaved) {
  int steps = 0;
  int storedUntrimmed = 0;
  for (int n = 0; n == 0 || n <= steps; ++n) {
    SCOPED_TRACE(n);  // the write that fails
    TempDir dir;
    std::string spec = dir.Join("echo");
    spec.insert(spec.begin(), 'S');
    {
      StatusOr<Area> made = Area::Create(spec, AreaLimits{3, 0});
      ASSERT_TRUE(made.Ok()) << made.GetStatus().ToString();
      for (const char* s : {"one", "two", "three"}) ASSERT_TRUE(made->Save(Note(s)).Ok());
    }
    StatusOr<Area> area = Area::Open(spec);
    ASSERT_TRUE(area.Ok());
    const std::vector<std::string> before = Subjects(*area);
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    fault.failAt = n;
    fault.code = kDosDiskFull;
    StatusOr<int32_t> saved = Status::Success();
    {
      ScopedPlatform scoped(fault);
      saved = area->Save(Note("four"));
    }
    if (n == 0) {
      // The run without a fault counts the writes to fail in turn.
      ASSERT_TRUE(saved.Ok()) << saved.GetStatus().ToString();
      steps = fault.count;
      continue;
    }
    ASSERT_TRUE(fault.fired);
    ASSERT_FALSE(saved.Ok());
    StatusOr<Area> reader = Area::Open(spec);
    ASSERT_TRUE(reader.Ok());
    const std::vector<std::string> after = Subjects(*reader);
    const std::string text = saved.GetStatus().Text();
    if (text.find(" is saved in area ") != std::string::npos) {
      ++storedUntrimmed;
      std::string want = "message 4 is saved in area ";
      want += spec;
      EXPECT_EQ(text.rfind(want, 0), 0u) << text;
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.back(), "four");
    } else {
      EXPECT_EQ(after, before) << text;
    }
  }
  EXPECT_GT(steps, 0);
  EXPECT_GT(storedUntrimmed, 0);
}

}  // namespace
}  // namespace vantrel::testing
