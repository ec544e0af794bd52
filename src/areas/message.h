// One message as a value: what the value-type area API (area.h) saves and
// reads. Texts are the bytes the area stores (code page 437 in a FidoNet
// area); nothing is converted on the way in or out.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "export.h"
#include "net_address.h"

namespace vantrel {

// The attribute flags a message can carry. A format that cannot store a
// flag drops it on saving and reads it back clear.
enum class Flag : uint8_t {
  kLocal,           // created on this system
  kHold,            // hold for pick-up
  kReceived,        // read by the addressee
  kPrivate,
  kCrash,
  kDirect,
  kKillSent,        // delete once sent
  kSent,
  kFileAttach,
  kReceiptRequest,  // return receipt requested
  kAuditRequest,
  kIsReceipt,       // this message is a return receipt
  kFileRequest,
};

inline constexpr std::array<Flag, 13> kAllFlags = {
    Flag::kLocal,       Flag::kHold,           Flag::kReceived,     Flag::kPrivate,
    Flag::kCrash,       Flag::kDirect,         Flag::kKillSent,     Flag::kSent,
    Flag::kFileAttach,  Flag::kReceiptRequest, Flag::kAuditRequest, Flag::kIsReceipt,
    Flag::kFileRequest,
};

// "local", "hold", "received", "private", "crash", "direct", "killSent",
// "sent", "fileAttach", "receiptRequest", "auditRequest", "isReceipt",
// "fileRequest".
VANTREL_EXPORT const char* FlagName(Flag flag);

// A set of flags.
class Flags {
 public:
  Flags() = default;
  Flags(std::initializer_list<Flag> flags) {
    for (Flag f : flags) Set(f);
  }
  bool Has(Flag flag) const { return (bits_ & Bit(flag)) != 0; }
  Flags& Set(Flag flag, bool on = true) {
    bits_ = on ? (bits_ | Bit(flag)) : (bits_ & ~Bit(flag));
    return *this;
  }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const Flags&) const = default;

 private:
  static uint32_t Bit(Flag flag) { return uint32_t{1} << static_cast<unsigned>(flag); }
  uint32_t bits_ = 0;
};

// How a message travels; a format that records it stores it with the
// message (JAM); echomail is also marked for export (Squish).
enum class MailKind : uint8_t { kLocal = 0, kEcho = 1, kNet = 2 };

// The date and time a message was written. Areas store the year as two
// digits (1980 to 2079); JAM keeps hours and minutes, Squish the seconds too.
struct DateTime {
  uint16_t year = 0;  // full year: 1996, 2026
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  bool operator==(const DateTime&) const = default;
};

struct Message {
  // The area's number of the message: set by Read and the iteration;
  // Save ignores it and returns the number the message got.
  int32_t number = 0;
  std::string from;
  std::string to;
  std::string subject;
  NetAddress orig;
  NetAddress dest;
  // Save: unset means the moment of saving. Read: unset when the area's date
  // and time texts do not form a date.
  std::optional<DateTime> written;
  Flags flags;
  // Save: unset means local. Read leaves it unset: areas do not give it back.
  std::optional<MailKind> kind;
  uint16_t cost = 0;
  int32_t replyTo = 0;     // the message this one answers
  int32_t firstReply = 0;  // the first message that answers this one
  int32_t nextReply = 0;   // the next message in the same reply chain
  // Control (kludge) lines without their leading character 1:
  // "MSGID: 2:250/12 5f3a01c2", "PID: Vantrel 3.0". Read gives those the
  // format keeps apart from the text (Squish control information) first,
  // then those in the text.
  std::vector<std::string> controlLines;
  // The text, one entry per line, without line ends.
  std::vector<std::string> lines;

  bool operator==(const Message&) const = default;
};

// What `stored` (a message as an area gave it back) lacks of `wanted` (the
// message that was saved), one readable line per difference: "from cut to
// 35 characters", "flag isReceipt dropped", "seconds of the time dropped".
// Empty when the area kept all of it. For a copy between formats, which
// must say what the target could not hold. Numbers, the kind and control
// lines that the format added of its own are not differences.
VANTREL_EXPORT std::vector<std::string> MessageLosses(const Message& wanted, const Message& stored);

}  // namespace vantrel
