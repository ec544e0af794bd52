#include "jam/jam_records.h"

#include <algorithm>

#include "support/coding.h"

namespace vantrel {

bool IsLiveHeader(const JamMessageHeader& header) {
  return header.signature == kJamSignature && (header.attributes & kJamDeleted) == 0;
}

void Encode(const JamHeaderInfo& info, std::span<uint8_t, kJamHeaderInfoSize> out) {
  uint8_t* p = out.data();
  std::copy(info.signature.begin(), info.signature.end(), p);
  PutU32(p + 4, info.dateCreated);
  PutU32(p + 8, info.modCounter);
  PutU32(p + 12, info.activeCount);
  PutU32(p + 16, info.passwordCrc);
  PutU32(p + 20, info.baseNumber);
  std::copy(info.reserved.begin(), info.reserved.end(), p + 24);
}

JamHeaderInfo DecodeJamHeaderInfo(std::span<const uint8_t, kJamHeaderInfoSize> in) {
  const uint8_t* p = in.data();
  JamHeaderInfo info;
  std::copy(p, p + 4, info.signature.begin());
  info.dateCreated = GetU32(p + 4);
  info.modCounter = GetU32(p + 8);
  info.activeCount = GetU32(p + 12);
  info.passwordCrc = GetU32(p + 16);
  info.baseNumber = GetU32(p + 20);
  std::copy(p + 24, p + 1024, info.reserved.begin());
  return info;
}

void Encode(const JamMessageHeader& h, std::span<uint8_t, kJamHeaderFixedSize> out) {
  uint8_t* p = out.data();
  std::copy(h.signature.begin(), h.signature.end(), p);
  PutU16(p + 4, h.revision);
  PutU16(p + 6, h.reservedWord);
  PutU32(p + 8, h.subfieldLength);
  PutU32(p + 12, h.timesRead);
  PutU32(p + 16, h.msgIdCrc);
  PutU32(p + 20, h.replyCrc);
  PutU32(p + 24, h.replyTo);
  PutU32(p + 28, h.firstReply);
  PutU32(p + 32, h.nextReply);
  PutU32(p + 36, h.dateWritten);
  PutU32(p + 40, h.dateReceived);
  PutU32(p + 44, h.dateProcessed);
  PutU32(p + 48, h.messageNumber);
  PutU32(p + 52, h.attributes);
  PutU32(p + 56, h.attributes2);
  PutU32(p + 60, h.textOffset);
  PutU32(p + 64, h.textLength);
  PutU32(p + 68, h.passwordCrc);
  PutU32(p + 72, h.cost);
}

JamMessageHeader DecodeJamMessageHeader(std::span<const uint8_t, kJamHeaderFixedSize> in) {
  const uint8_t* p = in.data();
  JamMessageHeader h;
  std::copy(p, p + 4, h.signature.begin());
  h.revision = GetU16(p + 4);
  h.reservedWord = GetU16(p + 6);
  h.subfieldLength = GetU32(p + 8);
  h.timesRead = GetU32(p + 12);
  h.msgIdCrc = GetU32(p + 16);
  h.replyCrc = GetU32(p + 20);
  h.replyTo = GetU32(p + 24);
  h.firstReply = GetU32(p + 28);
  h.nextReply = GetU32(p + 32);
  h.dateWritten = GetU32(p + 36);
  h.dateReceived = GetU32(p + 40);
  h.dateProcessed = GetU32(p + 44);
  h.messageNumber = GetU32(p + 48);
  h.attributes = GetU32(p + 52);
  h.attributes2 = GetU32(p + 56);
  h.textOffset = GetU32(p + 60);
  h.textLength = GetU32(p + 64);
  h.passwordCrc = GetU32(p + 68);
  h.cost = GetU32(p + 72);
  return h;
}

void Encode(const JamSubfield& sub, std::span<uint8_t, kJamSubfieldHeadSize> out) {
  PutU16(out.data(), sub.id);
  PutU16(out.data() + 2, sub.idHigh);
  PutU32(out.data() + 4, sub.dataLength);
}

JamSubfield DecodeJamSubfield(std::span<const uint8_t, kJamSubfieldHeadSize> in) {
  JamSubfield sub;
  sub.id = GetU16(in.data());
  sub.idHigh = GetU16(in.data() + 2);
  sub.dataLength = GetU32(in.data() + 4);
  return sub;
}

void Encode(const JamIndexRecord& rec, std::span<uint8_t, kJamIndexRecordSize> out) {
  PutU32(out.data(), rec.toCrc);
  PutU32(out.data() + 4, rec.headerOffset);
}

JamIndexRecord DecodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize> in) {
  JamIndexRecord rec;
  rec.toCrc = GetU32(in.data());
  rec.headerOffset = GetU32(in.data() + 4);
  return rec;
}

void Encode(const JamLastReadRecord& rec, std::span<uint8_t, kJamLastReadRecordSize> out) {
  PutU32(out.data(), rec.userCrc);
  PutU32(out.data() + 4, rec.userId);
  PutU32(out.data() + 8, rec.lastRead);
  PutU32(out.data() + 12, rec.highRead);
}

JamLastReadRecord DecodeJamLastReadRecord(std::span<const uint8_t, kJamLastReadRecordSize> in) {
  JamLastReadRecord rec;
  rec.userCrc = GetU32(in.data());
  rec.userId = GetU32(in.data() + 4);
  rec.lastRead = GetU32(in.data() + 8);
  rec.highRead = GetU32(in.data() + 12);
  return rec;
}

}  // namespace vantrel
