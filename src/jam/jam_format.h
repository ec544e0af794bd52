// The JAM format's entry in the format registry.
#pragma once

#include "msgbase/area_format.h"

namespace vantrel {

extern const AreaFormat kJamFormat;

}  // namespace vantrel
