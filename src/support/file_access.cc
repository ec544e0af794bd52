/*
 * Gives record-based file access on top of the current platform's handle calls. A FileVar carries
 * the name, handle, record size and position; a file is assigned a name, opened, then moved
 * through by seeks and transfers that turn the record position into a byte offset. Steps that
 * return bool leave their code in LastFileError, apart from SeekChecked, while those that return a
 * code do not store it there themselves. The helpers at the end open, use and close a file by name
 * in one call.
 */
#include "support/file_access.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "support/path_tests.h"

namespace vantrel {

// The mode the next ResetRetry opens with, kept per thread. ReadBlockAt and OpenOrCreate set it
// and do not restore it, so code that needs a certain mode sets it right before opening.
thread_local constinit uint8_t OpenMode = 2;
thread_local constinit uint16_t LastFileError = 0;

// The result of this close is lost; call CloseFile first where a failed close matters.
FileVar::~FileVar() {
  if (IsOpen()) CurrentPlatform().CloseFile(handle);
}

// The source is left with kNoHandle, so just one of the two objects closes the file.
FileVar::FileVar(FileVar&& other) noexcept
    : name(std::move(other.name)),
      handle(std::exchange(other.handle, kNoHandle)),
      recSize(other.recSize),
      position(other.position) {}

FileVar& FileVar::operator=(FileVar&& other) noexcept {
  // Without this test, moving an object onto itself would close its own file.
  if (this != &other) {
    if (IsOpen()) CurrentPlatform().CloseFile(handle);
    name = std::move(other.name);
    handle = std::exchange(other.handle, kNoHandle);
    recSize = other.recSize;
    position = other.position;
  }
  return *this;
}

bool AssignFileChecked(FileVar& f, const std::string& name) {
  if (f.IsOpen()) CloseFile(f);
  f.name = name;
  f.position = 0;
  LastFileError = kDosOk;
  return true;
}

namespace {

// Runs one step until it answers something other than a lock conflict, at
// most kRetryCount times, without pausing. Access denied is final: on Linux
// it means the permissions refuse the step, and asking again cannot change
// that.
template <typename Step>
uint16_t RetryOnLockConflict(Step step) {
  // Starting from the conflict code is what lets the loop make its first attempt.
  uint16_t code = kDosLockViolation;
  for (int left = kRetryCount; left > 0 && code == kDosLockViolation; --left) code = step();
  return code;
}

// Byte positions and file lengths are 32-bit: a transfer whose bytes would
// reach 4 GiB is refused, never taken modulo 2^32 into the file's start, and
// a file position never wraps.
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;

// Widened before multiplying, since the product can pass 32 bits: position 100000 with records of
// 50000 bytes is offset 5000000000.
uint64_t ByteOffset(const FileVar& f) { return uint64_t{f.position} * f.recSize; }

// Whole records of f in `bytes`. Most files count in bytes, and for them no
// division is made (it costs more than the rest of a transfer's
// bookkeeping).
uint32_t WholeRecords(const FileVar& f, uint32_t bytes) {
  return f.recSize == 1 ? bytes : bytes / f.recSize;
}

uint16_t OpenWithMode(FileVar& f, uint16_t recSize, uint8_t mode) {
  if (f.IsOpen()) CloseFile(f);
  // A record size of 0 becomes 1, which keeps WholeRecords from dividing by zero.
  f.recSize = recSize == 0 ? 1 : recSize;
  f.position = 0;
  return CurrentPlatform().OpenFile(f.name, mode, &f.handle);
}

}  // namespace

bool ResetRetry(FileVar& f, uint16_t recSize) {
  uint8_t mode = OpenMode;
  LastFileError = RetryOnLockConflict([&] { return OpenWithMode(f, recSize, mode); });
  return LastFileError == kDosOk;
}

// Makes a single attempt and returns its code; unlike ResetRetry it leaves LastFileError alone.
uint16_t RewriteFile(FileVar& f, uint16_t recSize) {
  if (f.IsOpen()) CloseFile(f);
  f.recSize = recSize == 0 ? 1 : recSize;
  f.position = 0;
  return CurrentPlatform().CreateFile(f.name, &f.handle);
}

uint16_t OpenTempFile(FileVar& f, uint16_t recSize) {
  return OpenWithMode(f, recSize, kOpenReadWriteDenyNone);
}

bool BlockReadRetry(FileVar& f, void* buf, uint16_t count, uint16_t& got) {
  got = 0;
  if (!f.IsOpen()) {
    LastFileError = kDosInvalidHandle;
    return false;
  }
  const uint64_t offset = ByteOffset(f);
  if (offset >= kMaxFileLength) {
    LastFileError = kDosOk;  // nothing is stored there: a read past the end
    return true;
  }
  // A file is at most 4 GiB - 1 bytes long.
  const uint32_t bytes = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{count} * f.recSize, kMaxFileLength - offset));
  uint32_t gotBytes = 0;
  LastFileError = RetryOnLockConflict([&] {
    return CurrentPlatform().ReadAt(f.handle, static_cast<uint32_t>(offset), buf, bytes, &gotBytes);
  });
  // Only whole records count. With 128-byte records and 300 bytes read, got is 2 and the position
  // moves by 2, to the start of the partial record, although its 44 bytes were transferred too. A
  // count of 0 with a true result means that no whole record was left.
  got = static_cast<uint16_t>(WholeRecords(f, gotBytes));
  f.position += got;
  return LastFileError == kDosOk;
}

