// Purge through the library, for every format: the oldest messages beyond
// the limits of age and count go, every other message stays under its
// number, and an area the purge cannot read whole is left alone.
#include "areas/area_purge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_formats.h"
#include "testkit/fake_platform.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Purges areas of ten dated messages and checks which subjects are left, what the report counts
// and, where numbers are stable, that each survivor keeps its number. The parameter is the type
// letter that Spec puts before the path. Fill creates the area and records the numbers given in
// numbers_; PurgeArea then works on the area by its spec, and Subjects opens it afresh to see the
// result. The fake clock stands at 24 December 2026, so ages in days are fixed. Squish has further
// tests for stored limits, the skip count and rollback, and JAM one for an unreadable header.
class PurgeTest : public ::testing::TestWithParam<const char*> {
 protected:
  PurgeTest() : scoped_(platform_) { platform_.SetClock(2026, 12, 24, 10, 30, 0); }

  std::string Spec() const { return std::string(GetParam()) + dir_.Join("area"); }

  // Ten messages written on 1 to 10 December, subjects "day 1" to "day 10".
  void Fill(AreaLimits limits = {}) {
    // The limits are stored with the area at its creation; a purge without limits of its own falls
    // back on them where the format keeps them.
    StatusOr<Area> area = Area::Create(Spec(), limits);
    ASSERT_TRUE(area.Ok());
    for (uint16_t day = 1; day <= 10; ++day) {
      Message m;
      m.from = "Sender";
      m.to = "Reader";
      m.subject = "day " + std::to_string(day);
      m.written = DateTime{2026, 12, day, 8, 0, 0};
      m.lines = {"written on day " + std::to_string(day)};
      StatusOr<int32_t> number = area->Save(m);
      ASSERT_TRUE(number.Ok());
      // In order of saving, so numbers_[i] belongs to "day i+1". Fill only appends: a test that
      // fills twice must clear the list between.
      numbers_.push_back(*number);
    }
  }

  std::vector<std::string> Subjects() {
    std::vector<std::string> subjects;
    StatusOr<Area> area = Area::Open(Spec());
    EXPECT_TRUE(area.Ok());
    // ASSERT cannot be used in a function that returns a value. The empty list returned here makes
    // the caller's comparison fail as well.
    if (!area.Ok()) return subjects;
    for (const Message& m : area->Headers()) subjects.push_back(m.subject);
    return subjects;
  }

  // Subjects of the days given.
  static std::vector<std::string> Days(std::initializer_list<int> days) {
    std::vector<std::string> subjects;
    for (int d : days) subjects.push_back("day " + std::to_string(d));
    return subjects;
  }

  TempDir dir_;
  FakePlatform platform_;
  ScopedPlatform scoped_;
  std::vector<int32_t> numbers_;
};

// An empty limit leaves the choice to the area, while 0 switches that limit off. The messages
// removed are the oldest, so removed is also the index in numbers_ of the first one left.
struct LimitCase {
  const char* name;
  std::optional<uint32_t> keepDays, maxMessages;
  std::vector<std::string> left;
  uint64_t removed;
};

