/*
 * Formats counters as decimal text, padded with blanks to the column width; 2047 bytes give 1.
 */
#include "run/display_text.h"

#include "support/text_util.h"

namespace vantrel::run {

std::string CountText(uint32_t value, int16_t width) {
  return PadRight(LongToStr(static_cast<int32_t>(value)), ' ', width);
}

std::string KiloBytesText(int32_t bytes, int16_t width) {
  return PadRight(LongToStr(bytes / 1024), ' ', width);
}

}  // namespace vantrel::run
