/*
 * Maps a type letter, in either case, to its path limit; others get 0.
 */
#include "msgbase/area_limits.h"

namespace vantrel {

size_t AreaPathLimit(char typeLetter) {
  switch (typeLetter) {
    case 'J':
    case 'j': return 124;
    case 'S':
    case 's': return 80;
    case 'F':
    case 'f': return 110;
    default: return 0;
  }
}

}  // namespace vantrel
