// Packing a JAM area: the header and text files rewritten without deleted
// messages, every message keeping its number, and the last-read file left
// as it is.
#pragma once

#include <string>

#include "msgbase/area_pack.h"

namespace vantrel {

PackResult PackJamArea(const std::string& path, bool dryRun, const ProgressSink& progress);

}  // namespace vantrel
