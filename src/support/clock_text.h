// The current date and time in the forms the program stores and shows.
#pragma once

#include <string>

#include "support/text_util.h"

namespace vantrel {

// The current system date and time packed as a DosDateTime (hundredths
// dropped, seconds halved).
DosDateTime PackedNow();
// Today's date in words: "Saturday December 21, 1996".
std::string LongDateText();

}  // namespace vantrel
