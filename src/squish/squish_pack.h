// Packing a Squish area: the data file rewritten without free frames and
// with each message's frame cut to its message, every message keeping its
// place and unique id; the last-read file is left as it is.
#pragma once

#include <string>

#include "msgbase/area_pack.h"

namespace vantrel {

PackResult PackSquishArea(const std::string& path, bool dryRun, const ProgressSink& progress);
// The limits the area's base header keeps for its packer.
uint16_t SquishStoredLimits(const std::string& path, StoredLimits* limits);

}  // namespace vantrel
