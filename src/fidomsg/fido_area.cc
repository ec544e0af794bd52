// Construction, the area directory, its scan into the number map, and the
// last-read file.
#include <algorithm>
#include <bit>
#include <new>

#include "fidomsg/fido_message_base.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/path_tests.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// One bit for every number from 0 to 32063, 64 numbers a word.
constexpr size_t kNumberMapWords = 501;
constexpr int32_t kNumberMapEnd = 64 * static_cast<int32_t>(kNumberMapWords);

}  // namespace

bool FidoMessageBase::directFlag = false;
std::string FidoMessageBase::msgIdText;

FidoMessageBase::FidoMessageBase() : msgFile(kFidoWindowSize), numberMap(kNumberMapWords, 0) {
  if (!msgFile.ok()) throw std::bad_alloc();
}

FidoMessageBase::~FidoMessageBase() {
  if (tempOpen) DiscardTempFile();
  CloseMessageFile();
  CloseAreaDirectory();
}

void FidoMessageBase::Destroy(bool /*freeObject*/) {
  if (msgOpen) CloseMessageFile();
  if (tempOpen) DiscardTempFile();
  CloseAreaDirectory();
}

void FidoMessageBase::CloseAreaDirectory() {
  if (areaHandle == kNoHandle) return;
  CurrentPlatform().CloseFile(areaHandle);
  areaHandle = kNoHandle;
}

uint16_t FidoMessageBase::CreateInArea(const std::string& name, FileHandle* handle) {
  if (areaHandle != kNoHandle) return CurrentPlatform().CreateNewFileIn(areaHandle, name, handle);
  return CurrentPlatform().CreateNewFile(areaDir + name, handle);
}

uint16_t FidoMessageBase::OpenInArea(const std::string& name, uint8_t mode, FileHandle* handle,
                                     uint32_t* size) {
  // Through the held directory by the name the scan found: a file that is
  // not there is gone, and no search in other cases follows.
  if (areaHandle != kNoHandle) return CurrentPlatform().OpenFileIn(areaHandle, name, mode, handle, size);
  // No directory held: the path, its name in whatever case.
  *size = 0;
  uint16_t rc = CurrentPlatform().OpenFile(areaDir + name, mode, handle);
  if (rc == kDosOk) rc = CurrentPlatform().FileSize(*handle, size);
  if (rc != kDosOk && *handle != kNoHandle) {
    CurrentPlatform().CloseFile(*handle);
    *handle = kNoHandle;
  }
  return rc;
}

uint16_t FidoMessageBase::RenameInArea(const std::string& from, const std::string& to) {
  if (areaHandle != kNoHandle) return CurrentPlatform().RenameFileIn(areaHandle, from, to);
  return RenameFileNoReplace(areaDir + from, areaDir + to);
}

void FidoMessageBase::SetAreaPath(const std::string& path) {
  CloseAreaDirectory();
  // A longer path is not cut: a shortened one would name another
  // directory.
  areaDirTooLong = path.size() > kFidoAreaDirLimit;
  areaDir = path.substr(0, kFidoAreaDirLimit);
  AddBackslash(areaDir);
}

uint16_t FidoMessageBase::OpenArea() {
  if (areaDirTooLong) return kDosPathNotFound;
  CloseAreaDirectory();
  // The directory is held first and its names are read through it.
  const uint16_t held = CurrentPlatform().OpenDirectory(SetTrailingBackslash(areaDir, false), &areaHandle);
  const uint16_t scan = RescanDirectory();
  if (held != kDosOk) {
    if (!AreaExists()) return kFidoNoAreaDir;
    return scan != kDosOk ? scan : held;
  }
  if (scan != kDosOk) CloseAreaDirectory();
  return scan;
}

uint16_t FidoMessageBase::CloseArea() {
  // Only what closing does counts: a header change of the message read last
  // that cannot be written back.
  const uint16_t before = lastStatus;
  lastStatus = kDosOk;
  CloseMessageFile();
  const uint16_t rc = lastStatus;
  if (rc == kDosOk) lastStatus = before;
  if (tempOpen) DiscardTempFile();
  CloseAreaDirectory();
  return rc;
}

uint16_t FidoMessageBase::CreateArea(uint16_t /*maxMessages*/, uint16_t /*keepDays*/) {
  if (areaDirTooLong) return kDosPathNotFound;
  return CreateDirPath(areaDir.empty() ? std::string(".") : areaDir) ? kDosOk : kFidoCreateFailed;
}

