// Random-access byte reads and writes through one window buffer.
//
// The window holds the file's bytes from WindowStart to WindowStart +
// WindowLen - 1. FileLen is the known end of the file: its length when it was
// opened, raised by each write-back to the position of the last byte written.
// Writes at or beyond FileLen extend the window over bytes that are not in
// the file yet; everything else moves the window, writing a dirty one back
// first. The window is only ever extended over positions past the file's
// known length (dataEnd), never over file bytes it has not loaded, so a
// write-back cannot overwrite them with stale buffer contents.
#include "support/buffered_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace vantrel {

BufferedFile::BufferedFile(uint16_t bufSize) : BufSize(bufSize) {
  try {
    buffer.assign(bufSize, 0);
  } catch (const std::bad_alloc&) {
    buffer.clear();  // ok() reports the failed construction
  }
}

BufferedFile::~BufferedFile() {
  if (IsOpen) BufferedFile::Close();
}

bool BufferedFile::Open(const std::string& name, uint8_t mode) {
  // Without a window there is nothing to read or write through.
  if (!ok()) return false;
  OpenMode = mode;
  bool opened = true;
  if (IsOpen) opened = Close();
  if (!opened) return false;
  // Creating the missing file leaves OpenMode at read/write, deny none.
  if (!FileExists(name) && WriteFileStart(name, nullptr, 0) != kDosOk) return false;
  opened = AssignFileChecked(file, name) && ResetRetry(file, 1);
  IsOpen = opened;
  Pos = 0;
  WindowStart = 0;
  WindowLen = 0;
  Dirty = false;
  FileLen = FileSize();
  dataEnd = FileLen;
  return opened;
}

bool BufferedFile::Close() {
  if (Dirty && !FlushWindow()) return false;  // the file stays open, the window dirty
  if (CloseFile(file) != kDosOk) return false;
  IsOpen = false;
  return true;
}

bool BufferedFile::Seek(int32_t newPos) {
  if (!IsOpen) return false;
  const int64_t start = WindowStart;
  const int64_t target = newPos;
  if (target >= start && target <= start + WindowLen - 1) {
    // Inside the valid window.
    Pos = newPos;
  } else if (target >= start && target < start + BufSize - 1 && newPos >= FileLen &&
             start + WindowLen >= dataEnd) {
    // Appending: the window grows up to the new position over bytes that
    // are not in the file.
    Pos = newPos;
    if (target - start > WindowLen) {
      // A gap left before a write placed beyond the end reads as zero bytes.
      std::memset(buffer.data() + WindowLen, 0, static_cast<size_t>(target - start - WindowLen));
      WindowLen = static_cast<uint16_t>(target - start);
    }
  } else {
    // An empty window at the new place, filled by the next Read or Write.
    // A dirty window that cannot be written back stays where it is.
    if (Dirty && WindowLen > 0 && !FlushWindow()) return false;
    WindowStart = newPos;
    Pos = newPos;
    WindowLen = 0;
  }
  return true;
}

bool BufferedFile::Read(void* buf, uint16_t count, uint16_t& got) {
  got = 0;
  uint8_t* out = static_cast<uint8_t*>(buf);
  bool good = Seek(Pos);
  while (got < count && good) {
    if (WindowLen == 0) {
      if (!LoadWindow()) return false;
      // Nothing more in the file at this place.
      if (WindowLen == 0) break;
    }
    const int32_t valid = static_cast<int32_t>(WindowLen) - (Pos - WindowStart);
    const uint16_t n = static_cast<uint16_t>(std::clamp<int32_t>(count - got, 0, std::max(valid, 0)));
    std::memcpy(out + got, buffer.data() + (Pos - WindowStart), n);
    got = static_cast<uint16_t>(got + n);
    good = Seek(Pos + n);
    // FileLen lies one below the length after a write-back; the known
    // length decides whether bytes are left to read.
    if (Pos >= FileLen && Pos >= dataEnd) break;
    // A pass that delivered nothing and left the window in place can make
    // no progress.
    if (n == 0 && WindowLen != 0) break;
  }
  return good;
}

bool BufferedFile::Write(const void* buf, uint16_t count) {
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  uint16_t done = 0;
  bool good = IsOpen;
  // Positions are 32-bit signed: bytes that would lie beyond the last one
  // are not taken at all.
  if (static_cast<int64_t>(Pos) + count > INT32_MAX) return false;
  bool stalled = false;
  while (done < count && good) {
    int32_t n = count - done;
    const int32_t offset = Pos - WindowStart;
    if (Pos >= FileLen) {
      // Appending: the window grows over the bytes being written.
      int32_t len = WindowLen;
      if (offset + n > len) len = offset + n;
      if (len > BufSize) len = BufSize;
      WindowLen = static_cast<uint16_t>(len);
    }
    n = std::clamp<int32_t>(n, 0, std::max<int32_t>(static_cast<int32_t>(WindowLen) - offset, 0));
    if (n > 0) {
      std::memcpy(buffer.data() + offset, in + done, static_cast<size_t>(n));
      done = static_cast<uint16_t>(done + n);
      Dirty = true;
    }
    // Two passes in a row without a byte stored mean that the file is
    // shorter than it is known to be (cut by someone else): give up.
    if (n == 0 && stalled) return false;
    stalled = n == 0;
    good = Seek(Pos + n);
    if (good && WindowLen == 0) {
      // The window moved. A write that will not cover all of it needs the
      // bytes around it first.
      if (count - done < BufSize) {
        good = LoadWindow();
      } else {
        WindowLen = static_cast<uint16_t>(BufSize);
      }
    }
  }
  return good;
}

bool BufferedFile::FlushWindow() {
  const bool written = SeekChecked(file, static_cast<uint32_t>(WindowStart)) &&
                       BlockWriteRetry(file, buffer.data(), WindowLen);
  const int32_t last = WindowStart + WindowLen - 1;
  if (last > FileLen) FileLen = last;
  if (last + 1 > dataEnd) dataEnd = last + 1;
  if (written) Dirty = false;
  return written;
}

bool BufferedFile::LoadWindow() {
  if (Dirty && !FlushWindow()) return false;
  if (!SeekChecked(file, static_cast<uint32_t>(WindowStart))) return false;
  if (FileSize() <= WindowStart) {
    WindowLen = 0;
    return true;
  }
  uint16_t got = 0;
  // The window never reaches past the last 32-bit position.
  const auto want = static_cast<uint16_t>(std::min<int64_t>(BufSize, int64_t{INT32_MAX} - WindowStart));
  const bool read = BlockReadRetry(file, buffer.data(), want, got);
  WindowLen = got;
  return read;
}

int32_t BufferedFile::FileSize() { return static_cast<int32_t>(FileSizeOf(file)); }

int32_t BufferedFile::Position() { return Pos; }

}  // namespace vantrel
