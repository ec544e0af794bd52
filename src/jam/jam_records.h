// The records of a JAM area, as plain structs with codecs that move them to
// and from their little-endian on-disk bytes field by field.
//
//   .jhr  JamHeaderInfo (1024 bytes), then JamMessageHeader + subfields, ...
//   .jdt  message texts back to back
//   .jdx  JamIndexRecord (8 bytes) per message number
//   .jlr  JamLastReadRecord (16 bytes) per user
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vantrel {

inline constexpr uint32_t kJamHeaderInfoSize = 1024;
inline constexpr uint32_t kJamHeaderFixedSize = 76;
// Subfields of one header stay below this many bytes.
inline constexpr uint32_t kJamSubfieldRoom = 4000;
inline constexpr uint32_t kJamHeaderBufferSize = kJamHeaderFixedSize + kJamSubfieldRoom;  // 4076
inline constexpr uint32_t kJamSubfieldHeadSize = 8;
inline constexpr uint32_t kJamIndexRecordSize = 8;
inline constexpr uint32_t kJamLastReadRecordSize = 16;
inline constexpr uint32_t kJamNoCrc = 0xFFFFFFFF;
inline constexpr std::array<uint8_t, 4> kJamSignature = {'J', 'A', 'M', 0};

// Attribute bits of JamMessageHeader::attributes.
enum JamAttribute : uint32_t {
  kJamLocal = 0x00000001,
  kJamPrivate = 0x00000004,
  kJamRead = 0x00000008,
  kJamSent = 0x00000010,
  kJamKillSent = 0x00000020,
  kJamHold = 0x00000080,
  kJamCrash = 0x00000100,
  kJamDirect = 0x00000400,
  kJamFileRequest = 0x00001000,
  kJamFileAttach = 0x00002000,
  kJamReceiptRequest = 0x00010000,
  kJamConfirmRequest = 0x00020000,
  kJamTypeLocal = 0x00800000,
  kJamTypeEcho = 0x01000000,
  kJamTypeNet = 0x02000000,
  kJamDeleted = 0x80000000,
};

// Subfield ids.
enum JamSubfieldId : uint16_t {
  kJamOAddress = 0,
  kJamDAddress = 1,
  kJamSenderName = 2,
  kJamReceiverName = 3,
  kJamMsgId = 4,
  kJamReplyId = 5,
  kJamSubject = 6,
  kJamPid = 7,
  kJamTrace = 8,
  kJamEnclosedFile = 9,
  kJamFileRequestName = 11,
  kJamFtsKludge = 2000,
  kJamSeenBy2D = 2001,
  kJamPath2D = 2002,
  kJamFlags = 2003,
};

// Offset 0 of the header file. Its first byte is also the area's lock byte.
struct JamHeaderInfo {
  std::array<uint8_t, 4> signature{};
  uint32_t dateCreated = 0;
  uint32_t modCounter = 0;
  uint32_t activeCount = 0;
  uint32_t passwordCrc = 0;
  uint32_t baseNumber = 0;
  std::array<uint8_t, 1000> reserved{};  // kept exactly as read
  bool operator==(const JamHeaderInfo&) const = default;
};
void Encode(const JamHeaderInfo& info, std::span<uint8_t, kJamHeaderInfoSize> out);
JamHeaderInfo DecodeJamHeaderInfo(std::span<const uint8_t, kJamHeaderInfoSize> in);

// The fixed part of a message header; subfieldLength bytes of subfields follow.
struct JamMessageHeader {
  std::array<uint8_t, 4> signature{};
  uint16_t revision = 0;
  uint16_t reservedWord = 0;
  uint32_t subfieldLength = 0;
  uint32_t timesRead = 0;
  uint32_t msgIdCrc = 0;
  uint32_t replyCrc = 0;
  uint32_t replyTo = 0;
  uint32_t firstReply = 0;
  uint32_t nextReply = 0;
  uint32_t dateWritten = 0;
  uint32_t dateReceived = 0;
  uint32_t dateProcessed = 0;
  uint32_t messageNumber = 0;
  uint32_t attributes = 0;
  uint32_t attributes2 = 0;
  uint32_t textOffset = 0;
  uint32_t textLength = 0;
  uint32_t passwordCrc = 0;
  uint32_t cost = 0;
  bool operator==(const JamMessageHeader&) const = default;
};
void Encode(const JamMessageHeader& header, std::span<uint8_t, kJamHeaderFixedSize> out);
JamMessageHeader DecodeJamMessageHeader(std::span<const uint8_t, kJamHeaderFixedSize> in);
// A header that is a stored message: it carries the signature and is not
// marked deleted.
bool IsLiveHeader(const JamMessageHeader& header);

// The 8 bytes in front of each subfield's data.
struct JamSubfield {
  uint16_t id = 0;
  uint16_t idHigh = 0;
  uint32_t dataLength = 0;
  bool operator==(const JamSubfield&) const = default;
};
void Encode(const JamSubfield& sub, std::span<uint8_t, kJamSubfieldHeadSize> out);
JamSubfield DecodeJamSubfield(std::span<const uint8_t, kJamSubfieldHeadSize> in);

struct JamIndexRecord {
  uint32_t toCrc = kJamNoCrc;
  uint32_t headerOffset = kJamNoCrc;
  // A record points at a header unless its offset is negative as a signed
  // number (a deleted record has 0xFFFFFFFF). The addressee's checksum says
  // nothing about it: 0xFFFFFFFF is also the checksum of an empty name.
  // Whether that header is a message is the header's to tell.
  bool HoldsMessage() const { return static_cast<int32_t>(headerOffset) >= 0; }
  bool operator==(const JamIndexRecord&) const = default;
};
void Encode(const JamIndexRecord& rec, std::span<uint8_t, kJamIndexRecordSize> out);
JamIndexRecord DecodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize> in);

struct JamLastReadRecord {
  uint32_t userCrc = 0;
  uint32_t userId = 0;
  uint32_t lastRead = 0;
  uint32_t highRead = 0;
  bool operator==(const JamLastReadRecord&) const = default;
};
void Encode(const JamLastReadRecord& rec, std::span<uint8_t, kJamLastReadRecordSize> out);
JamLastReadRecord DecodeJamLastReadRecord(std::span<const uint8_t, kJamLastReadRecordSize> in);

}  // namespace vantrel
