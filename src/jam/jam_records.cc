/*
 * Converts the JAM area's records between structs and their fixed-size byte images. Each record
 * type has one RecordFields list, picked by its RecordTag argument, and both directions go through
 * that list, so they cannot disagree on the layout. The static_asserts tie each list to the size
 * constant that also fixes the span lengths of the codecs. Decoding judges nothing about the
 * content; a caller tests a message header separately with IsLiveHeader.
 */
#include "jam/jam_records.h"

#include "support/record_fields.h"

namespace vantrel {

// The fields of each record in file order, for Encode and Decode alike.

constexpr auto RecordFields(RecordTag<JamHeaderInfo>) {
  return std::tuple{
      &JamHeaderInfo::signature,
      &JamHeaderInfo::dateCreated,
      &JamHeaderInfo::modCounter,
      &JamHeaderInfo::activeCount,
      &JamHeaderInfo::passwordCrc,
      &JamHeaderInfo::baseNumber,
      &JamHeaderInfo::reserved,
  };
}
// 4 signature bytes, five 4-byte fields and 1000 reserved bytes make 1024. Swapping two fields of
// equal width would keep this total, so the check does not guard their order.
static_assert(RecordSize<JamHeaderInfo>() == kJamHeaderInfoSize);

constexpr auto RecordFields(RecordTag<JamMessageHeader>) {
  return std::tuple{
      &JamMessageHeader::signature,
      &JamMessageHeader::revision,
      &JamMessageHeader::reservedWord,
      &JamMessageHeader::subfieldLength,
      &JamMessageHeader::timesRead,
      &JamMessageHeader::msgIdCrc,
      &JamMessageHeader::replyCrc,
      &JamMessageHeader::replyTo,
      &JamMessageHeader::firstReply,
      &JamMessageHeader::nextReply,
      &JamMessageHeader::dateWritten,
      &JamMessageHeader::dateReceived,
      &JamMessageHeader::dateProcessed,
      &JamMessageHeader::messageNumber,
      &JamMessageHeader::attributes,
      &JamMessageHeader::attributes2,
      &JamMessageHeader::textOffset,
      &JamMessageHeader::textLength,
      &JamMessageHeader::passwordCrc,
      &JamMessageHeader::cost,
  };
}
// 4 + 2 + 2 bytes, then seventeen 4-byte fields: 8 + 68 = 76.
static_assert(RecordSize<JamMessageHeader>() == kJamHeaderFixedSize);

constexpr auto RecordFields(RecordTag<JamSubfield>) {
  return std::tuple{
      &JamSubfield::id,
      &JamSubfield::idHigh,
      &JamSubfield::dataLength,
  };
}
// 2 + 2 + 4 = 8. The subfield's data is not counted; JamAddSubfield copies it in behind these
// bytes.
static_assert(RecordSize<JamSubfield>() == kJamSubfieldHeadSize);

constexpr auto RecordFields(RecordTag<JamIndexRecord>) {
  return std::tuple{
      &JamIndexRecord::toCrc,
      &JamIndexRecord::headerOffset,
  };
}
static_assert(RecordSize<JamIndexRecord>() == kJamIndexRecordSize);

constexpr auto RecordFields(RecordTag<JamLastReadRecord>) {
  return std::tuple{
      &JamLastReadRecord::userCrc,
      &JamLastReadRecord::userId,
      &JamLastReadRecord::lastRead,
      &JamLastReadRecord::highRead,
  };
}
static_assert(RecordSize<JamLastReadRecord>() == kJamLastReadRecordSize);

// A zero-filled header fails on the signature. Attributes of 0x81000000, echomail with the top bit
// set, count as deleted.
bool IsLiveHeader(const JamMessageHeader& header) {
  return header.signature == kJamSignature && (header.attributes & kJamDeleted) == 0;
}

void Encode(const JamHeaderInfo& info, std::span<uint8_t, kJamHeaderInfoSize> out) {
  EncodeFields(info, out);
}

JamHeaderInfo DecodeJamHeaderInfo(std::span<const uint8_t, kJamHeaderInfoSize> in) {
  return DecodeFields<JamHeaderInfo>(in);
}

// Fills just the 76 fixed bytes, so JamAppendMessage can encode into the front of headerBuffer
// after the subfields already stand behind them.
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

// Any 8 bytes give a record; HoldsMessage tells whether its offset is usable.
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
