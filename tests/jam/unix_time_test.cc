/*
 * Checks the conversions between calendar fields, Unix seconds, Julian day numbers and packed DOS
 * stamps. One table of field and second pairs is run in both directions, and day numbers are held
 * to std::chrono's calendar. The DOS tests pack fields first, then compare the direct conversion
 * with the one that goes through unpacked fields. Fields out of range are tested towards seconds
 * only.
 */
#include "jam/unix_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace vantrel {
namespace {

// Brace initialization rejects narrowing from int, hence the casts. They keep the low 16 bits of a
// value. A date given alone means midnight.
DateTimeRec Rec(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return DateTimeRec{static_cast<uint16_t>(year),   static_cast<uint16_t>(month),
                     static_cast<uint16_t>(day),    static_cast<uint16_t>(hour),
                     static_cast<uint16_t>(minute), static_cast<uint16_t>(second)};
}

struct TimeCase {
  DateTimeRec dt;
  uint32_t seconds;
};

// Both directions use this table, so each entry needs fields in their normal ranges. For example,
// 1980 starts 10 * 365 + 2 leap days = 3652 days after the epoch, and 3652 * 86400 = 315532800.
const TimeCase kTimeCases[] = {
    {Rec(1970, 1, 1), 0},
    {Rec(1970, 1, 1, 0, 0, 1), 1},
    {Rec(1980, 1, 1), 315532800},
    {Rec(1996, 3, 15, 18, 30, 0), 826914600},
    {Rec(1999, 12, 31, 23, 59, 59), 946684799},
    {Rec(2000, 2, 29, 23, 59, 58), 951868798},
    {Rec(2000, 3, 1), 951868800},
    {Rec(2038, 1, 19, 3, 14, 7), 2147483647},
    // JAM's stamps are unsigned: they go on to February 2106.
    {Rec(2038, 1, 19, 3, 14, 8), 2147483648u},
    {Rec(2040, 6, 15, 0, 0, 0), 2223331200u},
    {Rec(2079, 12, 31, 23, 59, 0), 3471292740u},
    {Rec(2106, 2, 7, 6, 28, 15), 4294967295u},
};

TEST(UnixTime, ConvertsFieldsToSeconds) {
  for (const TimeCase& c : kTimeCases) EXPECT_EQ(DateTimeToUnix(c.dt), c.seconds) << c.seconds;
}

TEST(UnixTime, ConvertsSecondsBackToTheSameFields) {
  for (const TimeCase& c : kTimeCases) {
    DateTimeRec dt;
    UnixToDateTime(c.seconds, dt);
    EXPECT_EQ(dt, c.dt) << c.seconds;
  }
}

TEST(JulianDays, KnownDayNumbers) {
  struct Case {
    DateTimeRec dt;
    int32_t day;
  };
  const Case cases[] = {
      {Rec(1970, 1, 1), 2440588},
      {Rec(2000, 1, 1), 2451545},
      {Rec(1996, 3, 15), 2450158},
      {Rec(1600, 3, 1), 2305508},
      {Rec(1900, 2, 28), 2415079},
      {Rec(1900, 3, 1), 2415080},  // 1900 is no leap year
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToJulianDay(c.dt), c.day) << c.day;
    uint16_t year = 0, month = 0, day = 0;
    JulianDayToDate(c.day, year, month, day);
    // JulianDayToDate gives no time, so Rec's midnight default has to match that of the cases.
    EXPECT_EQ(Rec(year, month, day), c.dt) << c.day;
  }
}

