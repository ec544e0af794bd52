// Little-endian field codecs for on-disk records. Records are moved to and
// from bytes field by field through these, never by casting a struct onto a
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint8_t GetU8(const uint8_t* p) { return p[0]; }
inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

// A length-prefixed text field of `capacity` characters (capacity + 1 bytes).
// A length byte above the capacity is taken as the capacity.
inline std::string GetShortString(const uint8_t* p, size_t capacity) {
  size_t len = p[0];
  if (len > capacity) len = capacity;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}
// Stores s cut to `capacity`; the bytes after the text are left as they are.
inline void PutShortString(uint8_t* p, size_t capacity, const std::string& s) {
  size_t len = s.size() < capacity ? s.size() : capacity;
  p[0] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) p[1 + i] = static_cast<uint8_t>(s[i]);
}

}  // namespace vantrel