bool BlockWriteRetry(FileVar& f, const void* buf, uint16_t count) {
  if (!f.IsOpen()) {
    LastFileError = kDosInvalidHandle;
    return false;
  }
  // Cannot overflow: 65535 records of 65535 bytes are 4294836225 bytes, which still fits 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(count) * f.recSize;
  const uint64_t offset = ByteOffset(f);
  if (offset + bytes > kMaxFileLength) {
    LastFileError = kDosShortWrite;  // no byte of it can be stored
    return false;
  }
  uint32_t written = 0;
  LastFileError = RetryOnLockConflict([&] {
    return CurrentPlatform().WriteAt(f.handle, static_cast<uint32_t>(offset), buf, bytes, &written);
  });
  // The position moves past the whole records stored even when the step failed, so a caller that
  // repeats the write must seek back first.
  f.position += WholeRecords(f, written);
  if (LastFileError == kDosOk && written < bytes) LastFileError = kDosShortWrite;
  return LastFileError == kDosOk;
}

// Only sets the position and does not touch the file, so a place beyond the end is accepted here
// and matters at the next transfer. A failure does not set LastFileError.
bool SeekChecked(FileVar& f, uint32_t pos) {
  if (!f.IsOpen()) return false;
  f.position = pos;
  return true;
}

// A result of 0 means an empty file, one shorter than a record, or a failure; pass error to tell
// them apart.
uint32_t FileSizeOf(FileVar& f, uint16_t* error) {
  uint32_t size = 0;
  uint16_t rc = f.IsOpen() ? CurrentPlatform().FileSize(f.handle, &size) : kDosInvalidHandle;
  if (error != nullptr) *error = rc;
  return rc == kDosOk ? WholeRecords(f, size) : 0;
}

uint16_t TruncateHere(FileVar& f) {
  if (!f.IsOpen()) return kDosInvalidHandle;
  const uint64_t offset = ByteOffset(f);
  if (offset > kMaxFileLength) return kDosInvalidParameter;
  return CurrentPlatform().Truncate(f.handle, static_cast<uint32_t>(offset));
}

uint16_t CloseFile(FileVar& f) {
  if (!f.IsOpen()) return kDosInvalidHandle;
  uint16_t rc = CurrentPlatform().CloseFile(f.handle);
  // The handle is given up even when the close failed, so the destructor does not close it a
  // second time.
  f.handle = kNoHandle;
  return rc;
}

