// Checking a JAM area whole: the counters against the index, every index
// record against the header it points at, and each header against the text
// file. A repair mends what can be told from what is intact.
#pragma once

#include <string>

#include "msgbase/area_check.h"
#include "msgbase/area_pack.h"

namespace vantrel {

// Reads the area with base path `areaPath` (no extension) and reports what
// is inconsistent. With `repair`, everything is read under the area lock,
// deletes that were cut short are finished (their index records cleared)
// and activeCount is set from the messages the area holds. `progress` hears
// of the index records checked.
AreaCheck CheckJamArea(const std::string& areaPath, bool repair, const ProgressSink& progress = {});

}  // namespace vantrel
