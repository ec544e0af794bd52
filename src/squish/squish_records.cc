/*
 * Turns the records of a Squish area into their on-disk bytes and back, and judges whether an
 * index entry and the frame it names can hold a message. One field list per record drives both
 * directions, so the encoder and decoder can't drift apart in order or width. The two fault checks
 * are meant to run in turn: first the entry's offset, then the frame header decoded from that
 * offset. The name hash and the date texts supply values that are stored in these records.
 */
#include "squish/squish_records.h"

#include <algorithm>

#include "msgbase/net_address_fields.h"
#include "support/record_fields.h"

namespace vantrel {

// The fields of each record in file order, for Encode and Decode alike.

constexpr auto RecordFields(RecordTag<SquishBaseHeader>) {
  return std::tuple{
      &SquishBaseHeader::headerLength,
      &SquishBaseHeader::reserved,
      &SquishBaseHeader::messageCount,
      &SquishBaseHeader::highestMessage,
      &SquishBaseHeader::skipCount,
      &SquishBaseHeader::highWater,
      &SquishBaseHeader::nextUniqueId,
      &SquishBaseHeader::baseName,
      &SquishBaseHeader::firstFrame,
      &SquishBaseHeader::lastFrame,
      &SquishBaseHeader::firstFreeFrame,
      &SquishBaseHeader::lastFreeFrame,
      &SquishBaseHeader::endOfFile,
      &SquishBaseHeader::maxMessages,
      &SquishBaseHeader::keepDays,
      &SquishBaseHeader::frameHeaderSize,
      &SquishBaseHeader::reserved2,
  };
}
// The sum of the field widths must equal the on-disk size, so a forgotten field stops the build.
// Two fields of equal width listed in the wrong order still pass.
static_assert(RecordSize<SquishBaseHeader>() == kSquishBaseHeaderSize);

constexpr auto RecordFields(RecordTag<SquishFrameHeader>) {
  return std::tuple{
      &SquishFrameHeader::frameId,
      &SquishFrameHeader::nextFrame,
      &SquishFrameHeader::prevFrame,
      &SquishFrameHeader::frameLength,
      &SquishFrameHeader::messageLength,
      &SquishFrameHeader::controlLength,
      &SquishFrameHeader::frameType,
      &SquishFrameHeader::reserved,
  };
}
static_assert(RecordSize<SquishFrameHeader>() == kSquishFrameHeaderSize);

constexpr auto RecordFields(RecordTag<SquishMessageHeader>) {
  // The list fixes the layout, not the struct in memory: the fields before replyTo take 174 bytes,
  // an offset at which a compiler would pad a 32-bit member.
  return std::tuple{
      &SquishMessageHeader::attributes,
      &SquishMessageHeader::from,
      &SquishMessageHeader::to,
      &SquishMessageHeader::subject,
      &SquishMessageHeader::origAddress,
      &SquishMessageHeader::destAddress,
      &SquishMessageHeader::dateWritten,
      &SquishMessageHeader::dateArrived,
      &SquishMessageHeader::utcOffset,
      &SquishMessageHeader::replyTo,
      &SquishMessageHeader::replies,
      &SquishMessageHeader::uniqueId,
      &SquishMessageHeader::fidoDate,
  };
}
static_assert(RecordSize<SquishMessageHeader>() == kSquishMessageHeaderSize);

constexpr auto RecordFields(RecordTag<SquishIndexEntry>) {
  return std::tuple{
      &SquishIndexEntry::frameOffset,
      &SquishIndexEntry::uniqueId,
      &SquishIndexEntry::nameHash,
  };
}
static_assert(RecordSize<SquishIndexEntry>() == kSquishIndexEntrySize);

void Encode(const SquishBaseHeader& h, std::span<uint8_t, kSquishBaseHeaderSize> out) {
  EncodeFields(h, out);
}

SquishBaseHeader DecodeSquishBaseHeader(std::span<const uint8_t, kSquishBaseHeaderSize> in) {
  return DecodeFields<SquishBaseHeader>(in);
}

void Encode(const SquishFrameHeader& h, std::span<uint8_t, kSquishFrameHeaderSize> out) {
  EncodeFields(h, out);
}

SquishFrameHeader DecodeSquishFrameHeader(std::span<const uint8_t, kSquishFrameHeaderSize> in) {
  return DecodeFields<SquishFrameHeader>(in);
}

void Encode(const SquishMessageHeader& h, std::span<uint8_t, kSquishMessageHeaderSize> out) {
  EncodeFields(h, out);
}

SquishMessageHeader DecodeSquishMessageHeader(
    std::span<const uint8_t, kSquishMessageHeaderSize> in) {
  return DecodeFields<SquishMessageHeader>(in);
}

void Encode(const SquishIndexEntry& e, std::span<uint8_t, kSquishIndexEntrySize> out) {
  EncodeFields(e, out);
}

SquishIndexEntry DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize> in) {
  return DecodeFields<SquishIndexEntry>(in);
}