// Offset and length are passed on as they are, not scaled by the record size. This makes one
// attempt; LockRangeRetry adds the waiting.
uint16_t LockRange(FileVar& f, uint32_t offset, uint32_t length) {
  if (!f.IsOpen()) return kDosInvalidHandle;
  uint16_t rc = CurrentPlatform().LockRegion(f.handle, offset, length);
  return rc == kDosInvalidFunction ? kDosOk : rc;  // no file sharing: always locked
}

uint16_t LockRangeRetry(FileVar& f, uint32_t offset, uint32_t length) {
  uint16_t code = kDosLockViolation;
  for (int left = kRetryCount; left > 0 && code == kDosLockViolation; --left) {
    code = LockRange(f, offset, length);
    // Sleeps after every conflict, the last included, so a lock that stays taken holds the caller
    // for about kRetryCount times kLockRetryDelay milliseconds.
    if (code == kDosLockViolation) CurrentPlatform().SleepMs(kLockRetryDelay);
  }
  return code == kDosInvalidFunction ? kDosOk : code;
}

uint16_t UnlockRange(FileVar& f, uint32_t offset, uint32_t length) {
  if (!f.IsOpen()) return kDosInvalidHandle;
  uint16_t rc = CurrentPlatform().UnlockRegion(f.handle, offset, length);
  return rc == kDosInvalidFunction ? kDosOk : rc;
}

// Returns -1 when the search fails or finds nothing, so an empty file (0) can be told from a
// missing one.
int32_t FileSizeByName(const std::string& name) {
  std::vector<DirEntry> found;
  if (CurrentPlatform().FindFiles(name, 0x3F, &found, true) != kDosOk || found.empty()) return -1;
  return static_cast<int32_t>(found.front().size);
}

bool FileExists(const std::string& name) {
  std::vector<DirEntry> found;
  return CurrentPlatform().FindFiles(name, 0x23, &found, true) == kDosOk && !found.empty();
}

bool DirExists(const std::string& path) {
  std::string p = SetTrailingBackslash(path, false);
  if (p.empty()) p.assign(1, '\\');  // the root directory itself
  std::vector<DirEntry> found;
  if (CurrentPlatform().FindFiles(p, 0x3F, &found, true) != kDosOk || found.empty()) return false;
  return (found.front().attr & kAttrDirectory) != 0;
}

uint16_t ReadBlockAt(const std::string& name, void* buf, uint16_t count, uint32_t offset) {
  // A code of its own for a missing file, returned before any open; LastFileError keeps its
  // earlier value.
  if (!FileExists(name)) return 8888;
  FileVar f;
  if (!AssignFileChecked(f, name)) return LastFileError;
  OpenMode = kOpenReadDenyNone;
  if (!ResetRetry(f, 1)) return LastFileError;
  if (!SeekChecked(f, offset)) return kDosInvalidHandle;
  uint16_t got = 0;
  // Reaching the end of the file early is not an error here, and the number of bytes read is not
  // reported to the caller.
  if (!BlockReadRetry(f, buf, count, got)) return LastFileError;
  return CloseFile(f);
}

uint16_t ReadFileStart(const std::string& name, void* buf, uint16_t count) {
  return ReadBlockAt(name, buf, count, 0);
}

namespace {

// Opens name for reading and writing, creating it when it does not exist.
// The creation is exclusive: a file another program made in the meantime is
// opened as it is, never truncated.
uint16_t OpenOrCreate(FileVar& f, const std::string& name) {
  if (!AssignFileChecked(f, name)) return LastFileError;
  OpenMode = kOpenReadWriteDenyNone;
  if (!FileExists(name)) {
    // CreateNewFile works on the bare handle, so the record size and position that OpenWithMode
    // would set are set here.
    f.recSize = 1;
    f.position = 0;
    uint16_t rc = CurrentPlatform().CreateNewFile(name, &f.handle);
    // Success leaves here as well, with the new file open; only a file that appeared after the
    // check goes on to the ordinary open.
    if (rc != kDosFileExists) return rc;
  }
  return ResetRetry(f, 1) ? kDosOk : LastFileError;
}

}  // namespace

