// Pure text routines over CP437 byte strings. Every text the program keeps is
// a length-prefixed string of at most 255 characters, so routines that can
// grow a text cut their result there.
#include "support/text_util.h"

#include <array>
#include <cstddef>
#include <utility>

namespace vantrel {

namespace {

// Converts between the program's texts and numbers, packed dates and fixed character fields,
// working byte by byte without locale or shared state. The small routines build on each other:
// date texts unpack the DOS value, turn each part into decimal and pad it with zeros, and number
// parsing first trims blanks. Input that does not fit yields a plain value such as 0, an empty
// text or question marks, not an error. The limit below counts bytes, which equals characters
// because CP437 uses one byte for each.
constexpr std::size_t kMaxText = 255;

std::string CutToMax(std::string s) {
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

// Only the 26 ASCII letters count, so accented CP437 letters pass through the case routines
// unchanged.
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A field of dt in decimal, right-justified with zeros to width digits.
std::string ZeroPadded(uint16_t value, int16_t width) {
  // PadLeft keeps the leftmost digits of a number that is too wide, so 2025 at width 2 would give
  // "20"; DateText therefore takes the year modulo 100 first.
  return PadLeft(LongToStr(value), '0', width);
}

// Writes text over out from pos on, never past the end of out.
void Overwrite(std::string& out, std::size_t pos, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && pos + i < out.size(); ++i) out[pos + i] = text[i];
}

}  // namespace

// Splits the words into bit fields without checking them, so a zero value gives month 0 and day 0
// of 1980. For example, 0x5A216DAF has date word 0x5A21, which is 2025-01-01, and time word
// 0x6DAF, which is 13:45:30.
DateTimeRec UnpackDosDateTime(DosDateTime value) {
  DateTimeRec dt;
  const uint16_t date = static_cast<uint16_t>(value >> 16);
  const uint16_t time = static_cast<uint16_t>(value & 0xFFFF);
  dt.year = static_cast<uint16_t>(1980 + (date >> 9));
  dt.month = static_cast<uint16_t>((date >> 5) & 0x0F);
  dt.day = static_cast<uint16_t>(date & 0x1F);
  dt.hour = static_cast<uint16_t>(time >> 11);
  dt.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
  dt.second = static_cast<uint16_t>((time & 0x1F) * 2);
  return dt;
}

// Seconds are stored halved, so an odd second is lost: 59 is stored as 29 and unpacks as 58.
DosDateTime PackDosDateTime(const DateTimeRec& dt) {
  // Seven bits hold the years 1980 to 2107; the masks keep an oversized field from spilling into
  // its neighbour.
  const uint32_t date = ((static_cast<uint32_t>(dt.year - 1980) & 0x7F) << 9) |
                        ((dt.month & 0x0Fu) << 5) | (dt.day & 0x1Fu);
  const uint32_t time =
      ((dt.hour & 0x1Fu) << 11) | ((dt.minute & 0x3Fu) << 5) | ((dt.second / 2u) & 0x1Fu);
  return (date << 16) | time;
}

char LoCaseChar(char c) { return IsUpperLetter(c) ? static_cast<char>(c + 32) : c; }

std::string UpperCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (IsLowerLetter(c)) c = static_cast<char>(c - 32);
  }
  return out;
}

std::string LowerCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = LoCaseChar(c);
  return out;
}

// Each non-letter starts a new word, including digits, apostrophes and accented letters: "o'BRIEN"
// becomes "O'Brien" and "3rd" becomes "3Rd".
std::string ProperCase(const std::string& s) {
  std::string out = s;
  bool wordStart = true;
  for (char& c : out) {
    const bool upper = IsUpperLetter(c);
    if (!upper && !IsLowerLetter(c)) {
      wordStart = true;
    } else if (wordStart) {
      if (!upper) c = static_cast<char>(c - 32);
      wordStart = false;
    } else if (upper) {
      c = static_cast<char>(c + 32);
    }
  }
  return out;
}

std::string TrimLeftChar(const std::string& s, char c) {
  std::size_t first = 0;
  while (first < s.size() && s[first] == c) ++first;
  return s.substr(first);
}

std::string TrimRightChar(const std::string& s, char c) {
  std::size_t len = s.size();
  while (len > 0 && s[len - 1] == c) --len;
  return s.substr(0, len);
}

std::string TrimChar(const std::string& s, char c) { return TrimRightChar(TrimLeftChar(s, c), c); }

// The result has exactly width characters, up to the text limit, so a longer text loses its right
// end: "12345" at width 3 gives "123".
std::string PadLeft(const std::string& s, char fill, int16_t width) {
  if (width <= 0) return std::string();
  const std::size_t w = static_cast<std::size_t>(width);
  if (s.size() >= w) return CutToMax(s.substr(0, w));
  return CutToMax(std::string(w - s.size(), fill) + s);
}

// Cuts or fills to the exact width, so "ab" with dots at width 5 gives "ab...". The width is
// limited before filling, so no later cut is needed.
std::string PadRight(const std::string& s, char fill, int16_t width) {
  if (width <= 0) return std::string();
  std::size_t w = static_cast<std::size_t>(width);
  if (w > kMaxText) w = kMaxText;
  std::string out = s.substr(0, w);
  out.resize(w, fill);
  return out;
}

// An empty path stays empty; adding a backslash would turn it into the root directory.
void AddBackslash(std::string& path) {
  // A path already at full length has no room for the backslash and stays
  // as it is, as an assignment into a 255-character string would leave it.
  if (!path.empty() && path.back() != '\\' && path.size() < kMaxText) path.push_back('\\');
}