bool FidoMessageBase::AreaExists() {
  if (areaDirTooLong) return false;
  const std::string dir = SetTrailingBackslash(areaDir, false);
  return DirExists(dir.empty() ? std::string(".") : dir);
}

bool FidoMessageBase::AreaDirHoldsEntries() {
  if (!AreaExists()) return false;
  std::vector<DirEntry> found;
  const uint16_t rc = CurrentPlatform().FindFiles(
      areaDir + "*", kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive, &found, false);
  // A directory that cannot be read counts as holding something.
  return rc != kDosNoMoreFiles || !found.empty();
}

std::string FidoMessageBase::MessageName(int32_t n) const {
  if (!otherCaseNames.empty()) {
    if (auto it = otherCaseNames.find(n); it != otherCaseNames.end()) return it->second;
  }
  return FidoFileName(n);
}

uint16_t FidoMessageBase::RescanDirectory() {
  std::fill(numberMap.begin(), numberMap.end(), 0);
  highestMarked = -1;
  otherCaseNames.clear();
  if (areaHandle != kNoHandle) {
    // The names alone, through the held directory.
    std::vector<std::string> names;
    const uint16_t rc = CurrentPlatform().ListFilesIn(areaHandle, &names);
    for (const std::string& name : names) {
      std::optional<int32_t> n = FidoNumberOfName(name);
      if (!n) continue;
      // Two spellings of one number: the area's own form is opened.
      if (MessageExists(*n) && name != FidoFileName(*n)) continue;
      if (name != FidoFileName(*n)) {
        otherCaseNames[*n] = name;
      } else {
        otherCaseNames.erase(*n);
      }
      MarkNumber(*n, true);
    }
    return rc;
  }
  std::vector<DirEntry> found;
  const uint16_t rc =
      CurrentPlatform().FindFiles(areaDir + "*.MSG", kAttrReadOnly | kAttrArchive, &found, false);
  for (const DirEntry& e : found) {
    if (std::optional<int32_t> n = FidoNumberOfName(e.name)) MarkNumber(*n, true);
  }
  // An empty directory is no failure; one that cannot be read is.
  return rc == kDosNoMoreFiles ? kDosOk : rc;
}

bool FidoMessageBase::MessageExists(int32_t n) const {
  if (n < kFidoFirstNumber || n > kFidoLastNumber) return false;
  return ((numberMap[static_cast<size_t>(n) / 64] >> (n % 64)) & 1u) != 0;
}

int32_t FidoMessageBase::NextMarked(int32_t from) const {
  from = std::max(from, kFidoFirstNumber);
  if (from > kFidoLastNumber) return 0;
  size_t word = static_cast<size_t>(from) / 64;
  // The bits below `from` in its word are left out.
  uint64_t bits = numberMap[word] & (~uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++word == numberMap.size()) return 0;
    bits = numberMap[word];
  }
  const int32_t n = static_cast<int32_t>(64 * word) + std::countr_zero(bits);
  return n <= kFidoLastNumber ? n : 0;
}

int32_t FidoMessageBase::PreviousMarked(int32_t from) const {
  from = std::min(from, kFidoLastNumber);
  if (from < kFidoFirstNumber) return 0;
  size_t word = static_cast<size_t>(from) / 64;
  // The bits above `from` in its word are left out.
  uint64_t bits = numberMap[word] & (~uint64_t{0} >> (63 - from % 64));
  while (bits == 0) {
    if (word-- == 0) return 0;
    bits = numberMap[word];
  }
  const int32_t n = static_cast<int32_t>(64 * word) + 63 - std::countl_zero(bits);
  return n >= kFidoFirstNumber ? n : 0;
}

void FidoMessageBase::MarkNumber(int32_t n, bool present) {
  if (!present) otherCaseNames.erase(n);
  if (n < 0 || n >= kNumberMapEnd) return;
  if (present && highestMarked >= 0 && n > highestMarked) highestMarked = n;
  if (!present && n == highestMarked) highestMarked = -1;
  uint64_t& word = numberMap[static_cast<size_t>(n) / 64];
  const uint64_t mask = uint64_t{1} << (n % 64);
  word = present ? word | mask : word & ~mask;
}

