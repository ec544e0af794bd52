// One file of a Squish area: positioned transfers through the platform with
// DOS result codes, the file's size, truncation and the area's region lock.
// A transfer never wraps a 32-bit position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_access.h"

namespace vantrel {

class SquishFile {
 public:
  SquishFile() = default;
  SquishFile(const SquishFile&) = delete;
  SquishFile& operator=(const SquishFile&) = delete;

  // Opens an existing file read/write, deny none. When read/write is refused
  // as access denied or on a write-protected file system, the file is opened
  // read-only and `writeRefusal` keeps the code of the refusal (else 0).
  uint16_t Open(const std::string& name);
  uint16_t Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Name() const { return file_.name; }
  uint16_t WriteRefusal() const { return writeRefusal_; }

  // Reads up to count bytes; got tells how many there were.
  uint16_t Read(uint32_t offset, void* buf, uint32_t count, uint32_t* got);
  // Reads exactly count bytes; fewer is kDosReadPastEnd.
  uint16_t ReadExact(uint32_t offset, void* buf, uint32_t count);
  // Writes count bytes; fewer stored is kDosShortWrite, and bytes that
  // would pass the last 32-bit position are refused as such.
  uint16_t Write(uint32_t offset, const void* buf, uint32_t count);
  uint16_t Size(uint32_t* size);
  uint16_t Truncate(uint32_t size);
  // The one-byte lock on offset 0, retried while another program holds it.
  uint16_t Lock();
  uint16_t Unlock();

 private:
  FileVar file_;
  uint16_t writeRefusal_ = 0;
};

}  // namespace vantrel
