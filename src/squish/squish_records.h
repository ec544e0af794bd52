// The records of a Squish area, as plain structs with codecs that move them
// to and from their little-endian on-disk bytes field by field.
//
//   .sqd  SquishBaseHeader (256 bytes), then frames: SquishFrameHeader,
//         SquishMessageHeader, control information, text
//   .sqi  SquishIndexEntry (12 bytes) per message, in ascending unique id
//   .sql  one 32-bit unique message id per user number
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "msgbase/net_address.h"
#include "support/text_util.h"

namespace vantrel {

inline constexpr uint32_t kSquishBaseHeaderSize = 256;
inline constexpr uint32_t kSquishBaseHeaderMax = 356;
inline constexpr uint32_t kSquishFrameHeaderSize = 28;
inline constexpr uint32_t kSquishMessageHeaderSize = 238;
inline constexpr uint32_t kSquishIndexEntrySize = 12;
inline constexpr uint32_t kSquishLastReadSize = 4;
inline constexpr uint32_t kSquishFrameId = 0xAFAE4453;
inline constexpr uint16_t kSquishFrameMessage = 0;
inline constexpr uint16_t kSquishFrameFree = 1;
inline constexpr uint8_t kSquishBaseNameField = 80;
inline constexpr uint8_t kSquishBaseNameStored = 78;  // 77 characters and the NUL

// Attribute bits of SquishMessageHeader::attributes.
enum SquishAttribute : uint32_t {
  kSquishPrivate = 0x0001,
  kSquishCrash = 0x0002,
  kSquishReceived = 0x0004,
  kSquishSent = 0x0008,
  kSquishFileAttach = 0x0010,
  kSquishKillSent = 0x0080,
  kSquishLocal = 0x0100,
  kSquishHold = 0x0200,
  kSquishFileRequest = 0x0800,
  kSquishReceiptRequest = 0x1000,
  kSquishIsReceipt = 0x2000,
  kSquishAuditRequest = 0x4000,
  kSquishScanned = 0x10000,
};

struct SquishBaseHeader {
  uint16_t headerLength = kSquishBaseHeaderSize;
  uint16_t reserved = 0;
  uint32_t messageCount = 0;
  uint32_t highestMessage = 0;
  uint32_t skipCount = 0;
  uint32_t highWater = 0;
  uint32_t nextUniqueId = 1;
  std::array<uint8_t, kSquishBaseNameField> baseName{};
  uint32_t firstFrame = 0;
  uint32_t lastFrame = 0;
  uint32_t firstFreeFrame = 0;
  uint32_t lastFreeFrame = 0;
  uint32_t endOfFile = kSquishBaseHeaderSize;
  uint32_t maxMessages = 0;
  uint16_t keepDays = 0;
  uint16_t frameHeaderSize = kSquishFrameHeaderSize;
  std::array<uint8_t, 124> reserved2{};
  bool operator==(const SquishBaseHeader&) const = default;
};

struct SquishFrameHeader {
  uint32_t frameId = kSquishFrameId;
  uint32_t nextFrame = 0;
  uint32_t prevFrame = 0;
  uint32_t frameLength = 0;
  uint32_t messageLength = 0;
  uint32_t controlLength = 0;
  uint16_t frameType = kSquishFrameMessage;
  uint16_t reserved = 0;
  bool operator==(const SquishFrameHeader&) const = default;
};

struct SquishMessageHeader {
  uint32_t attributes = 0;
  std::array<uint8_t, 36> from{};
  std::array<uint8_t, 36> to{};
  std::array<uint8_t, 72> subject{};
  NetAddress origAddress;
  NetAddress destAddress;
  uint32_t dateWritten = 0;  // stamp: DOS date word first, then the time word
  uint32_t dateArrived = 0;
  uint16_t utcOffset = 0;
  uint32_t replyTo = 0;
  std::array<uint32_t, 9> replies{};
  uint32_t uniqueId = 0;
  std::array<uint8_t, 20> fidoDate{};
  bool operator==(const SquishMessageHeader&) const = default;
};

struct SquishIndexEntry {
  uint32_t frameOffset = 0;
  uint32_t uniqueId = 0;
  uint32_t nameHash = 0;
  bool operator==(const SquishIndexEntry&) const = default;
};

void Encode(const SquishBaseHeader& h, std::span<uint8_t, kSquishBaseHeaderSize> out);
SquishBaseHeader DecodeSquishBaseHeader(std::span<const uint8_t, kSquishBaseHeaderSize> in);
void Encode(const SquishFrameHeader& h, std::span<uint8_t, kSquishFrameHeaderSize> out);
SquishFrameHeader DecodeSquishFrameHeader(std::span<const uint8_t, kSquishFrameHeaderSize> in);
void Encode(const SquishMessageHeader& h, std::span<uint8_t, kSquishMessageHeaderSize> out);
SquishMessageHeader DecodeSquishMessageHeader(
    std::span<const uint8_t, kSquishMessageHeaderSize> in);
void Encode(const SquishIndexEntry& e, std::span<uint8_t, kSquishIndexEntrySize> out);
SquishIndexEntry DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize> in);
// A run of index entries back to back, as the index file holds them: `out`
// (`in`) holds kSquishIndexEntrySize bytes for each entry. One call for a
// chunk of the index keeps the codec of every entry inlined in one loop.
void EncodeIndexEntries(std::span<const SquishIndexEntry> entries, std::span<uint8_t> out);
void DecodeIndexEntries(std::span<const uint8_t> in, std::span<SquishIndexEntry> entries);

// What keeps an index entry from naming a message, in a few words ("index
// entry at offset 0"), or nullptr when it may: its frame offset against the
// base header's length and the data file's size.
const char* SquishEntryFault(uint32_t offset, uint32_t headerLength, uint64_t fileSize);
// What keeps the frame an index entry names from holding a message ("frame
// id", "frame type"), or nullptr when it holds one: the frame header read at
// `offset`, the frame header size of the area and the data file's size.
const char* SquishMessageFrameFault(uint32_t offset, const SquishFrameHeader& frame,
                                    uint32_t frameHeaderSize, uint64_t fileSize);
// True when a message header may belong to the message of this unique id:
// it holds that id, or none (this program's writer leaves the field 0).
inline bool SquishHeaderHoldsId(const SquishMessageHeader& header, uint32_t uniqueId) {
  return header.uniqueId == 0 || header.uniqueId == uniqueId;
}

// The index hash of an addressee name: its characters up to the NUL, at most
// 35 of them, A-Z folded to lower case; bit 31 always clear.
uint32_t SquishNameHash(const std::string& name);

// A stored stamp holds the DOS date word at the lower address: the packed
// value with its two 16-bit halves exchanged (the same step both ways).
inline uint32_t SquishStamp(DosDateTime packed) { return (packed >> 16) | (packed << 16); }
inline DosDateTime SquishUnstamp(uint32_t stamp) { return (stamp >> 16) | (stamp << 16); }

// The date and time that a date text (MM-DD-YY, a year below 80 is 20xx) and
// a time text (HH:MM...) name; seconds 0.
DateTimeRec SquishDateFromTexts(const std::string& date, const std::string& time);
// "DD Mon YY  HH:MM:00": the FidoNet date text of a message header.
std::string SquishFidoDateText(const DateTimeRec& dt, const std::string& time);

}  // namespace vantrel
