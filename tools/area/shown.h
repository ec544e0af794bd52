// Text from an area (names, subjects, control lines, file names) made safe
// for a terminal: no control character reaches it raw.
#pragma once

#include <string>

namespace vantrel::area_tool {

// `text` with each control character shown as '.': the bytes below 32 and
// 127, the C1 controls U+0080 to U+009F, and any byte that is not part of
// well-formed UTF-8 (a terminal may take a lone 0x9B for a control).
std::string Shown(const std::string& text);

// True when `codePoint` is a control character (C0, DEL or C1).
bool IsControlCodePoint(unsigned codePoint);

}  // namespace vantrel::area_tool
