// The current date and time from the platform's clock, packed for the
// message bases and in words for the report date file.
#include "support/clock_text.h"

#include <array>
#include <cstddef>

#include "support/platform.h"

namespace vantrel {

namespace {

constexpr std::array<const char*, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

DosDateTime PackedNow() {
  const ClockReading now = CurrentPlatform().Now();
  DateTimeRec dt;
  dt.year = now.year;
  dt.month = now.month;
  dt.day = now.day;
  dt.hour = now.hour;
  dt.minute = now.minute;
  dt.second = now.second;
  return PackDosDateTime(dt);
}

std::string LongDateText() {
  const ClockReading now = CurrentPlatform().Now();
  // A clock that reports a day or month outside the tables gives an empty
  // name rather than a read beyond them.
  const std::size_t dayIndex = now.dayOfWeek;
  const std::size_t monthIndex = now.month;
  const std::string dayName = dayIndex < kDayNames.size() ? kDayNames[dayIndex] : "";
  const std::string monthName =
      monthIndex >= 1 && monthIndex <= kMonthNames.size() ? kMonthNames[monthIndex - 1] : "";
  return dayName + " " + monthName + " " + LongToStr(now.day) + ", " + LongToStr(now.year);
}

}  // namespace vantrel
