// Julian day numbers and Unix times (no time zone: local fields are counted
// as they stand). A Unix time here is JAM's stamp: unsigned seconds since
// 1970-01-01 00:00:00, up to 2106-02-07 06:28:15.
#pragma once

#include <cstdint>

#include "support/text_util.h"

namespace vantrel {

int32_t DateToJulianDay(const DateTimeRec& dt);
void JulianDayToDate(int32_t day, uint16_t& year, uint16_t& month, uint16_t& dayOfMonth);
// A date outside 1970-2106 is taken modulo 2^32 seconds.
uint32_t DateTimeToUnix(const DateTimeRec& dt);
void UnixToDateTime(uint32_t t, DateTimeRec& dt);
uint32_t DosToUnix(DosDateTime packed);

}  // namespace vantrel
