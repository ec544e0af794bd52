/*
 * Checks how a clock reading becomes a packed DOS date and time and how it is put into words. The
 * functions take no time as an argument: they ask the platform in force, so each test installs a
 * fake one, sets its clock and only then calls them. The packed tests go through PackedNow and
 * read the value back by unpacking, by bit fields or as text, while the long date tests compare
 * the finished line.
 */
#include "support/clock_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform.h"
#include "testkit/fake_platform.h"

namespace vantrel {
namespace {

using vantrel::testing::FakePlatform;

TEST(PackedClock, PacksTheCurrentDateAndTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    DateTimeRec want;
  };
  // Seconds are packed in units of two, so 59 is kept as 29 and comes back as 58, and 3 comes back
  // as 2.
  const Case cases[] = {
      {1996, 12, 21, 18, 30, 0, {1996, 12, 21, 18, 30, 0}},
      {1996, 12, 21, 23, 59, 59, {1996, 12, 21, 23, 59, 58}},  // odd second halved down
      {1980, 1, 1, 0, 0, 0, {1980, 1, 1, 0, 0, 0}},
      {2026, 2, 28, 7, 5, 3, {2026, 2, 28, 7, 5, 2}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    ScopedPlatform scoped(fake);
    fake.SetClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    fake.clock.hundredths = 99;  // dropped
    const DosDateTime packed = PackedNow();
    EXPECT_EQ(UnpackDosDateTime(packed), c.want) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(PackedClock, LastSecondOfTheDayHasSecondsField29) {
  FakePlatform fake;
  ScopedPlatform scoped(fake);
  fake.SetClock(1996, 12, 21, 23, 59, 59);
  const DosDateTime packed = PackedNow();
  // From the low end the time takes five bits for seconds, six for minutes and five for hours, so
  // 23:59:59 packs to 0xBF7D.
  EXPECT_EQ(packed & 0x1F, 29u);
  EXPECT_EQ((packed >> 5) & 0x3F, 59u);
  EXPECT_EQ((packed >> 11) & 0x1F, 23u);
  EXPECT_EQ(TimeText(packed), "23:59:58");
  EXPECT_EQ(DateText(packed), "12-21-96");
}

TEST(LongDate, DayAndMonthInWords) {
  struct Case {
    int year, month, day;
    std::string want;
  };
  // The cases cover each month name and each day name at least once, and show that the day is not
  // padded.
  const Case cases[] = {
      {1996, 12, 21, "Saturday December 21, 1996"},
      {2026, 1, 1, "Thursday January 1, 2026"},
      {2000, 2, 29, "Tuesday February 29, 2000"},
      {2024, 3, 3, "Sunday March 3, 2024"},
      {2024, 4, 8, "Monday April 8, 2024"},
      {2024, 5, 14, "Tuesday May 14, 2024"},
      {2024, 6, 19, "Wednesday June 19, 2024"},
      {2024, 7, 4, "Thursday July 4, 2024"},
      {2024, 8, 9, "Friday August 9, 2024"},
      {2024, 9, 30, "Monday September 30, 2024"},
      {2024, 10, 31, "Thursday October 31, 2024"},
      {2024, 11, 2, "Saturday November 2, 2024"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    ScopedPlatform scoped(fake);
    fake.SetClock(c.year, c.month, c.day, 12, 0, 0);
    EXPECT_EQ(LongDateText(), c.want);
  }
}

TEST(LongDate, FollowsTheClockAcrossMidnight) {
  FakePlatform fake;
  ScopedPlatform scoped(fake);
  fake.SetClock(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(LongDateText(), "Friday December 31, 1999");
  fake.AdvanceSeconds(1);
  EXPECT_EQ(LongDateText(), "Saturday January 1, 2000");
}

TEST(LongDate, DayOfWeekComesFromTheClockReading) {
  // The name is taken from the reading's own day of the week, not worked
  // out again from the date.
  FakePlatform fake;
  ScopedPlatform scoped(fake);
  fake.SetClock(1996, 12, 21, 12, 0, 0);
  // This has to follow SetClock, which fills in the matching day itself. Days count from Sunday as
  // 0, so 3 gives Wednesday although the date was a Saturday.
  fake.clock.dayOfWeek = 3;
  EXPECT_EQ(LongDateText(), "Wednesday December 21, 1996");
}

}  // namespace
}  // namespace vantrel
