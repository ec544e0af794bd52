// Checking a *.MSG area directory whole: message files shorter than their
// header, names the area cannot number, and temporary files that a writer
// killed in the middle of a save left behind.
#pragma once

#include <string>

#include "msgbase/area_check.h"
#include "msgbase/area_pack.h"

namespace vantrel {

// A temporary file younger than this may belong to a save in progress.
inline constexpr int64_t kFidoStaleTempSeconds = 60;

// Checks the area directory dirPath. With `repair`, deletes the temporary
// files older than a minute, and nothing else. `progress` hears of the
// directory entries looked at.
AreaCheck CheckFidoArea(const std::string& dirPath, bool repair, const ProgressSink& progress = {});

// True for the names the area gives its temporary files: eight
// hexadecimal digits without an extension.
bool IsFidoTempName(const std::string& name);

}  // namespace vantrel
