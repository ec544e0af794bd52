#include "support/civil_days.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace vantrel {
namespace {

struct DayCase {
  CivilDate date;
  int64_t days;
};

// Leap years and the years that are none, the 32-bit and unsigned 32-bit
// ends of a Unix time, and the years the callers count in: 1980 to 2079
// for the message dates, 1980 to 2107 for DOS stamps, 1970 to 2106 for
// JAM's.
const DayCase kDays[] = {
    {{1, 1, 1}, -719162},
    {{1600, 2, 29}, -135081},
    {{1600, 3, 1}, -135080},
    {{1899, 12, 31}, -25568},
    {{1900, 2, 28}, -25509},
    {{1900, 3, 1}, -25508},  // 1900 is no leap year
    {{1969, 12, 31}, -1},
    {{1970, 1, 1}, 0},
    {{1970, 1, 2}, 1},
    {{1972, 2, 29}, 789},
    {{1972, 3, 1}, 790},
    {{1980, 1, 1}, 3652},
    {{1999, 12, 31}, 10956},
    {{2000, 2, 29}, 11016},  // 2000 is one
    {{2000, 3, 1}, 11017},
    {{2038, 1, 19}, 24855},
    {{2038, 1, 20}, 24856},
    {{2079, 12, 31}, 40176},
    {{2096, 2, 29}, 46080},
    {{2099, 12, 31}, 47481},
    {{2100, 2, 28}, 47540},
    {{2100, 3, 1}, 47541},  // 2100 is none
    {{2106, 2, 7}, 49710},
    {{2107, 12, 31}, 50402},
    {{2400, 2, 29}, 157113},
    {{9999, 12, 31}, 2932896},
};

TEST(DayNumbers, KnownDatesGiveTheirDayNumberAndBack) {
  for (const DayCase& c : kDays) {
    EXPECT_EQ(DaysFromCivil(c.date.year, c.date.month, c.date.day), c.days) << c.days;
    EXPECT_EQ(CivilFromDays(c.days), c.date) << c.days;
  }
}

TEST(DayNumbers, AgreeWithTheCivilCalendarForEveryDayOf1600To2400) {
  using namespace std::chrono;
  const sys_days first = year{1600} / January / 1;
  const sys_days last = year{2400} / December / 31;
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const CivilDate date{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                         static_cast<unsigned>(ymd.day())};
    const int64_t want = d.time_since_epoch().count();
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), want)
        << date.year << "-" << date.month << "-" << date.day;
    ASSERT_EQ(CivilFromDays(want), date) << want;
  }
}

TEST(DayNumbers, FieldsPastTheirRangeCountOn) {
  struct Case {
    CivilDate given;
    int64_t want;  // the day number
  };
  const int64_t march2000 = DaysFromCivil(2000, 3, 1);
  const Case cases[] = {
      {{2026, 4, 31}, DaysFromCivil(2026, 5, 1)},
      {{2026, 3, 0}, DaysFromCivil(2026, 2, 28)},
      {{2024, 3, 0}, DaysFromCivil(2024, 2, 29)},
      {{2023, 13, 1}, DaysFromCivil(2024, 1, 1)},
      {{2023, 14, 29}, DaysFromCivil(2024, 2, 29)},
      {{2024, 0, 31}, DaysFromCivil(2023, 12, 31)},
      // Past February of the next year the months go on at 153 days in
      // five: the day a JAM stamp gives a month field that ran over.
      {{2000, 15, 1}, march2000 + 367},
      {{2000, 65536, 1}, march2000 + (153 * 65533 + 2) / 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.given.year, c.given.month, c.given.day), c.want)
        << c.given.year << "-" << c.given.month << "-" << c.given.day;
  }
}

}  // namespace
}  // namespace vantrel
