// What an Area and its iterators share: the open MessageBase, the area's
// spec, and a counter of the operations that may have moved the
// area's current message, so that an iteration knows when to find its place
// again. Private to the value-type area API.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_open.h"

namespace vantrel {

struct AreaState {
  AreaState() = default;
  AreaState(const AreaState&) = delete;
  AreaState& operator=(const AreaState&) = delete;
  // The last holder of the area closes it.
  ~AreaState() {
    if (base) CloseMessageArea(base);
  }

  MessageArea base;
  std::string spec;
  uint64_t generation = 0;
};

struct IterationState {
  // The first message an iteration of the range passed over.
  Status first;
};

// An Area over `base`, already open, named `spec`. For areas that are not
// opened by their spec (a test's instrumented MessageBase).
Area AdoptOpenArea(std::unique_ptr<MessageBase> base, std::string spec);

// Puts the area on message `number` and reads its header; false when the
// area holds no such message (never saved, or deleted).
bool LocateMessage(MessageBase& base, int32_t number);

// The message the area's current header and text hold. With withText, the
// text is read from its start: control lines and text lines.
Message TakeMessage(MessageBase& base, bool withText);

// The failure of message `number` among `faults`, Ok when none concerns
// it. A fault without a number concerns the message being read.
Status FaultStatus(const std::vector<ReadFault>& faults, int32_t number);

}  // namespace vantrel
