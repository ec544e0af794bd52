// Little-endian bytes written out by hand for expectations and fixtures,
// and read back from raw area files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::testing {

class Bytes {
 public:
  Bytes& U16(uint16_t v) {
    bytes_ += static_cast<char>(v & 0xFF);
    bytes_ += static_cast<char>(v >> 8);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  Bytes& Text(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  // s NUL-padded to n bytes.
  Bytes& Field(const std::string& s, size_t n) {
    bytes_ += s;
    bytes_.append(n - s.size(), '\0');
    return *this;
  }
  Bytes& Zeros(size_t n) {
    bytes_.append(n, '\0');
    return *this;
  }
  // One JAM subfield: id, idHigh 0, length, data.
  Bytes& Subfield(uint16_t id, const std::string& data) {
    return U16(id).U16(0).U32(static_cast<uint32_t>(data.size())).Text(data);
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The little-endian 32-bit number at offset of bytes (which must hold it).
inline uint32_t Le32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes.at(offset + i));
  return v;
}

}  // namespace vantrel::testing
