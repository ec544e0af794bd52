// The status codes of the JAM message base that are its own or that it
// gives a meaning of its own; every other nonzero status is the DOS code of
// the file step that failed.
#pragma once

#include <cstdint>

namespace vantrel {

// Status when the area lock cannot be taken.
inline constexpr uint16_t kJamLockFailed = 5;
// Status when memory runs out.
inline constexpr uint16_t kJamNoMemory = 500;
// Status when the header file is not that of a JAM area: shorter than the
// header info or without its signature (DOS "invalid format").
inline constexpr uint16_t kJamNotAnArea = 11;
// Status when the place the index points at holds no header of the message
// to be changed (DOS "invalid data"): nothing is written there.
inline constexpr uint16_t kJamBadHeader = 13;
// Status of a save whose message number would pass 2,147,483,647.
inline constexpr uint16_t kJamNumbersExhausted = 501;
// Status of a save whose subfields do not fit the 4,000 bytes of a header.
inline constexpr uint16_t kJamHeaderFull = 502;
// Status of a save that would carry a file of the area past what 32-bit
// offsets reach.
inline constexpr uint16_t kJamFileLimit = 503;

}  // namespace vantrel
