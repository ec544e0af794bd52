// The status codes of the Squish message base that are its own or that it
// gives a meaning of its own, and the limits of the format; every other
// nonzero status is the DOS code of the file step that failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Status when the area lock cannot be taken.
inline constexpr uint16_t kSquishLockFailed = 5;
// The index file cannot be opened.
inline constexpr uint16_t kSquishNoIndex = 100;
// The area path does not fit the 80-character base path.
inline constexpr uint16_t kSquishPathTooLong = 206;
// Memory runs out.
inline constexpr uint16_t kSquishNoMemory = 999;
// The stored base header length is not one this class can use.
inline constexpr uint16_t kSquishBadHeader = 1001;
// Counts, offsets or links read from the area do not hold together; nothing
// is written into such an area.
inline constexpr uint16_t kSquishDamaged = 1002;
// The next unique id would not fit a message number.
inline constexpr uint16_t kSquishIdsExhausted = 1003;
// A message was stored, but trimming the area to its maximum message count
// failed afterwards (LastStatus holds the code of that step); the area holds
// more messages than its maximum until a later save trims it.
inline constexpr uint16_t kSquishStoredUntrimmed = 1004;
// A repair would have left fewer readable messages than the area holds;
// nothing was changed.
inline constexpr uint16_t kSquishRepairRefused = 1005;
// CreateArea where the data file exists already.
inline constexpr uint16_t kSquishAreaExists = 80;
// CreateArea while this object has the data file open.
inline constexpr uint16_t kSquishAreaOpen = 176;

// Characters the text of one message holds, its closing NUL included.
inline constexpr uint32_t kSquishTextLimit = 34000;
inline constexpr size_t kSquishBasePathLimit = 80;

}  // namespace vantrel
