// The window file a *.MSG message is built in or read through. It takes
// over a file the area has just created or opened, so that a file is not
// looked up by name again (a name that another program may have removed
// or replaced in between); a file read is opened for writing only as the
// same file.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "support/buffered_file.h"

namespace vantrel {

class MessageFile : public BufferedFile {
 public:
  explicit MessageFile(uint16_t bufSize) : BufferedFile(bufSize) {}

  // Takes over the open file f of `size` bytes with an empty window at 0.
  // False when a file still open here cannot be closed first.
  bool Adopt(FileVar&& f, int32_t size) {
    if (IsOpen && !Close()) return false;
    file = std::move(f);
    IsOpen = true;
    Pos = 0;
    WindowStart = 0;
    WindowLen = 0;
    Dirty = false;
    FileLen = size;
    dataEnd = size;
    return true;
  }

  // Takes over the open file f of `size` bytes whose first `loaded` bytes
  // were read into the buffer already: the window holds them. False when a
  // file is still open here (its window would have been overwritten).
  bool AdoptLoaded(FileVar&& f, int32_t size, uint16_t loaded) {
    if (IsOpen || loaded > BufSize) return false;
    file = std::move(f);
    IsOpen = true;
    Pos = 0;
    WindowStart = 0;
    WindowLen = loaded;
    Dirty = false;
    FileLen = size;
    dataEnd = size;
    return true;
  }

  // Closes without writing the window back: for a file that is being
  // thrown away.
  void Abandon() {
    Dirty = false;
    if (IsOpen) Close();
    IsOpen = false;
    if (file.IsOpen()) CloseFile(file);
  }

  // Fills the window from the file as it stands; a window at the end of the
  // file stays empty. One read, without asking for the file's size first.
  bool LoadWindow() override {
    if (Dirty && !FlushWindow()) return false;
    if (!SeekChecked(file, static_cast<uint32_t>(WindowStart))) return false;
    uint16_t got = 0;
    // The window never reaches past the last 32-bit position.
    const auto want = static_cast<uint16_t>(std::min<int64_t>(BufSize, int64_t{INT32_MAX} - WindowStart));
    const bool read = BlockReadRetry(file, buffer.data(), want, got);
    WindowLen = got;
    return read;
  }

  // The byte at pos straight from the window, -1 when the window does not
  // hold it.
  int WindowByte(int32_t pos) const {
    const int64_t offset = int64_t{pos} - WindowStart;
    if (offset < 0 || offset >= WindowLen) return -1;
    return buffer[static_cast<size_t>(offset)];
  }
};

}  // namespace vantrel
