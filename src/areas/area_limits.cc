#include "areas/area_limits.h"

#include "areas/area_formats.h"

namespace vantrel {

size_t AreaPathLimit(char typeLetter) {
  const AreaFormat* format = FindAreaFormat(typeLetter);
  return format == nullptr ? 0 : format->pathLimit;
}

}  // namespace vantrel
