// Shared file access for the message bases: every file is opened deny-none,
// opens, block transfers and region locks are retried while the system
// answers "lock violation" (access denied is final), and small whole
// operations are offered by file name.
#pragma once

#include <cstdint>
#include <string>

#include "support/platform.h"

namespace vantrel {

// Access-and-sharing bytes for OpenMode.
inline constexpr uint8_t kOpenReadDenyNone = 0x40;
inline constexpr uint8_t kOpenReadWriteDenyNone = 0x42;

inline constexpr int kRetryCount = 150;
inline constexpr uint32_t kLockRetryDelay = 100;  // milliseconds

// Passed to the system as the access-and-sharing mode of every open of an
// existing file; set just before the open. Each thread has its own, so
// areas used in different threads do not disturb each other; initially 2.
extern thread_local constinit uint8_t OpenMode;
// Code of the last attempt of AssignFileChecked, ResetRetry, BlockReadRetry
// or BlockWriteRetry (0 after success), of this thread.
extern thread_local constinit uint16_t LastFileError;

// A file variable: the name it is bound to, the handle while open, its record
// size and its own position (counted in records of recSize bytes). Closing
// happens explicitly (CloseFile); the destructor closes a file still open so
// that no handle leaks on an early return.
class FileVar {
 public:
  FileVar() = default;
  ~FileVar();
  FileVar(const FileVar&) = delete;
  FileVar& operator=(const FileVar&) = delete;
  FileVar(FileVar&& other) noexcept;
  FileVar& operator=(FileVar&& other) noexcept;

  std::string name;
  FileHandle handle = kNoHandle;
  uint16_t recSize = 1;
  uint32_t position = 0;  // in records

  bool IsOpen() const { return handle != kNoHandle; }
};

// Binding a name does not touch the disk.
bool AssignFileChecked(FileVar& f, const std::string& name);
// Opens the existing file bound to f with OpenMode, retried on error 33.
bool ResetRetry(FileVar& f, uint16_t recSize);
// Creates (or truncates) the file bound to f, record size recSize; the result
// is the DOS code.
uint16_t RewriteFile(FileVar& f, uint16_t recSize);
// Opens the existing file bound to f, which must have been made by
// UniqueFileName, for reading and writing; the result is the DOS code.
uint16_t OpenTempFile(FileVar& f, uint16_t recSize);
// Reads count records at f's position; got = records actually read.
bool BlockReadRetry(FileVar& f, void* buf, uint16_t count, uint16_t& got);
// Writes count records at f's position; fewer stored is error 101.
bool BlockWriteRetry(FileVar& f, const void* buf, uint16_t count);
// Moves f's position to record pos.
bool SeekChecked(FileVar& f, uint32_t pos);
// Size of the open file in records of its record size; 0 on error.
uint32_t FileSizeOf(FileVar& f, uint16_t* error = nullptr);
// Truncates the open file at its position.
uint16_t TruncateHere(FileVar& f);
// Closes f; the result is the DOS code (6 when it was not open).
uint16_t CloseFile(FileVar& f);

uint16_t LockRange(FileVar& f, uint32_t offset, uint32_t length);
uint16_t LockRangeRetry(FileVar& f, uint32_t offset, uint32_t length);
uint16_t UnlockRange(FileVar& f, uint32_t offset, uint32_t length);
inline uint16_t LowWord(uint32_t l) { return static_cast<uint16_t>(l & 0xFFFF); }
inline uint16_t HighWord(uint32_t l) { return static_cast<uint16_t>(l >> 16); }

// True for the answers that refuse writing to a file that can still be
// read: access denied (permissions) and a read-only file system.
inline bool RefusesWriting(uint16_t code) {
  return code == kDosAccessDenied || code == kDosWriteProtected;
}

int32_t FileSizeByName(const std::string& name);
bool FileExists(const std::string& name);
bool DirExists(const std::string& path);

uint16_t ReadBlockAt(const std::string& name, void* buf, uint16_t count, uint32_t offset);
uint16_t ReadFileStart(const std::string& name, void* buf, uint16_t count);
uint16_t WriteBlockAt(const std::string& name, const void* buf, uint16_t count, uint32_t offset);
uint16_t WriteFileStart(const std::string& name, const void* buf, uint16_t count);
uint16_t ExtendFile(const std::string& name, uint32_t newSize);

// Full name of a new, uniquely named file in dir ("" = the current
// directory). The file is created exclusively and left in place, empty, so
// that nobody can plant a file or link under its name; the caller opens it
// with OpenTempFile and deletes it when done. Empty on failure.
std::string UniqueFileName(const std::string& dir);
bool CreateDirPath(const std::string& path);
// Deletes a file by name; the DOS code.
uint16_t EraseFile(const std::string& name);
// Renames a file by name without ever replacing an existing target.
uint16_t RenameFileNoReplace(const std::string& from, const std::string& to);
// Puts a finished file in place of another in one step (see
// Platform::ReplaceFile).
uint16_t ReplaceFileAtomically(const std::string& from, const std::string& to);

}  // namespace vantrel
