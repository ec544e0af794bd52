/*
 * Copies text character by character, decoding each UTF-8 sequence to decide whether it passes
 * unchanged or becomes a dot.
 */
#include "area/shown.h"

namespace vantrel::area_tool {

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point;
// 0 when none starts there.
size_t Sequence(const std::string& s, size_t at, unsigned& codePoint) {
  const auto lead = static_cast<unsigned char>(s[at]);
  size_t length = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which take
  // one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (c & 0x3Fu);
  }
  // Overlong forms and surrogates are no characters.
  static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kLeast[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
      codePoint > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

bool IsControlCodePoint(unsigned codePoint) {
  return codePoint < 32 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

std::string Shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    unsigned codePoint = 0;
    const size_t length = Sequence(text, at, codePoint);
    if (length == 0 || IsControlCodePoint(codePoint)) {
      out += '.';
      // A malformed byte is skipped alone, so the next byte is tried as a lead and the loop always
      // advances. A well-formed control is skipped whole: C2 85 gives one dot.
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  return out;
}

}  // namespace vantrel::area_tool
