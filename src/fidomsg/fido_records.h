// The stored message file of a *.MSG area: a 190-byte fixed header of
// little-endian fields followed by the text, and the texts and names that
// go with it (the header's date text, message file names).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr uint32_t kFidoHeaderSize = 190;

// Offsets of the header fields.
inline constexpr uint32_t kFidoFromOffset = 0;
inline constexpr uint32_t kFidoToOffset = 36;
inline constexpr uint32_t kFidoSubjectOffset = 72;
inline constexpr uint32_t kFidoDateOffset = 144;
inline constexpr uint32_t kFidoTimeOffset = 155;  // the time part of the date text
inline constexpr uint32_t kFidoTimesReadOffset = 164;
inline constexpr uint32_t kFidoDestNodeOffset = 166;
inline constexpr uint32_t kFidoOrigNodeOffset = 168;
inline constexpr uint32_t kFidoCostOffset = 170;
inline constexpr uint32_t kFidoOrigNetOffset = 172;
inline constexpr uint32_t kFidoDestNetOffset = 174;
inline constexpr uint32_t kFidoDestZoneOffset = 176;
inline constexpr uint32_t kFidoOrigZoneOffset = 178;
inline constexpr uint32_t kFidoDestPointOffset = 180;
inline constexpr uint32_t kFidoOrigPointOffset = 182;
inline constexpr uint32_t kFidoReplyToOffset = 184;
inline constexpr uint32_t kFidoAttributeOffset = 186;
inline constexpr uint32_t kFidoNextReplyOffset = 188;

// Field sizes; a text field holds its characters and one NUL.
inline constexpr uint8_t kFidoNameSize = 36;
inline constexpr uint8_t kFidoSubjectSize = 72;
inline constexpr uint8_t kFidoDateSize = 20;

// Attribute bits.
enum FidoAttr : uint16_t {
  kFidoPrivate = 0x0001,
  kFidoCrash = 0x0002,
  kFidoReceived = 0x0004,
  kFidoSent = 0x0008,
  kFidoFileAttach = 0x0010,
  kFidoKillSent = 0x0080,
  kFidoLocal = 0x0100,
  kFidoHold = 0x0200,
  kFidoFileRequest = 0x0800,
  kFidoReceiptRequest = 0x1000,
  kFidoIsReceipt = 0x2000,
  kFidoAuditRequest = 0x4000,
};

struct FidoMessageHeader {
  std::string fromName;   // at most 35 characters
  std::string toName;     // at most 35 characters
  std::string subject;    // at most 71 characters
  std::string dateTime;   // at most 19 characters
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t destZone = 0;
  uint16_t origZone = 0;
  uint16_t destPoint = 0;
  uint16_t origPoint = 0;
  uint16_t replyTo = 0;
  uint16_t attribute = 0;
  uint16_t nextReply = 0;
  bool operator==(const FidoMessageHeader&) const = default;
};

// Texts are stored NUL-terminated and cut to their field; the bytes after
// the NUL are zero.
void Encode(const FidoMessageHeader& h, std::span<uint8_t, kFidoHeaderSize> out);
FidoMessageHeader DecodeFidoMessageHeader(std::span<const uint8_t, kFidoHeaderSize> in);

// The 11 bytes stored at 144 for a date text "MM-DD-YY": "DD Mon YY  ".
std::string FidoHeaderDate(const std::string& dateText);
// The bytes stored from 155 for a time text: HH:MM:00 for "HH:MM", the
// first eight characters of a longer one; never more than eight.
std::string FidoHeaderTime(const std::string& timeText);

// The message's date text "MM-DD-YY" and time text "HH:MM" read from the
// header's date field in one of the four layouts other programs write;
// nullopt when it is none of them.
struct FidoDateTexts {
  std::string date;
  std::string time;
};
std::optional<FidoDateTexts> ParseFidoHeaderDate(std::string_view field);

// Message numbers the area recognises.
inline constexpr int32_t kFidoFirstNumber = 1;
inline constexpr int32_t kFidoLastNumber = 31999;
// The number of the first message saved into an area without messages.
inline constexpr int32_t kFidoFirstNewNumber = 2;

// The number a directory entry's name stands for ("17.MSG" -> 17), or
// nullopt when the name is not a message file the area recognises: no
// decimal number before the first ".", or one outside 1..31999.
std::optional<int32_t> FidoNumberOfName(const std::string& name);
// The name a message file is created with: the number and ".msg".
std::string FidoFileName(int32_t number);

}  // namespace vantrel
