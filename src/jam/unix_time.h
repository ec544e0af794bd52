// Julian day numbers and Unix times (no time zone: local fields are counted
// as they stand).
#pragma once

#include <cstdint>

#include "support/text_util.h"

namespace vantrel {

int32_t DateToJulianDay(const DateTimeRec& dt);
void JulianDayToDate(int32_t day, uint16_t& year, uint16_t& month, uint16_t& dayOfMonth);
int32_t DateTimeToUnix(const DateTimeRec& dt);
void UnixToDateTime(int32_t t, DateTimeRec& dt);
int32_t DosToUnix(DosDateTime packed);

}  // namespace vantrel
