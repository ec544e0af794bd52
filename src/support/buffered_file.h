// Random-access byte reads and writes on one file through a single window
// buffer: the *.MSG base reads and writes its files one byte or one header
// field at a time, and the window turns that into block transfers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_access.h"

namespace vantrel {

class BufferedFile {
 public:
  // Init: an empty, closed window of bufSize bytes. ok() is false when the
  // buffer could not be had or bufSize is 0; such an object opens nothing.
  explicit BufferedFile(uint16_t bufSize);
  virtual ~BufferedFile();  // Done
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  bool ok() const { return !buffer.empty(); }

  virtual bool Open(const std::string& name, uint8_t mode);
  virtual bool Close();
  virtual bool Read(void* buf, uint16_t count, uint16_t& got);
  virtual bool Write(const void* buf, uint16_t count);
  virtual bool Seek(int32_t newPos);
  virtual bool FlushWindow();
  virtual bool LoadWindow();
  virtual int32_t FileSize();
  virtual int32_t Position();

  // Fields, in the order the window rules name them.
  FileVar file;
  std::vector<uint8_t> buffer;
  int32_t WindowStart = 0;
  int32_t BufSize = 0;
  uint16_t WindowLen = 0;
  int32_t FileLen = 0;
  bool Dirty = false;
  bool IsOpen = false;
  int32_t Pos = 0;
  // The length the file is known to have: its size when opened, raised by
  // every write-back to the end of the window written. Unlike FileLen it is
  // the length itself, so it tells exactly which positions hold file bytes.
  int32_t dataEnd = 0;
};

}  // namespace vantrel
