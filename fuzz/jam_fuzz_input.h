// The layout of one fuzz input: the bytes of the four files of a JAM area
// one after the other, preceded by the lengths of the first three (four
// bytes each, little-endian); the last file takes what remains. Lengths
// larger than what remains are cut, so every input names some area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::fuzz {

struct JamAreaBytes {
  std::string header;  // .jhr
  std::string text;    // .jdt
  std::string index;   // .jdx
  std::string lastRead;  // .jlr
};

inline JamAreaBytes SplitFuzzInput(const uint8_t* data, size_t size) {
  JamAreaBytes out;
  size_t lengths[3] = {0, 0, 0};
  size_t pos = 0;
  for (size_t& length : lengths) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v |= static_cast<uint32_t>(pos < size ? data[pos] : 0) << (8 * i);
      ++pos;
    }
    length = v;
  }
  pos = pos < size ? pos : size;
  std::string* parts[3] = {&out.header, &out.text, &out.index};
  for (int i = 0; i < 3; ++i) {
    const size_t take = lengths[i] < size - pos ? lengths[i] : size - pos;
    parts[i]->assign(reinterpret_cast<const char*>(data) + pos, take);
    pos += take;
  }
  out.lastRead.assign(reinterpret_cast<const char*>(data) + pos, size - pos);
  return out;
}

inline std::string JoinFuzzInput(const JamAreaBytes& area) {
  std::string out;
  for (const std::string* part : {&area.header, &area.text, &area.index}) {
    const uint32_t n = static_cast<uint32_t>(part->size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  out += area.header + area.text + area.index + area.lastRead;
  return out;
}

}  // namespace vantrel::fuzz
