#include "fidomsg/fido_records.h"

#include <algorithm>
#include <array>

#include "support/record_fields.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// A date field padded with spaces to its full size.
using DateChars = std::array<char, kFidoDateSize>;

// Characters from..to (1-based, inclusive) of t.
std::string Chars(const DateChars& t, size_t from, size_t to) {
  return std::string(t.data() + from - 1, to - from + 1);
}

// "JAN".."DEC" in any case, at from (1-based) of t, as the two digits of the
// month, "00" when none matches.
std::string MonthDigits(const DateChars& t, size_t from) {
  static constexpr const char* kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  char upper[3];
  for (size_t i = 0; i < 3; ++i) {
    const char c = t[from - 1 + i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (std::equal(upper, upper + 3, kNames[i])) month = i + 1;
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

// The header's fields in file order, for Encode and Decode alike; the
// named offsets the writer patches single fields at are where the table
// puts them.
constexpr auto RecordFields(RecordTag<FidoMessageHeader>) {
  return std::tuple{
      Asciiz(&FidoMessageHeader::fromName, kFidoNameSize),
      Asciiz(&FidoMessageHeader::toName, kFidoNameSize),
      Asciiz(&FidoMessageHeader::subject, kFidoSubjectSize),
      Asciiz(&FidoMessageHeader::dateTime, kFidoDateSize),
      &FidoMessageHeader::timesRead,
      &FidoMessageHeader::destNode,
      &FidoMessageHeader::origNode,
      &FidoMessageHeader::cost,
      &FidoMessageHeader::origNet,
      &FidoMessageHeader::destNet,
      &FidoMessageHeader::destZone,
      &FidoMessageHeader::origZone,
      &FidoMessageHeader::destPoint,
      &FidoMessageHeader::origPoint,
      &FidoMessageHeader::replyTo,
      &FidoMessageHeader::attribute,
      &FidoMessageHeader::nextReply,
  };
}
static_assert(RecordSize<FidoMessageHeader>() == kFidoHeaderSize);
// The named offsets, in the order of the fields.
constexpr std::array<size_t, 17> kFidoNamedOffsets = {
    kFidoFromOffset,
    kFidoToOffset,
    kFidoSubjectOffset,
    kFidoDateOffset,
    kFidoTimesReadOffset,
    kFidoDestNodeOffset,
    kFidoOrigNodeOffset,
    kFidoCostOffset,
    kFidoOrigNetOffset,
    kFidoDestNetOffset,
    kFidoDestZoneOffset,
    kFidoOrigZoneOffset,
    kFidoDestPointOffset,
    kFidoOrigPointOffset,
    kFidoReplyToOffset,
    kFidoAttributeOffset,
    kFidoNextReplyOffset,
};
static_assert(FieldOffsets<FidoMessageHeader>() == kFidoNamedOffsets);

void Encode(const FidoMessageHeader& h, std::span<uint8_t, kFidoHeaderSize> out) {
  EncodeFields(h, out);
}

FidoMessageHeader DecodeFidoMessageHeader(std::span<const uint8_t, kFidoHeaderSize> in) {
  return DecodeFields<FidoMessageHeader>(in);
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

std::optional<FidoDateTexts> ParseFidoHeaderDate(std::string_view field) {
  DateChars t;
  t.fill(' ');
  std::copy_n(field.data(), std::min(field.size(), t.size()), t.begin());
  FidoDateTexts out;
  if (t[2] == ' ' && t[10] == ' ') {
    // DD Mon YY, two spaces, HH:MM:SS
    out.time = Chars(t, 12, 16);
    out.date = MonthDigits(t, 4) + "-" + Chars(t, 1, 2) + "-" + Chars(t, 8, 9);
  } else if (t[2] == ' ') {
    // DD Mon YY HH:MM
    out.time = Chars(t, 11, 15);
    out.date = MonthDigits(t, 4) + "-" + Chars(t, 1, 2) + "-" + Chars(t, 8, 9);
  } else if (t[3] == ' ') {
    // Www DD Mon YY HH:MM
    out.time = Chars(t, 15, 19);
    out.date = MonthDigits(t, 8) + "-" + Chars(t, 5, 6) + "-" + Chars(t, 12, 13);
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
  if (dot == std::string::npos || dot == 0 || dot > 5 || name.size() != dot + 4) {
    return std::nullopt;
  }
  auto upper = [&](size_t i) {
    return name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
  };
  if (upper(dot + 1) != 'M' || upper(dot + 2) != 'S' || upper(dot + 3) != 'G' || name[0] == '0') {
    return std::nullopt;
  }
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