TEST_P(PurgeTest, OldestBeyondTheLimitsGo) {
  // Today is 24 December: 20 days keep what was written on the 4th or later.
  const LimitCase cases[] = {
      {"age", 20, std::nullopt, Days({4, 5, 6, 7, 8, 9, 10}), 3},
      {"count", std::nullopt, 6, Days({5, 6, 7, 8, 9, 10}), 4},
      {"both", 20, 8, Days({4, 5, 6, 7, 8, 9, 10}), 3},
      {"count below age", 20, 2, Days({9, 10}), 8},
      {"zero is no limit", 0, 0, Days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0},
      {"nothing old enough", 30, 10, Days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new area at the same path, since the purge before it has deleted messages.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    numbers_.clear();
    Fill();
    PurgeOptions options;
    options.keepDays = c.keepDays;
    options.maxMessages = c.maxMessages;
    // The dry run comes first on the full area: it must report the same number as the real purge
    // that follows, yet leave all ten messages.
    options.dryRun = true;
    const PurgeReport dry = PurgeArea(Spec(), options);
    ASSERT_TRUE(dry.status.Ok()) << dry.status.Text();
    EXPECT_EQ(dry.removed, c.removed);
    EXPECT_EQ(Subjects(), Days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "a dry run deletes nothing";
    options.dryRun = false;
    const PurgeReport report = PurgeArea(Spec(), options);
    ASSERT_TRUE(report.status.Ok()) << report.status.Text();
    EXPECT_EQ(report.messages, 10u);
    EXPECT_EQ(report.removed, c.removed);
    // With nothing removed, the index removed - 1 would wrap. With 3 removed, the last one is
    // numbers_[2], day 3.
    if (c.removed > 0) {
      EXPECT_EQ(report.firstRemoved, numbers_.front());
      EXPECT_EQ(report.lastRemoved, numbers_[c.removed - 1]);
    }
    EXPECT_EQ(Subjects(), c.left);
    // Where numbers are not places (JAM, *.MSG) every message keeps its own.
    if (std::string(GetParam()) != "S") {
      StatusOr<Area> area = Area::Open(Spec());
      ASSERT_TRUE(area.Ok());
      for (size_t i = c.removed; i < numbers_.size(); ++i) {
        StatusOr<Message> m = area->Read(numbers_[i]);
        ASSERT_TRUE(m.Ok());
        EXPECT_EQ(m->subject, "day " + std::to_string(i + 1));
      }
    }
  }
}

TEST_P(PurgeTest, WithoutLimitsNothingGoes) {
  Fill();
  // Neither the options nor the area sets a limit, so the report shows both limits in force as 0.
  const PurgeReport report = PurgeArea(Spec(), {});
  ASSERT_TRUE(report.status.Ok());
  EXPECT_EQ(report.keepDays, 0u);
  EXPECT_EQ(report.maxMessages, 0u);
  EXPECT_EQ(report.removed, 0u);
  EXPECT_EQ(Subjects().size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PurgeTest, ::testing::Values("J", "S", "F"),
                         [](const auto& param) { return std::string(param.param); });

// A suite of its own, so that these tests can be instantiated for Squish alone while sharing the
// fixture's helpers.
class SquishPurgeTest : public PurgeTest {};

TEST_P(SquishPurgeTest, TheAreasOwnLimitsApplyUnlessGiven) {
  // The second value is the age limit: 18 days before the 24th is the 6th, so days 1 to 5 go. The
  // second purge works on the five that remain.
  Fill(AreaLimits{0, 18});
  PurgeReport report = PurgeArea(Spec(), {});
  ASSERT_TRUE(report.status.Ok());
  EXPECT_EQ(report.keepDays, 18u);
  EXPECT_EQ(Subjects(), Days({6, 7, 8, 9, 10}));
  PurgeOptions given;
  given.keepDays = 0;  // no age limit this time
  given.maxMessages = 3;
  report = PurgeArea(Spec(), given);
  ASSERT_TRUE(report.status.Ok());
  EXPECT_EQ(Subjects(), Days({8, 9, 10}));
}

TEST_P(SquishPurgeTest, TheSkipCountKeepsTheFirstMessages) {
  Fill();
  // The base header's skip count (offset 12) protects the first two.
  std::string sqd = ReadFileBytes(dir_.Join("area.sqd"));
  // Sets the low byte of the count; the report's skipCount below confirms that the whole field
  // reads 2.
  sqd[12] = 2;
  WriteFileBytes(dir_.Join("area.sqd"), sqd);
  PurgeOptions options;
  options.maxMessages = 5;
  const PurgeReport report = PurgeArea(Spec(), options);
  ASSERT_TRUE(report.status.Ok());
  EXPECT_EQ(report.skipCount, 2u);
  // The protected messages count towards the limit: 10 - 5 = 5 must go, and these are taken from
  // day 3 on, so days 3 to 7.
  EXPECT_EQ(Subjects(), Days({1, 2, 8, 9, 10}));
}

// The purge deletes many messages as one change: a write of it that fails
// (or stores half its bytes) ends the purge with an error, and the change
// is taken back whole, so that every message is there as it was.
TEST_P(SquishPurgeTest, AWriteThatFailsTakesThePurgeBack) {
  Fill();
  const std::string path = dir_.Join("area");
  const std::string before = ReadFileBytes(path + ".sqd") + ReadFileBytes(path + ".sqi");
  PurgeOptions options;
  options.maxMessages = 3;
  int steps = 0;
  {
    // A run without faults counts the writes and truncations of one purge, so that the loop below
    // can fail each of them in turn.
    FaultPlatform counting;
    counting.SetClock(2026, 12, 24, 10, 30, 0);
    counting.kinds = kOpWrite | kOpTruncate;
    ScopedPlatform scoped(counting);
    const PurgeReport report = PurgeArea(Spec(), options);
    ASSERT_TRUE(report.status.Ok()) << report.status.Text();
    ASSERT_EQ(report.removed, 7u);
    steps = counting.count;
  }
  ASSERT_GT(steps, 7);
  for (const FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
    for (int n = 1; n <= steps; ++n) {
      SCOPED_TRACE("write " + std::to_string(n));
      // Puts back the area as it was before the counting run. The index holds ten entries of 12
      // bytes, so the last 120 bytes of before are the .sqi and the rest is the .sqd.
      WriteFileBytes(path + ".sqd", before.substr(0, before.size() - 10 * 12));
      WriteFileBytes(path + ".sqi", before.substr(before.size() - 10 * 12));
      FaultPlatform fault;
      fault.SetClock(2026, 12, 24, 10, 30, 0);
      fault.kinds = kOpWrite | kOpTruncate;
      fault.failAt = n;
      fault.action = action;
      PurgeReport report;
      {
        // The faulty platform is in force only for the purge; the checks after it read the files
        // outside this scope.
        ScopedPlatform scoped(fault);
        report = PurgeArea(Spec(), options);
      }
      ASSERT_TRUE(fault.fired);
      EXPECT_FALSE(report.status.Ok());
      EXPECT_EQ(report.removed, 0u);
      EXPECT_EQ(ReadFileBytes(path + ".sqd") + ReadFileBytes(path + ".sqi"), before);
      EXPECT_EQ(Subjects(), Days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
      // The format's own check takes the bare path, without the letter that PurgeArea needs.
      EXPECT_TRUE(FindAreaFormat('S')->check(path, false, {}).Clean());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Squish, SquishPurgeTest, ::testing::Values("S"),
                         [](const auto& param) { return std::string(param.param); });

TEST(JamPurge, AnAreaWithAMessageItCannotReadIsNotPurged) {
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  platform.SetClock(2026, 12, 24, 10, 30, 0);
  TempDir dir;
  const std::string spec = "J" + dir.Join("area");
  {
    StatusOr<Area> area = Area::Create(spec);
    ASSERT_TRUE(area.Ok());
    for (int i = 0; i < 4; ++i) {
      Message m;
      m.from = "A";
      m.to = "B";
      m.subject = "s" + std::to_string(i);
      // Far older than the 30 days kept, so every message would be due and only the damaged header
      // can stop the purge.
      m.written = DateTime{2026, 1, 1, 0, 0, 0};
      m.lines = {"t"};
      ASSERT_TRUE(area->Save(m).Ok());
    }
  }
  // The third header loses its signature.
  const std::string jdx = ReadFileBytes(dir.Join("area.jdx"));
  // Index records are 8 bytes with the header's offset at byte 4, low byte first, so the third
  // record's offset starts at byte 20. Two bytes are enough while the header file is this small;
  // 0x34 and 0x12 give 0x1234.
  const size_t at = static_cast<uint8_t>(jdx[2 * 8 + 4]) |
                    static_cast<size_t>(static_cast<uint8_t>(jdx[2 * 8 + 5])) << 8;
  std::string jhr = ReadFileBytes(dir.Join("area.jhr"));
  jhr[at] = 'X';
  WriteFileBytes(dir.Join("area.jhr"), jhr);
  // Taken after the damage, so the comparison at the end shows that the purge itself wrote nothing
  // to the headers or the index.
  const std::string before = jhr + ReadFileBytes(dir.Join("area.jdx"));
  PurgeOptions options;
  options.keepDays = 30;
  const PurgeReport report = PurgeArea(spec, options);
  EXPECT_FALSE(report.status.Ok());
  EXPECT_EQ(report.removed, 0u);
  EXPECT_EQ(ReadFileBytes(dir.Join("area.jhr")) + ReadFileBytes(dir.Join("area.jdx")), before);
}

}  // namespace
}  // namespace vantrel::testing
