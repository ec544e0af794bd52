// Checking a Squish area whole: both frame chains walked (links, frame ids,
// lengths, no loops, no overlaps), the index against the message chain, and
// the base header's counters. A repair, under the area lock, rewrites the
// index and the counters from the message chain.
#pragma once

#include <string>

#include "msgbase/area_check.h"

namespace vantrel {

AreaCheck CheckSquishArea(const std::string& areaPath, bool repair);

}  // namespace vantrel
