#include "area/cp437_input.h"

#include <cstdio>

#include "area/shown.h"
#include "support/cp437.h"

namespace vantrel::area_tool {

namespace {

// The length of the UTF-8 sequence that starts at `at`, 0 when none does
// (a stray or missing continuation byte, a lead byte UTF-8 never uses).
size_t SequenceLength(const std::string& s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The code point of one well-formed UTF-8 sequence.
unsigned CodePointValue(const std::string& sequence) {
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned value = static_cast<unsigned char>(sequence[0]) & kLeadMask[sequence.size()];
  for (size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  }
  return value;
}

// U+XXXX of one well-formed UTF-8 sequence.
std::string CodePoint(const std::string& sequence) {
  const unsigned value = CodePointValue(sequence);
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

std::string ByteText(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

// Code page 437 keeps the letter U+00EC in the byte that a message text
// also uses as its soft line end: stored, it would end the line there.
constexpr char kSoftLineEnd = static_cast<char>(0x8D);

}  // namespace

std::optional<std::string> ToCp437(const std::string& utf8, bool transliterate,
                                   std::string& problem) {
  if (auto whole = Utf8ToCp437(utf8); whole && whole->find(kSoftLineEnd) == std::string::npos) {
    return whole;
  }
  // Character by character, to name the one that does not go, or to
  // transliterate only those CP437 lacks.
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const size_t length = SequenceLength(utf8, at);
    if (length == 0) {
      problem = "byte " + ByteText(utf8[at]) + " is not UTF-8";
      return std::nullopt;
    }
    const std::string sequence = utf8.substr(at, length);
    std::optional<std::string> converted = Utf8ToCp437(sequence);
    if (!converted && transliterate) {
      converted = Utf8ToCp437Transliterated(sequence);
      // glibc gives '?' for a character it has no nearer form for.
      if (converted && *converted == "?") converted.reset();
    }
    if (!converted) {
      // A control character is named by its code point alone: shown, it
      // would act on the terminal.
      const std::string named = IsControlCodePoint(CodePointValue(sequence))
                                    ? CodePoint(sequence)
                                    : "'" + sequence + "' (" + CodePoint(sequence) + ")";
      problem = "the character " + named + " has no code page 437 form" +
                (transliterate ? "" : " (see --transliterate)");
      return std::nullopt;
    }
    if (converted->find(kSoftLineEnd) != std::string::npos) {
      if (!transliterate) {
        problem = "the character '" + sequence + "' (" + CodePoint(sequence) +
                  ") is the soft line end in code page 437 (see --transliterate)";
        return std::nullopt;
      }
      converted = "i";
    }
    out += *converted;
    at += length;
  }
  return out;
}

}  // namespace vantrel::area_tool
