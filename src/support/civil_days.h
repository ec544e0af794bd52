// Day numbers: days since 1970-01-01 on the Gregorian calendar (carried on
// before 1582 as it stands), from a date and back. No clock and no time
// zone: the date fields are counted as they stand.
#pragma once

#include <cstdint>

namespace vantrel {

struct CivilDate {
  int64_t year = 0;
  int64_t month = 0;  // 1 to 12
  int64_t day = 0;    // 1 to 31
  bool operator==(const CivilDate&) const = default;
};

namespace civil_detail {

// From 0000-03-01, where the count starts, to 1970-01-01.
inline constexpr int64_t kDaysTo1970 = 719468;
inline constexpr int64_t kDaysPer400Years = 146097;

}  // namespace civil_detail

// The day number of a date: 0 for 1970-01-01, negative before it. A day past
// the end of its month runs on into the next (31 April is 1 May, day 0 the
// last of the month before); month 13 and 14 are January and February of the
// next year, month 0 December of the year before, and a later month keeps the
// calendar's step of 153 days in five months on from March. Any year of 32
// bits keeps the arithmetic well inside 64.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  using namespace civil_detail;
  // Years are counted from 1 March, so that the leap day ends one.
  if (month <= 2) --year;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;  // 0 to 399
  const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * kDaysPer400Years + dayOfEra - kDaysTo1970;
}

// The date of a day number; CivilFromDays(DaysFromCivil(y, m, d)) is the date
// itself for every calendar date.
constexpr CivilDate CivilFromDays(int64_t days) {
  using namespace civil_detail;
  const int64_t z = days + kDaysTo1970;
  const int64_t era = (z >= 0 ? z : z - (kDaysPer400Years - 1)) / kDaysPer400Years;
  const int64_t dayOfEra = z - era * kDaysPer400Years;  // 0 to 146096
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (kDaysPer400Years - 1)) / 365;
  const int64_t dayOfYear = dayOfEra - (yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // March is 0
  CivilDate date;
  date.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  date.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  date.year = era * 400 + yearOfEra + (date.month <= 2 ? 1 : 0);
  return date;
}

}  // namespace vantrel
