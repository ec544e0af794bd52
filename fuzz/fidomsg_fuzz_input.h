// The layout of one *.MSG fuzz input: a count byte (up to four message
// files), then for each file a number byte-pair (little-endian; the file
// is named by it) and a two-byte length followed by that many bytes; what
// remains is the last-read file. Lengths larger than what remains are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::fuzz {

struct FidoMessageFile {
  uint16_t number = 1;
  std::string bytes;
};

struct FidoAreaBytes {
  std::vector<FidoMessageFile> messages;
  std::string lastRead;
};

inline FidoAreaBytes SplitFidoFuzzInput(const uint8_t* data, size_t size) {
  FidoAreaBytes out;
  size_t pos = 0;
  auto word = [&]() {
    uint16_t v = 0;
    for (int i = 0; i < 2; ++i) {
      v = static_cast<uint16_t>(v | ((pos < size ? data[pos] : 0) << (8 * i)));
      ++pos;
    }
    return v;
  };
  const int count = pos < size ? data[pos] % 5 : 0;
  ++pos;
  for (int i = 0; i < count; ++i) {
    FidoMessageFile f;
    f.number = word();
    size_t length = word();
    if (pos >= size) length = 0;
    if (length > size - std::min(pos, size)) length = size - std::min(pos, size);
    if (pos < size) f.bytes.assign(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
    out.messages.push_back(std::move(f));
  }
  if (pos < size) out.lastRead.assign(reinterpret_cast<const char*>(data + pos), size - pos);
  return out;
}

// The input SplitFidoFuzzInput turns into these files.
inline std::string JoinFidoFuzzInput(const FidoAreaBytes& area) {
  std::string out(1, static_cast<char>(area.messages.size()));
  auto word = [&out](size_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  for (const FidoMessageFile& f : area.messages) {
    word(f.number);
    word(f.bytes.size());
    out += f.bytes;
  }
  return out + area.lastRead;
}

}  // namespace vantrel::fuzz