int32_t FidoMessageBase::GetHighestNumber() {
  if (highestMarked >= 0) return highestMarked;
  highestMarked = 0;
  for (size_t i = numberMap.size(); i-- > 0;) {
    if (numberMap[i] != 0) {
      highestMarked = static_cast<int32_t>(64 * i + std::bit_width(numberMap[i]) - 1);
      break;
    }
  }
  return highestMarked;
}

int32_t FidoMessageBase::CountMessages() {
  int32_t count = 0;
  for (uint64_t word : numberMap) count += std::popcount(word);
  return count;
}

void FidoMessageBase::SetMailKind(uint8_t kind) { mailKind = kind; }

void FidoMessageBase::SetDefaultZone(uint16_t zone) { defaultZone = zone; }

int32_t FidoMessageBase::GetLastRead(int32_t user) {
  if (user < 0 || user > kLastReadUsers) return 0;
  const int64_t need = 2 * (int64_t{user} + 1);
  if (FileSizeByName(LastReadPath()) < need) return 0;
  uint8_t entry[2] = {0, 0};
  lastStatus = ReadBlockAt(LastReadPath(), entry, 2, static_cast<uint32_t>(2 * user));
  return lastStatus == kDosOk ? GetU16(entry) : 0;
}

namespace {

// Writers of the last-read file hold a lock on one byte far beyond its
// entries while they grow the file and store an entry, so that zeros
// written to grow it never cover an entry another writer has just stored.
constexpr uint32_t kLastReadLockOffset = 0x7FFFFFFF;
constexpr uint32_t kZeroChunk = 8000;

// Opens the last-read file for reading and writing, in whatever case its
// name is written; a missing one is created exclusively, in lower case.
uint16_t OpenLastRead(const std::string& path, FileVar& f) {
  AssignFileChecked(f, path);
  f.recSize = 1;
  uint16_t rc = CurrentPlatform().OpenFile(path, kOpenReadWriteDenyNone, &f.handle);
  if (rc == kDosFileNotFound) {
    rc = CurrentPlatform().CreateNewFile(path, &f.handle);
    if (rc == kDosFileExists) rc = CurrentPlatform().OpenFile(path, kOpenReadWriteDenyNone, &f.handle);
  }
  return rc;
}

uint16_t WriteOrError(FileVar& f, const void* buf, uint16_t count) {
  return BlockWriteRetry(f, buf, count) ? kDosOk : LastFileError;
}

}  // namespace

void FidoMessageBase::SetLastRead(int32_t user, int32_t number) {
  if (user < 0 || user > kLastReadUsers) {
    lastStatus = kDosInvalidParameter;
    return;
  }
  const uint32_t entryAt = static_cast<uint32_t>(2 * int64_t{user});
  FileVar f;
  uint16_t rc = OpenLastRead(LastReadPath(), f);
  if (rc == kDosOk) rc = LockRangeRetry(f, kLastReadLockOffset, 1);
  const bool locked = rc == kDosOk;
  uint32_t size = 0;
  if (rc == kDosOk) size = FileSizeOf(f, &rc);
  // The file grows with zero entries up to the user's; only the bytes it
  // lacks are written.
  if (rc == kDosOk && size < entryAt + 2) {
    const std::vector<uint8_t> zeros(kZeroChunk, 0);
    for (uint32_t at = size; rc == kDosOk && at < entryAt + 2; at += kZeroChunk) {
      SeekChecked(f, at);
      rc = WriteOrError(f, zeros.data(), static_cast<uint16_t>(std::min(kZeroChunk, entryAt + 2 - at)));
    }
  }
  // The entry is read first; only an entry that can be read is written.
  uint8_t entry[2] = {0, 0};
  uint16_t got = 0;
  if (rc == kDosOk) {
    SeekChecked(f, entryAt);
    if (!BlockReadRetry(f, entry, 2, got)) rc = LastFileError;
    if (rc == kDosOk && got != 2) rc = kDosReadPastEnd;
  }
  if (rc == kDosOk) {
    PutU16(entry, static_cast<uint16_t>(number));
    SeekChecked(f, entryAt);
    rc = WriteOrError(f, entry, 2);
  }
  if (locked) {
    const uint16_t unlocked = UnlockRange(f, kLastReadLockOffset, 1);
    if (rc == kDosOk) rc = unlocked;
  }
  if (f.IsOpen()) {
    const uint16_t closed = CloseFile(f);
    if (rc == kDosOk) rc = closed;
  }
  lastStatus = rc;
}

}  // namespace vantrel
