#include "squish/squish_records.h"

#include <algorithm>

#include "support/coding.h"

namespace vantrel {

namespace {

void PutAddress(uint8_t* p, const NetAddress& a) {
  PutU16(p, a.zone);
  PutU16(p + 2, a.net);
  PutU16(p + 4, a.node);
  PutU16(p + 6, a.point);
}

NetAddress GetAddress(const uint8_t* p) {
  NetAddress a;
  a.zone = GetU16(p);
  a.net = GetU16(p + 2);
  a.node = GetU16(p + 4);
  a.point = GetU16(p + 6);
  return a;
}

}  // namespace

void Encode(const SquishBaseHeader& h, std::span<uint8_t, kSquishBaseHeaderSize> out) {
  uint8_t* p = out.data();
  PutU16(p, h.headerLength);
  PutU16(p + 2, h.reserved);
  PutU32(p + 4, h.messageCount);
  PutU32(p + 8, h.highestMessage);
  PutU32(p + 12, h.skipCount);
  PutU32(p + 16, h.highWater);
  PutU32(p + 20, h.nextUniqueId);
  std::copy(h.baseName.begin(), h.baseName.end(), p + 24);
  PutU32(p + 104, h.firstFrame);
  PutU32(p + 108, h.lastFrame);
  PutU32(p + 112, h.firstFreeFrame);
  PutU32(p + 116, h.lastFreeFrame);
  PutU32(p + 120, h.endOfFile);
  PutU32(p + 124, h.maxMessages);
  PutU16(p + 128, h.keepDays);
  PutU16(p + 130, h.frameHeaderSize);
  std::copy(h.reserved2.begin(), h.reserved2.end(), p + 132);
}

SquishBaseHeader DecodeSquishBaseHeader(std::span<const uint8_t, kSquishBaseHeaderSize> in) {
  const uint8_t* p = in.data();
  SquishBaseHeader h;
  h.headerLength = GetU16(p);
  h.reserved = GetU16(p + 2);
  h.messageCount = GetU32(p + 4);
  h.highestMessage = GetU32(p + 8);
  h.skipCount = GetU32(p + 12);
  h.highWater = GetU32(p + 16);
  h.nextUniqueId = GetU32(p + 20);
  std::copy(p + 24, p + 104, h.baseName.begin());
  h.firstFrame = GetU32(p + 104);
  h.lastFrame = GetU32(p + 108);
  h.firstFreeFrame = GetU32(p + 112);
  h.lastFreeFrame = GetU32(p + 116);
  h.endOfFile = GetU32(p + 120);
  h.maxMessages = GetU32(p + 124);
  h.keepDays = GetU16(p + 128);
  h.frameHeaderSize = GetU16(p + 130);
  std::copy(p + 132, p + 256, h.reserved2.begin());
  return h;
}

void Encode(const SquishFrameHeader& h, std::span<uint8_t, kSquishFrameHeaderSize> out) {
  uint8_t* p = out.data();
  PutU32(p, h.frameId);
  PutU32(p + 4, h.nextFrame);
  PutU32(p + 8, h.prevFrame);
  PutU32(p + 12, h.frameLength);
  PutU32(p + 16, h.messageLength);
  PutU32(p + 20, h.controlLength);
  PutU16(p + 24, h.frameType);
  PutU16(p + 26, h.reserved);
}

SquishFrameHeader DecodeSquishFrameHeader(std::span<const uint8_t, kSquishFrameHeaderSize> in) {
  const uint8_t* p = in.data();
  SquishFrameHeader h;
  h.frameId = GetU32(p);
  h.nextFrame = GetU32(p + 4);
  h.prevFrame = GetU32(p + 8);
  h.frameLength = GetU32(p + 12);
  h.messageLength = GetU32(p + 16);
  h.controlLength = GetU32(p + 20);
  h.frameType = GetU16(p + 24);
  h.reserved = GetU16(p + 26);
  return h;
}

void Encode(const SquishMessageHeader& h, std::span<uint8_t, kSquishMessageHeaderSize> out) {
  uint8_t* p = out.data();
  PutU32(p, h.attributes);
  std::copy(h.from.begin(), h.from.end(), p + 4);
  std::copy(h.to.begin(), h.to.end(), p + 40);
  std::copy(h.subject.begin(), h.subject.end(), p + 76);
  PutAddress(p + 148, h.origAddress);
  PutAddress(p + 156, h.destAddress);
  PutU32(p + 164, h.dateWritten);
  PutU32(p + 168, h.dateArrived);
  PutU16(p + 172, h.utcOffset);
  PutU32(p + 174, h.replyTo);
  for (size_t i = 0; i < h.replies.size(); ++i) PutU32(p + 178 + 4 * i, h.replies[i]);
  PutU32(p + 214, h.uniqueId);
  std::copy(h.fidoDate.begin(), h.fidoDate.end(), p + 218);
}

SquishMessageHeader DecodeSquishMessageHeader(
    std::span<const uint8_t, kSquishMessageHeaderSize> in) {
  const uint8_t* p = in.data();
  SquishMessageHeader h;
  h.attributes = GetU32(p);
  std::copy(p + 4, p + 40, h.from.begin());
  std::copy(p + 40, p + 76, h.to.begin());
  std::copy(p + 76, p + 148, h.subject.begin());
  h.origAddress = GetAddress(p + 148);
  h.destAddress = GetAddress(p + 156);
  h.dateWritten = GetU32(p + 164);
  h.dateArrived = GetU32(p + 168);
  h.utcOffset = GetU16(p + 172);
  h.replyTo = GetU32(p + 174);
  for (size_t i = 0; i < h.replies.size(); ++i) h.replies[i] = GetU32(p + 178 + 4 * i);
  h.uniqueId = GetU32(p + 214);
  std::copy(p + 218, p + 238, h.fidoDate.begin());
  return h;
}

void Encode(const SquishIndexEntry& e, std::span<uint8_t, kSquishIndexEntrySize> out) {
  uint8_t* p = out.data();
  PutU32(p, e.frameOffset);
  PutU32(p + 4, e.uniqueId);
  PutU32(p + 8, e.nameHash);
}

SquishIndexEntry DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize> in) {
  const uint8_t* p = in.data();
  SquishIndexEntry e;
  e.frameOffset = GetU32(p);
  e.uniqueId = GetU32(p + 4);
  e.nameHash = GetU32(p + 8);
  return e;
}

const char* SquishEntryFault(uint32_t offset, uint32_t headerLength, uint64_t fileSize) {
  if (offset == 0) return "index entry at offset 0";
  if (offset < headerLength) return "index entry inside the base header";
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
    h = (h << 4) + static_cast<uint8_t>(LoCaseChar(name[i]));
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= g >> 24;
  }
  return h & 0x7FFFFFFFu;
}

DateTimeRec SquishDateFromTexts(const std::string& date, const std::string& time) {
  auto part = [](const std::string& s, size_t at) {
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
  return FormatDateMask(dt, "DD NNN YY  ") + time.substr(0, 5) + ":00";
}

}  // namespace vantrel