const char* SquishEntryFault(uint32_t offset, uint32_t headerLength, uint64_t fileSize) {
  // Tested ahead of the header length only to give a zero offset its own wording.
  if (offset == 0) return "index entry at offset 0";
  if (offset < headerLength) return "index entry inside the base header";
  // Widened to 64 bits so that an offset near 4 GB can't wrap and pass. With a file of 1000 bytes,
  // offset 972 is the last accepted.
  if (uint64_t{offset} + kSquishFrameHeaderSize > fileSize)
    return "index entry past the end of the .sqd file";
  return nullptr;
}

const char* SquishMessageFrameFault(uint32_t offset, const SquishFrameHeader& f,
                                    uint32_t frameHeaderSize, uint64_t fileSize) {
  if (f.frameId != kSquishFrameId) return "frame id";
  if (f.frameType == kSquishFrameFree) return "frame type (a free frame)";
  if (f.frameType != kSquishFrameMessage) return "frame type";
  if (uint64_t{offset} + frameHeaderSize + f.frameLength > fileSize)
    return "frame past the end of the .sqd file";
  // Must come before the control length test, whose unsigned subtraction would wrap for a shorter
  // message. A message length of 300 leaves at most 62 bytes of control information.
  if (f.messageLength < kSquishMessageHeaderSize || f.frameLength < kSquishMessageHeaderSize)
    return "message length below the message header";
  if (f.messageLength > f.frameLength) return "message length beyond its frame";
  if (f.controlLength > f.messageLength - kSquishMessageHeaderSize)
    return "control length beyond the message";
  return nullptr;
}

uint32_t SquishNameHash(const std::string& name) {
  uint32_t h = 0;
  const size_t n = std::min<size_t>(name.size(), 35);
  for (size_t i = 0; i < n && name[i] != '\0'; ++i) {
    // The cast keeps characters above 0x7F positive where char is signed; otherwise they would
    // lower the sum. "AB" gives 0x61, then 0x610 + 0x62 = 0x672.
    h = (h << 4) + static_cast<uint8_t>(LoCaseChar(name[i]));
    const uint32_t g = h & 0xF0000000u;
    // Folds the top four bits into bits 4 to 7 before the next shift pushes them out: a top digit
    // of 6 ORs in 0x60. They are not cleared here, so after the last character bits 28 to 30 stay
    // in the result.
    if (g != 0) h |= g >> 24;
  }
  return h & 0x7FFFFFFFu;
}

DateTimeRec SquishDateFromTexts(const std::string& date, const std::string& time) {
  auto part = [](const std::string& s, size_t at) {
    // A text that ends before a part yields 0 for it, and substr is never asked for a start past
    // the end, which would throw. An empty date therefore gives month 0, day 0 and year 2000.
    return at < s.size() ? StrToLong(s.substr(at, 2)) : 0;
  };
  DateTimeRec dt;
  const int32_t year = part(date, 6);
  dt.year = static_cast<uint16_t>(year <= 79 ? 2000 + year : 1900 + year);
  dt.month = static_cast<uint16_t>(part(date, 0));
  dt.day = static_cast<uint16_t>(part(date, 3));
  dt.hour = static_cast<uint16_t>(part(time, 0));
  dt.minute = static_cast<uint16_t>(part(time, 3));
  dt.second = 0;
  return dt;
}

std::string SquishFidoDateText(const DateTimeRec& dt, const std::string& time) {
  // The minutes come from the time text, not from dt: "14:05:33" becomes "14:05:00". With the 11
  // characters of the date this makes 19, leaving room for a NUL in the 20-byte fidoDate field.
  return FormatDateMask(dt, "DD NNN YY  ") + time.substr(0, 5) + ":00";
}

}  // namespace vantrel
