/*
 * Checks every transfer against the state Open left behind before the platform sees it, and
 * answers with a DOS code when it cannot go ahead. Reading and locking depend on the handle alone,
 * while Write and Truncate also return the kept refusal, so a file opened read-only still reads
 * normally. Ranges are added up in 64 bits, because a 32-bit sum could wrap to a small offset.
 */
#include "squish/squish_file.h"

#include "support/platform.h"

namespace vantrel {

namespace {
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;
}  // namespace

uint16_t SquishFile::Open(const std::string& name) {
  if (file_.IsOpen()) Close();
  file_.name = name;
  writeRefusal_ = 0;
  Platform& p = CurrentPlatform();
  uint16_t rc = p.OpenFile(name, kOpenReadWriteDenyNone, &file_.handle);
  // Other failures, such as a missing file, are returned without a second try. If the read-only
  // open fails too, its code is returned and writeRefusal_ stays 0.
  if (rc == kDosAccessDenied || rc == kDosWriteProtected) {
    const uint16_t refusal = rc;
    rc = p.OpenFile(name, kOpenReadDenyNone, &file_.handle);
    if (rc == kDosOk) writeRefusal_ = refusal;
  }
  if (rc != kDosOk) file_.handle = kNoHandle;
  return rc;
}

uint16_t SquishFile::Close() {
  if (!file_.IsOpen()) return kDosOk;
  return CloseFile(file_);
}

uint16_t SquishFile::Read(uint32_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  if (!file_.IsOpen()) return kDosInvalidHandle;
  if (count == 0) return kDosOk;
  if (uint64_t{offset} + count > kMaxFileLength) {
    if (offset >= kMaxFileLength) return kDosOk;
    // Offset 0xFFFFFFF0 with count 32 is cut to 15 bytes, and the caller learns of it through
    // `got`.
    count = static_cast<uint32_t>(kMaxFileLength - offset);
  }
  return CurrentPlatform().ReadAt(file_.handle, offset, buf, count, got);
}

uint16_t SquishFile::ReadExact(uint32_t offset, void* buf, uint32_t count) {
  uint32_t got = 0;
  uint16_t rc = Read(offset, buf, count, &got);
  if (rc == kDosOk && got < count) rc = kDosReadPastEnd;
  return rc;
}

uint16_t SquishFile::Write(uint32_t offset, const void* buf, uint32_t count) {
  if (!file_.IsOpen()) return kDosInvalidHandle;
  if (writeRefusal_ != 0) return writeRefusal_;
  if (count == 0) return kDosOk;
  // Unlike a read, this is refused whole: nothing is written.
  if (uint64_t{offset} + count > kMaxFileLength) return kDosShortWrite;
  uint32_t written = 0;
  uint16_t rc = CurrentPlatform().WriteAt(file_.handle, offset, buf, count, &written);
  if (rc == kDosOk && written < count) rc = kDosShortWrite;
  return rc;
}

uint16_t SquishFile::Size(uint32_t* size) {
  *size = 0;
  if (!file_.IsOpen()) return kDosInvalidHandle;
  return CurrentPlatform().FileSize(file_.handle, size);
}

uint16_t SquishFile::Truncate(uint32_t size) {
  if (!file_.IsOpen()) return kDosInvalidHandle;
  if (writeRefusal_ != 0) return writeRefusal_;
  return CurrentPlatform().Truncate(file_.handle, size);
}

uint16_t SquishFile::Lock() { return LockRangeRetry(file_, 0, 1); }

uint16_t SquishFile::Unlock() { return UnlockRange(file_, 0, 1); }

}  // namespace vantrel
