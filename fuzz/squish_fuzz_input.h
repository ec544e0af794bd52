// The layout of one Squish fuzz input: the bytes of the .sqd and .sqi files
// one after the other, preceded by their lengths (four bytes each,
// little-endian); the .sql file takes what remains. Lengths larger than what
// remains are cut, so every input names some area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::fuzz {

struct SquishAreaBytes {
  std::string data;      // .sqd
  std::string index;     // .sqi
  std::string lastRead;  // .sql
};

inline SquishAreaBytes SplitSquishFuzzInput(const uint8_t* bytes, size_t size) {
  SquishAreaBytes out;
  size_t lengths[2] = {0, 0};
  size_t pos = 0;
  for (size_t& length : lengths) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v |= static_cast<uint32_t>(pos < size ? bytes[pos] : 0) << (8 * i);
      ++pos;
    }
    length = v;
  }
  pos = pos < size ? pos : size;
  std::string* parts[2] = {&out.data, &out.index};
  for (int i = 0; i < 2; ++i) {
    const size_t take = lengths[i] < size - pos ? lengths[i] : size - pos;
    parts[i]->assign(reinterpret_cast<const char*>(bytes) + pos, take);
    pos += take;
  }
  out.lastRead.assign(reinterpret_cast<const char*>(bytes) + pos, size - pos);
  return out;
}

inline std::string JoinSquishFuzzInput(const SquishAreaBytes& area) {
  std::string out;
  for (const std::string* part : {&area.data, &area.index}) {
    const uint32_t n = static_cast<uint32_t>(part->size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  out += area.data + area.index + area.lastRead;
  return out;
}

}  // namespace vantrel::fuzz
