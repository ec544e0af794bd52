// Writes small FidoNet packets (the FTS-0001 type 2 layout) for the tests
// that hand mail to a tosser: a 58-byte packet header, packed messages and
// the two zero bytes that end the packet. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

struct PacketAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

// One packed message. `text` is the message body as it travels: lines
// ended by CR, the AREA line and the control lines included.
struct PackedMessage {
  PacketAddress orig;
  PacketAddress dest;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::string dateTime;  // "DD Mon YY  HH:MM:SS", 19 characters
  std::string toName;
  std::string fromName;
  std::string subject;
  std::string text;
};

class PacketWriter {
 public:
  PacketWriter(const PacketAddress& orig, const PacketAddress& dest, const std::string& password)
      : orig_(orig), dest_(dest), password_(password) {}

  void Add(const PackedMessage& message) { messages_.push_back(message); }

  // The whole packet as bytes.
  std::string Bytes() const {
    std::string out;
    PutWord(out, orig_.node);
    PutWord(out, dest_.node);
    PutWord(out, 2024);  // year
    PutWord(out, 0);     // month, 0 = January
    PutWord(out, 15);    // day
    PutWord(out, 12);    // hour
    PutWord(out, 0);     // minute
    PutWord(out, 0);     // second
    PutWord(out, 0);     // baud
    PutWord(out, 2);     // packet type
    PutWord(out, orig_.net);
    PutWord(out, dest_.net);
    out.push_back('\0');  // product code
    out.push_back('\0');  // serial number
    PutField(out, password_, 8);
    PutWord(out, orig_.zone);
    PutWord(out, dest_.zone);
    out.append(20, '\0');  // fill
    for (const PackedMessage& m : messages_) {
      PutWord(out, 2);  // packed message type
      PutWord(out, m.orig.node);
      PutWord(out, m.dest.node);
      PutWord(out, m.orig.net);
      PutWord(out, m.dest.net);
      PutWord(out, m.attribute);
      PutWord(out, m.cost);
      PutField(out, m.dateTime, 20);
      PutString(out, m.toName, 36);
      PutString(out, m.fromName, 36);
      PutString(out, m.subject, 72);
      out += m.text;
      out.push_back('\0');
    }
    PutWord(out, 0);  // end of packet
    return out;
  }

 private:
  static void PutWord(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
  }
  // A fixed field of `size` bytes: the text, padded with NUL bytes.
  static void PutField(std::string& out, const std::string& text, size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
  }
  // A NUL-terminated text of at most size bytes, the NUL included.
  static void PutString(std::string& out, const std::string& text, size_t size) {
    out += text.substr(0, size - 1);
    out.push_back('\0');
  }

  PacketAddress orig_;
  PacketAddress dest_;
  std::string password_;
  std::vector<PackedMessage> messages_;
};

}  // namespace vantrel::testing