TEST(JulianDays, AgreeWithTheCivilCalendarForEveryDayOf1900To2107) {
  using namespace std::chrono;
  const sys_days first = year{1900} / January / 1;
  const sys_days last = year{2107} / December / 31;
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const DateTimeRec dt = Rec(static_cast<int>(ymd.year()),
                               static_cast<int>(static_cast<unsigned>(ymd.month())),
                               static_cast<int>(static_cast<unsigned>(ymd.day())));
    // chrono counts days from 1 January 1970, which is Julian day 2440588; adding that number
    // brings both counts to one origin.
    const int32_t want = static_cast<int32_t>(d.time_since_epoch().count()) + 2440588;
    // ASSERT ends the test at the first wrong day; an error in the formula could otherwise report
    // thousands of them.
    ASSERT_EQ(DateToJulianDay(dt), want) << static_cast<int>(ymd.year()) << "-"
                                         << static_cast<unsigned>(ymd.month()) << "-"
                                         << static_cast<unsigned>(ymd.day());
    uint16_t y = 0, m = 0, dd = 0;
    JulianDayToDate(want, y, m, dd);
    ASSERT_EQ(Rec(y, m, dd), dt) << want;
  }
}

// Month 15 is not carried into March 1997, which lies 365 days after 1 March 1996. Totals past 32
// bits wrap: month 0 stands 65533 months after March, (153 * 65533 + 2) / 5 = 2005310 days, and
// the 174085675200 seconds of that case less 40 * 2^32 leave 2286983360.
TEST(UnixTime, FieldsOutOfRangeCountOnFromMarchInSixteenBits) {
  // Date texts and DOS stamps can name a day 0, a month 0 or a month past
  // 12; the 16-bit month counts from March, so month 0 falls after 65535.
  const TimeCase cases[] = {
      {Rec(1996, 3, 0), 825552000},              // 29 February
      {Rec(1996, 15, 1), 857347200},             // 367 days after 1 March
      {Rec(1996, 0, 15, 12, 0, 0), 2286983360u},
      {Rec(1996, 65527, 1), 2261884160u},        // the month text "-9"
      {Rec(1980, 0, 0), 1780722560u},            // a DOS stamp of 0
      {Rec(2079, 99, 99), 3707164800u},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(DateTimeToUnix(c.dt), c.seconds) << c.seconds;
}

// The counter has 64 bits so that it can pass UINT32_MAX and end the loop; a 32-bit one would wrap
// to small values and go on.
TEST(UnixTime, RoundTripsSecondsAcrossTheWholeRange) {
  // A stride that is prime to 86400 visits every time of day over the range.
  for (int64_t t = 0; t <= UINT32_MAX; t += 999983) {
    DateTimeRec dt;
    UnixToDateTime(static_cast<uint32_t>(t), dt);
    ASSERT_EQ(DateTimeToUnix(dt), t);
    // The round trip alone could accept 24:00:00 for the next day's midnight, as both add up to
    // the same second. These bounds demand the normal form.
    ASSERT_LT(dt.hour, 24);
    ASSERT_LT(dt.minute, 60);
    ASSERT_LT(dt.second, 60);
  }
}

// A DOS stamp holds seconds in steps of two, so these cases use even seconds to come through
// packing unchanged.
TEST(DosTime, ConvertsThePackedDateAndTime) {
  struct Case {
    DateTimeRec dt;
    uint32_t seconds;
  };
  const Case cases[] = {
      {Rec(1996, 3, 15, 18, 30, 0), 826914600},
      {Rec(1980, 1, 1), 315532800},
      {Rec(2000, 2, 29, 23, 59, 58), 951868798},
      {Rec(2037, 12, 31, 23, 59, 58), 2145916798},
      {Rec(2040, 6, 15, 12, 0, 0), 2223374400u},
  };
  for (const Case& c : cases) {
    const DosDateTime packed = PackDosDateTime(c.dt);
    EXPECT_EQ(DosToUnix(packed), c.seconds) << c.seconds;
    EXPECT_EQ(DosToUnix(packed), DateTimeToUnix(UnpackDosDateTime(packed))) << c.seconds;
  }
}

// Second 1 is stored as 1 / 2 = 0 and read back as 0, so the result is that of 18:30:00.
TEST(DosTime, OddSecondsCountAsTheEvenSecondBelow) {
  EXPECT_EQ(DosToUnix(PackDosDateTime(Rec(1996, 3, 15, 18, 30, 1))), 826914600u);
}

}  // namespace
}  // namespace vantrel
