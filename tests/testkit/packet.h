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

// Reads the packed messages of a packet that a tosser wrote; an empty
// result for anything that is not a whole packet.
inline std::vector<PackedMessage> ReadPacket(const std::string& bytes) {
  std::vector<PackedMessage> messages;
  size_t pos = 58;
  auto word = [&bytes](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  // A NUL-terminated text starting at pos, at most `limit` bytes before the NUL.
  auto text = [&bytes, &pos](size_t limit, std::string& out) {
    const size_t end = bytes.find('\0', pos);
    if (end == std::string::npos || end - pos > limit) return false;
    out = bytes.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  if (bytes.size() < 60 || word(18) != 2) return {};
  while (pos + 2 <= bytes.size() && word(pos) == 2) {
    if (pos + 34 > bytes.size()) return {};
    PackedMessage m;
    m.orig.node = word(pos + 2);
    m.dest.node = word(pos + 4);
    m.orig.net = word(pos + 6);
    m.dest.net = word(pos + 8);
    m.attribute = word(pos + 10);
    m.cost = word(pos + 12);
    m.dateTime = bytes.substr(pos + 14, 20);
    m.dateTime.resize(m.dateTime.find('\0') == std::string::npos ? 20 : m.dateTime.find('\0'));
    pos += 34;
    if (!text(35, m.toName) || !text(35, m.fromName) || !text(71, m.subject) ||
        !text(bytes.size(), m.text)) {
      return {};
    }
    messages.push_back(m);
  }
  if (pos + 2 > bytes.size() || word(pos) != 0) return {};
  return messages;
}

}  // namespace vantrel::testing
