#include "fidomsg/fido_records.h"

#include "support/coding.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

void PutText(uint8_t* field, uint8_t size, const std::string& s) { StrToAsciiz(s, size, field); }

std::string GetText(const uint8_t* field, uint8_t size) {
  // The last byte of a field is its NUL: a field without one is read up to
  // the character before it.
  return AsciizToStr(field, static_cast<uint8_t>(size - 1));
}

// Characters from..to (1-based, inclusive) of t, which is long enough.
std::string Chars(const std::string& t, size_t from, size_t to) { return t.substr(from - 1, to - from + 1); }

// "JAN".."DEC" as the two digits of the month, "00" when none matches.
std::string MonthDigits(const std::string& name) {
  static constexpr const char* kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = UpperCase(name);
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (upper == kNames[i]) month = i + 1;
  }
  return std::string(1, static_cast<char>('0' + month / 10)) + static_cast<char>('0' + month % 10);
}

std::string SpacesToZeros(std::string s) {
  for (char& c : s) {
    if (c == ' ') c = '0';
  }
  return s;
}

}  // namespace

void Encode(const FidoMessageHeader& h, std::span<uint8_t, kFidoHeaderSize> out) {
  uint8_t* p = out.data();
  std::fill(out.begin(), out.end(), 0);
  PutText(p + kFidoFromOffset, kFidoNameSize, h.fromName);
  PutText(p + kFidoToOffset, kFidoNameSize, h.toName);
  PutText(p + kFidoSubjectOffset, kFidoSubjectSize, h.subject);
  PutText(p + kFidoDateOffset, kFidoDateSize, h.dateTime);
  PutU16(p + kFidoTimesReadOffset, h.timesRead);
  PutU16(p + kFidoDestNodeOffset, h.destNode);
  PutU16(p + kFidoOrigNodeOffset, h.origNode);
  PutU16(p + kFidoCostOffset, h.cost);
  PutU16(p + kFidoOrigNetOffset, h.origNet);
  PutU16(p + kFidoDestNetOffset, h.destNet);
  PutU16(p + kFidoDestZoneOffset, h.destZone);
  PutU16(p + kFidoOrigZoneOffset, h.origZone);
  PutU16(p + kFidoDestPointOffset, h.destPoint);
  PutU16(p + kFidoOrigPointOffset, h.origPoint);
  PutU16(p + kFidoReplyToOffset, h.replyTo);
  PutU16(p + kFidoAttributeOffset, h.attribute);
  PutU16(p + kFidoNextReplyOffset, h.nextReply);
}

FidoMessageHeader DecodeFidoMessageHeader(std::span<const uint8_t, kFidoHeaderSize> in) {
  const uint8_t* p = in.data();
  FidoMessageHeader h;
  h.fromName = GetText(p + kFidoFromOffset, kFidoNameSize);
  h.toName = GetText(p + kFidoToOffset, kFidoNameSize);
  h.subject = GetText(p + kFidoSubjectOffset, kFidoSubjectSize);
  h.dateTime = GetText(p + kFidoDateOffset, kFidoDateSize);
  h.timesRead = GetU16(p + kFidoTimesReadOffset);
  h.destNode = GetU16(p + kFidoDestNodeOffset);
  h.origNode = GetU16(p + kFidoOrigNodeOffset);
  h.cost = GetU16(p + kFidoCostOffset);
  h.origNet = GetU16(p + kFidoOrigNetOffset);
  h.destNet = GetU16(p + kFidoDestNetOffset);
  h.destZone = GetU16(p + kFidoDestZoneOffset);
  h.origZone = GetU16(p + kFidoOrigZoneOffset);
  h.destPoint = GetU16(p + kFidoDestPointOffset);
  h.origPoint = GetU16(p + kFidoOrigPointOffset);
  h.replyTo = GetU16(p + kFidoReplyToOffset);
  h.attribute = GetU16(p + kFidoAttributeOffset);
  h.nextReply = GetU16(p + kFidoNextReplyOffset);
  return h;
}

std::string FidoHeaderDate(const std::string& dateText) {
  // Characters the date text lacks count as spaces, so exactly 11 bytes
  // are built whatever it holds.
  const std::string s = PadRight(dateText, ' ', 8);
  const uint16_t month = static_cast<uint16_t>(StrToLong(s.substr(0, 2)));
  return s.substr(3, 2) + " " + MonthName(month) + " " + s.substr(6, 2) + "  ";
}

std::string FidoHeaderTime(const std::string& timeText) {
  if (timeText.size() >= 8) return timeText.substr(0, 8);
  return (timeText + ":00").substr(0, 8);
}

std::optional<FidoDateTexts> ParseFidoHeaderDate(const std::string& field) {
  const std::string t = PadRight(field, ' ', kFidoDateSize);
  FidoDateTexts out;
  if (t[2] == ' ' && t[10] == ' ') {
    // DD Mon YY, two spaces, HH:MM:SS
    out.time = Chars(t, 12, 16);
    out.date = MonthDigits(Chars(t, 4, 6)) + "-" + Chars(t, 1, 2) + "-" + Chars(t, 8, 9);
  } else if (t[2] == ' ') {
    // DD Mon YY HH:MM
    out.time = Chars(t, 11, 15);
    out.date = MonthDigits(Chars(t, 4, 6)) + "-" + Chars(t, 1, 2) + "-" + Chars(t, 8, 9);
  } else if (t[3] == ' ') {
    // Www DD Mon YY HH:MM
    out.time = Chars(t, 15, 19);
    out.date = MonthDigits(Chars(t, 8, 10)) + "-" + Chars(t, 5, 6) + "-" + Chars(t, 12, 13);
  } else if (t[2] == '-') {
    // DD-MM-YYYY HH:MM
    out.time = Chars(t, 12, 16);
    out.date = Chars(t, 4, 6) + Chars(t, 1, 3) + Chars(t, 9, 10);
  } else {
    return std::nullopt;
  }
  out.time = SpacesToZeros(out.time);
  out.date = SpacesToZeros(out.date);
  if (out.date.size() != 8 || out.time.size() != 5) return std::nullopt;
  return out;
}

std::optional<int32_t> FidoNumberOfName(const std::string& name) {
  // Only the form the area writes and opens by number: decimal digits
  // without a leading zero, then ".msg" in any case.
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 5) return std::nullopt;
  if (UpperCase(name.substr(dot)) != ".MSG" || name[0] == '0') return std::nullopt;
  int32_t n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  if (n < kFidoFirstNumber || n > kFidoLastNumber) return std::nullopt;
  return n;
}

std::string FidoFileName(int32_t number) { return std::to_string(number) + ".msg"; }

}  // namespace vantrel
