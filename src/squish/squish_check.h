// Checking a Squish area whole, by what readers and writers rely on: the
// index in ascending message-id order, each entry at a message frame that
// holds its message, both frame chains without loops, inside the file and
// without overlaps, every message frame in the index, and the base
// header's counters. The message chain may run in another order than the
// index (several writers at once link and index their frames in different
// orders). A repair, under the area lock, rebuilds the index from the
// message frames in ascending id order, relinks what is broken and sets the
// counters, ends a delete cut short and keeps one copy of the messages a
// pack stopped halfway left twice (the check names that state first); it
// refuses (kSquishRepairRefused, nothing changed) when a message a reader
// reads now would be lost.
#pragma once

#include <string>

#include "msgbase/area_check.h"
#include "msgbase/area_pack.h"

namespace vantrel {

// `progress` hears how far the walk of the message chain, then that of the
// index, got.
AreaCheck CheckSquishArea(const std::string& areaPath, bool repair,
                          const ProgressSink& progress = {});

}  // namespace vantrel