uint16_t WriteBlockAt(const std::string& name, const void* buf, uint16_t count, uint32_t offset) {
  FileVar f;
  uint16_t code = OpenOrCreate(f, name);
  if (code == kDosOk && !SeekChecked(f, offset)) code = kDosInvalidHandle;
  // A count of 0 skips the write, so buf may then be null and the call just creates a missing
  // file; BufferedFile::Open uses it that way.
  if (code == kDosOk && count > 0 && !BlockWriteRetry(f, buf, count)) code = LastFileError;
  if (code == kDosOk) code = CloseFile(f);
  return code;
}

uint16_t WriteFileStart(const std::string& name, const void* buf, uint16_t count) {
  return WriteBlockAt(name, buf, count, 0);
}

// Appends zero bytes until the file has newSize bytes; a file already that long is left as it is.
uint16_t ExtendFile(const std::string& name, uint32_t newSize) {
  constexpr uint32_t kChunk = 8000;
  std::vector<uint8_t> zeros;
  try {
    zeros.assign(kChunk, 0);
  } catch (const std::bad_alloc&) {
    return 10;
  }
  FileVar f;
  uint16_t code = OpenOrCreate(f, name);
  uint32_t size = 0;
  if (code == kDosOk) {
    size = FileSizeOf(f, &code);
    if (code == kDosOk) SeekChecked(f, size);
  }
  // Signed 64-bit arithmetic keeps a newSize below one chunk from wrapping. Growing from 3000 to
  // 20000 writes at 3000 and 11000, stops at 19000, and leaves 1000 bytes for the last write. That
  // rest is at most one chunk, so it fits the 16-bit count.
  while (code == kDosOk && static_cast<int64_t>(newSize) - kChunk > static_cast<int64_t>(size)) {
    if (!BlockWriteRetry(f, zeros.data(), kChunk)) code = LastFileError;
    size += kChunk;
  }
  if (code == kDosOk && size < newSize) {
    if (!BlockWriteRetry(f, zeros.data(), static_cast<uint16_t>(newSize - size))) code = LastFileError;
  }
  if (code == kDosOk) code = CloseFile(f);
  return code;
}

// The name is claimed by creating the file, so on success an empty file exists and is the caller's
// to fill or delete. An empty string means failure.
std::string UniqueFileName(const std::string& dir) {
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = generator();
    std::string name = base;
    // Takes the low 32 bits, lowest digit first: 0x1234ABCD gives DCBA4321.
    for (int i = 0; i < 8; ++i) name += kHex[(bits >> (4 * i)) & 0xF];
    FileHandle handle = kNoHandle;
    uint16_t rc = CurrentPlatform().CreateNewFile(name, &handle);
    // Only a name already taken is worth another draw; other errors end the search.
    if (rc == kDosFileExists) continue;
    if (rc != kDosOk) return std::string();
    if (CurrentPlatform().CloseFile(handle) != kDosOk) {
      CurrentPlatform().DeleteFile(name);
      return std::string();
    }
    return name;
  }
  return std::string();
}

bool CreateDirPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (!DirExists(p)) {
    // Host paths use slashes as well as backslashes; both separate levels.
    for (size_t i = 1; i < p.size(); ++i) {
      // For C:\A\B the separator after the colon is skipped, C:\A is made here and the full path
      // below. Results are ignored because levels that exist already may refuse; the final
      // DirExists decides.
      if ((p[i] == '\\' || p[i] == '/') && p[i - 1] != ':') CurrentPlatform().MakeDirectory(p.substr(0, i));
    }
    CurrentPlatform().MakeDirectory(p);
  }
  return DirExists(p);
}

uint16_t EraseFile(const std::string& name) { return CurrentPlatform().DeleteFile(name); }

uint16_t RenameFileNoReplace(const std::string& from, const std::string& to) {
  return CurrentPlatform().RenameFile(from, to);
}

uint16_t ReplaceFileAtomically(const std::string& from, const std::string& to) {
  return CurrentPlatform().ReplaceFile(from, to);
}

}  // namespace vantrel
