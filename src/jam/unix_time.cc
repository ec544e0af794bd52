// Calendar dates, Julian day numbers and Unix times. No time zone applies:
// the local date and time fields are counted as they stand.
#include "jam/unix_time.h"

namespace vantrel {

namespace {

constexpr int32_t kUnixEpochDay = 2440588;  // 1970-01-01
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kJulianBase = 1721119;

}  // namespace

int32_t DateToJulianDay(const DateTimeRec& dt) {
  uint16_t y = dt.year;
  uint16_t m = dt.month;
  if (m == 1 || m == 2) {
    y = static_cast<uint16_t>(y - 1);
    m = static_cast<uint16_t>(m + 12);
  }
  m = static_cast<uint16_t>(m - 3);  // March is 0, February 11
  const uint32_t c = y / 100u;
  const uint32_t r = y % 100u;
  const uint32_t day = dt.day + (153u * m + 2u) / 5u + static_cast<uint32_t>(kJulianBase) +
                       ((r * 1461u) >> 2) + ((c * 146097u) >> 2);
  return static_cast<int32_t>(day);
}

void JulianDayToDate(int32_t day, uint16_t& year, uint16_t& month, uint16_t& dayOfMonth) {
  const int64_t j = 4 * (static_cast<int64_t>(day) - kJulianBase) - 1;
  const int64_t c = j / 146097;
  const int64_t k = (j % 146097) | 3;
  int64_t r = k / 1461;
  const int64_t e = ((k % 1461) + 4) / 4;
  int64_t m = (5 * e - 3) / 153;
  dayOfMonth = static_cast<uint16_t>(((5 * e - 3) % 153 + 5) / 5);
  if (m >= 10) {
    r += 1;
    m -= 12;
  }
  month = static_cast<uint16_t>(m + 3);
  year = static_cast<uint16_t>(100 * c + r);
}

uint32_t DateTimeToUnix(const DateTimeRec& dt) {
  const int64_t t = (static_cast<int64_t>(DateToJulianDay(dt)) - kUnixEpochDay) * kSecondsPerDay +
                    int64_t{dt.hour} * 3600 + int64_t{dt.minute} * 60 + dt.second;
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
