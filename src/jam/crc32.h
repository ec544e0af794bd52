// CRC-32 (reflected, polynomial 0xEDB88320) and the name checksum JAM uses.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

uint32_t Crc32Step(uint8_t b, uint32_t crc);
// CRC-32 of the lower-cased text, starting at 0xFFFFFFFF and not inverted
// at the end; "" gives 0xFFFFFFFF.
uint32_t JamStringCrc(std::string_view s);

}  // namespace vantrel
