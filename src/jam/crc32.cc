// Table-driven reflected CRC-32 (IEEE 802.3) and the name checksum of JAM.
#include "jam/crc32.h"

#include <array>

namespace vantrel {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

}  // namespace

uint32_t Crc32Step(uint8_t b, uint32_t crc) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

uint32_t JamStringCrc(std::string_view s) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : s) {
    // A to Z only are lowered, as LoCaseChar does; written out here so that
    // the loop needs no call per character.
    const auto b = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

}  // namespace vantrel
