// Pure text routines: case, trimming, justifying, number and hexadecimal
// texts, the date and time texts that travel with a message, a date mask
// filler and fixed NUL-terminated character fields. Texts are CP437 bytes in
// std::string; results are cut to 255 characters where a routine could grow
// past that.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Packed DOS date and time: date in the high word, time in the low word.
using DosDateTime = uint32_t;

// An unpacked date and time.
struct DateTimeRec {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  bool operator==(const DateTimeRec&) const = default;
};

DateTimeRec UnpackDosDateTime(DosDateTime value);
DosDateTime PackDosDateTime(const DateTimeRec& dt);

char LoCaseChar(char c);
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
std::string ProperCase(const std::string& s);
std::string TrimLeftChar(const std::string& s, char c);
std::string TrimRightChar(const std::string& s, char c);
std::string TrimChar(const std::string& s, char c);
std::string PadLeft(const std::string& s, char fill, int16_t width);
std::string PadRight(const std::string& s, char fill, int16_t width);
void AddBackslash(std::string& path);
uint16_t LastPos(char c, const std::string& s);
std::string ExtractWord(const std::string& s, uint16_t n);
std::string LongToStr(int32_t value);
int32_t StrToLong(const std::string& s);
std::string HexByte(uint8_t value);
std::string HexWord(uint16_t value);
std::string HexLong(uint32_t value);
std::string DateText(DosDateTime value);
std::string TimeText(DosDateTime value);
std::string MonthName(uint16_t m);
std::string FormatDateMask(const DateTimeRec& dt, const std::string& mask);
// The field's text up to the first NUL within its first size bytes.
std::string AsciizToStr(const uint8_t* field, uint8_t size);
// Stores s NUL-terminated into the first size bytes of field (at most
// size - 1 characters); bytes after the NUL are left as they were.
void StrToAsciiz(const std::string& s, uint8_t size, uint8_t* field);

}  // namespace vantrel
