// What an Area and its iterators share: the open MessageBase, the area's
// spec, and a counter of the operations that may have moved the
// area's current message, so that an iteration knows when to find its place
// again. Private to the value-type area API.
#pragma once

#include <cstdint>
#include <string>

#include "areas/area.h"
#include "areas/area_open.h"

namespace vantrel {

struct AreaState {
  MessageArea base;
  std::string spec;
  uint64_t generation = 0;
};

// Puts the area on message `number` and reads its header; false when the
// area holds no such message (never saved, or deleted).
bool LocateMessage(MessageBase& base, int32_t number);

// The message the area's current header and text hold. With withText, the
// text is read from its start: control lines and text lines.
Message TakeMessage(MessageBase& base, bool withText);

}  // namespace vantrel
