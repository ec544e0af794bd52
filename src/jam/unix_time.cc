// Calendar dates, Julian day numbers and Unix times. No time zone applies:
// the local date and time fields are counted as they stand.
#include "jam/unix_time.h"

#include "support/civil_days.h"

namespace vantrel {

namespace {

constexpr int32_t kUnixEpochDay = 2440588;  // 1970-01-01
constexpr int32_t kSecondsPerDay = 86400;

// The date's day number counted from 1970-01-01. The month is a 16-bit
// field counted from March: month 0 falls after 65535, and months past 12
// step on from March of the year.
int64_t DaysOf(const DateTimeRec& dt) {
  const int64_t month = dt.month == 0 ? int64_t{65536} : int64_t{dt.month};
  return DaysFromCivil(dt.year, month, dt.day);
}

}  // namespace

int32_t DateToJulianDay(const DateTimeRec& dt) {
  return static_cast<int32_t>(DaysOf(dt) + kUnixEpochDay);
}

void JulianDayToDate(int32_t day, uint16_t& year, uint16_t& month, uint16_t& dayOfMonth) {
  const CivilDate date = CivilFromDays(int64_t{day} - kUnixEpochDay);
  year = static_cast<uint16_t>(date.year);
  month = static_cast<uint16_t>(date.month);
  dayOfMonth = static_cast<uint16_t>(date.day);
}

uint32_t DateTimeToUnix(const DateTimeRec& dt) {
  const int64_t t = DaysOf(dt) * kSecondsPerDay + int64_t{dt.hour} * 3600 +
                    int64_t{dt.minute} * 60 + dt.second;
  // Kept to 32 bits as the stored dates are.
  return static_cast<uint32_t>(static_cast<uint64_t>(t));
}

void UnixToDateTime(uint32_t t, DateTimeRec& dt) {
  const int64_t days = t / kSecondsPerDay;
  const int64_t s = t % kSecondsPerDay;
  JulianDayToDate(static_cast<int32_t>(days + kUnixEpochDay), dt.year, dt.month, dt.day);
  dt.hour = static_cast<uint16_t>(s / 3600);
  dt.minute = static_cast<uint16_t>((s % 3600) / 60);
  dt.second = static_cast<uint16_t>((s % 3600) % 60);
}

uint32_t DosToUnix(DosDateTime packed) { return DateTimeToUnix(UnpackDosDateTime(packed)); }

}  // namespace vantrel
