#include "jam/jam_records.h"

#include "support/record_fields.h"

namespace vantrel {

// The fields of each record in file order, for Encode and Decode alike.

template <RecordOf<JamHeaderInfo> R, class F>
constexpr void RecordFields(R& info, F& field) {
  field(info.signature);
  field(info.dateCreated);
  field(info.modCounter);
  field(info.activeCount);
  field(info.passwordCrc);
  field(info.baseNumber);
  field(info.reserved);
}
static_assert(RecordSize<JamHeaderInfo>() == kJamHeaderInfoSize);

template <RecordOf<JamMessageHeader> R, class F>
constexpr void RecordFields(R& h, F& field) {
  field(h.signature);
  field(h.revision);
  field(h.reservedWord);
  field(h.subfieldLength);
  field(h.timesRead);
  field(h.msgIdCrc);
  field(h.replyCrc);
  field(h.replyTo);
  field(h.firstReply);
  field(h.nextReply);
  field(h.dateWritten);
  field(h.dateReceived);
  field(h.dateProcessed);
  field(h.messageNumber);
  field(h.attributes);
  field(h.attributes2);
  field(h.textOffset);
  field(h.textLength);
  field(h.passwordCrc);
  field(h.cost);
}
static_assert(RecordSize<JamMessageHeader>() == kJamHeaderFixedSize);

template <RecordOf<JamSubfield> R, class F>
constexpr void RecordFields(R& sub, F& field) {
  field(sub.id);
  field(sub.idHigh);
  field(sub.dataLength);
}
static_assert(RecordSize<JamSubfield>() == kJamSubfieldHeadSize);

template <RecordOf<JamIndexRecord> R, class F>
constexpr void RecordFields(R& rec, F& field) {
  field(rec.toCrc);
  field(rec.headerOffset);
}
static_assert(RecordSize<JamIndexRecord>() == kJamIndexRecordSize);

template <RecordOf<JamLastReadRecord> R, class F>
constexpr void RecordFields(R& rec, F& field) {
  field(rec.userCrc);
  field(rec.userId);
  field(rec.lastRead);
  field(rec.highRead);
}
static_assert(RecordSize<JamLastReadRecord>() == kJamLastReadRecordSize);

bool IsLiveHeader(const JamMessageHeader& header) {
  return header.signature == kJamSignature && (header.attributes & kJamDeleted) == 0;
}

void Encode(const JamHeaderInfo& info, std::span<uint8_t, kJamHeaderInfoSize> out) {
  EncodeFields(info, out);
}

JamHeaderInfo DecodeJamHeaderInfo(std::span<const uint8_t, kJamHeaderInfoSize> in) {
  return DecodeFields<JamHeaderInfo>(in);
}

void Encode(const JamMessageHeader& h, std::span<uint8_t, kJamHeaderFixedSize> out) {
  EncodeFields(h, out);
}

JamMessageHeader DecodeJamMessageHeader(std::span<const uint8_t, kJamHeaderFixedSize> in) {
  return DecodeFields<JamMessageHeader>(in);
}

void Encode(const JamSubfield& sub, std::span<uint8_t, kJamSubfieldHeadSize> out) {
  EncodeFields(sub, out);
}

JamSubfield DecodeJamSubfield(std::span<const uint8_t, kJamSubfieldHeadSize> in) {
  return DecodeFields<JamSubfield>(in);
}

void Encode(const JamIndexRecord& rec, std::span<uint8_t, kJamIndexRecordSize> out) {
  EncodeFields(rec, out);
}

JamIndexRecord DecodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize> in) {
  return DecodeFields<JamIndexRecord>(in);
}

void Encode(const JamLastReadRecord& rec, std::span<uint8_t, kJamLastReadRecordSize> out) {
  EncodeFields(rec, out);
}

JamLastReadRecord DecodeJamLastReadRecord(std::span<const uint8_t, kJamLastReadRecordSize> in) {
  return DecodeFields<JamLastReadRecord>(in);
}

}  // namespace vantrel