// Positions count from 1, which leaves 0 free to mean that c does not occur. The result also
// serves as the zero-based index just after c.
uint16_t LastPos(char c, const std::string& s) {
  const std::size_t p = s.rfind(c);
  return p == std::string::npos ? 0 : static_cast<uint16_t>(p + 1);
}

// Words count from 1, and a word that does not exist gives an empty text.
std::string ExtractWord(const std::string& s, uint16_t n) {
  std::size_t i = 0;
  uint16_t count = 0;
  while (i < s.size()) {
    while (i < s.size() && IsWordSeparator(s[i])) ++i;
    // Without this stop, trailing separators would count as one more word, and word 2 of "a;"
    // would come out as ";".
    if (i >= s.size()) break;
    ++count;
    const std::size_t start = i;
    while (i < s.size() && !IsWordSeparator(s[i])) ++i;
    if (count == n) {
      std::string word = s.substr(start, i - start);
      // A semicolon directly before a word is given back as part of it: word 2 of "copy ;note" is
      // ";note", but in "copy ; note" it is "note".
      if (start > 0 && s[start - 1] == ';') word.insert(word.begin(), ';');
      return CutToMax(word);
    }
  }
  return std::string();
}

std::string LongToStr(int32_t value) { return std::to_string(value); }

// Accepts blanks around the number, a sign, and then $ for hexadecimal: "-$10" gives -16.
// Malformed or out-of-range text gives 0, which the caller cannot tell from a real zero.
int32_t StrToLong(const std::string& s) {
  const std::string t = TrimChar(s, ' ');
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= t.size()) return 0;
  // The magnitude may reach 2^31 for the most negative value.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return 0;
    }
    value = value * base + digit;
    // Checking after each digit keeps the 64-bit value from overflowing, however long the text is.
    // "2147483648" gives 0, while "-2147483648" is accepted.
    if (value > limit) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string HexByte(uint8_t value) {
  std::string out(2, '0');
  const uint8_t nibbles[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 0x0F)};
  for (size_t i = 0; i < 2; ++i) {
    int code = 48 + nibbles[i];
    // The letters start 7 codes after the digits end: nibble 10 gives 58, and adding 7 makes it
    // 65, which is 'A'.
    if (code > '9') code += 7;
    out[i] = static_cast<char>(code);
  }
  return out;
}

std::string HexWord(uint16_t value) {
  return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value & 0xFF));
}

std::string HexLong(uint32_t value) {
  return HexWord(static_cast<uint16_t>(value >> 16)) + HexWord(static_cast<uint16_t>(value & 0xFFFF));
}

std::string DateText(DosDateTime value) {
  const DateTimeRec dt = UnpackDosDateTime(value);
  return ZeroPadded(dt.month, 2) + "-" + ZeroPadded(dt.day, 2) + "-" +
         ZeroPadded(static_cast<uint16_t>(dt.year % 100), 2);
}

std::string TimeText(DosDateTime value) {
  const DateTimeRec dt = UnpackDosDateTime(value);
  return ZeroPadded(dt.hour, 2) + ":" + ZeroPadded(dt.minute, 2) + ":" + ZeroPadded(dt.second, 2);
}

std::string MonthName(uint16_t m) {
  static constexpr std::array<const char*, 12> kNames = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // An unpacked month has four bits and can be 0 or 13 to 15, which would index outside the table.
  if (m < 1 || m > 12) return "???";
  return kNames[m - 1];
}

// Tokens match in either case, and minutes are II because MM is the month. For 5 January 2025, "DD
// NNN YYYY" becomes "05 Jan 2025".
std::string FormatDateMask(const DateTimeRec& dt, const std::string& mask) {
  std::string out = mask;
  const std::string search = UpperCase(mask);

  std::string year = ZeroPadded(dt.year, 4);
  // The YY token also finds the start of YYYY, so the length of the year text decides how many
  // places are filled.
  if (search.find("YYYY") == std::string::npos) year = year.substr(2, 2);

  // Positions come from the unchanged search copy, so a field's digits can
  // never be taken for another token.
  const std::pair<const char*, std::string> tokens[] = {
      {"DD", ZeroPadded(dt.day, 2)},    {"YY", year},
      {"MM", ZeroPadded(dt.month, 2)},  {"HH", ZeroPadded(dt.hour, 2)},
      {"SS", ZeroPadded(dt.second, 2)}, {"II", ZeroPadded(dt.minute, 2)},
      {"NNN", MonthName(dt.month)},
  };
  for (const auto& [token, text] : tokens) {
    // Only the first occurrence is filled in: on day 5, "DD/DD" becomes "05/DD".
    const std::size_t p = search.find(token);
    if (p != std::string::npos) Overwrite(out, p, text);
  }
  return out;
}

// A field without a NUL is taken whole, so the terminator is not required.
std::string AsciizToStr(const uint8_t* field, uint8_t size) {
  std::size_t len = 0;
  while (len < size && field[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(field), len);
}

void StrToAsciiz(const std::string& s, uint8_t size, uint8_t* field) {
  // A field of no bytes has no room even for the terminating NUL.
  if (size == 0) return;
  // One byte is kept for the NUL: with size 8, a text of 10 characters stores 7 and the NUL goes
  // into field[7].
  const std::size_t len = s.size() < size ? s.size() : static_cast<std::size_t>(size - 1);
  for (std::size_t i = 0; i < len; ++i) field[i] = static_cast<uint8_t>(s[i]);
  field[len] = 0;
}

}  // namespace vantrel
