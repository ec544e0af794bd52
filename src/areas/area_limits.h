// The longest area path (the text after the type letter of an area
// spec) that the class of each type letter holds. A longer path is
// refused, never cut: a shortened path names another area.
#pragma once

#include <cstddef>

#include "export.h"

namespace vantrel {

// J (JAM): 124 characters, the base path that leaves room for an extension.
// S (Squish): 80, the base path it keeps (a relative path counts after the
// class has put the current directory in front).
// F (*.MSG): 110, the area directory before its closing backslash.
// The letter in either case; 0 for a letter that selects no format. The
// numbers come from the format registry.
VANTREL_EXPORT size_t AreaPathLimit(char typeLetter);

}  // namespace vantrel
