/*
 * Moves bytes between open handles at explicit offsets; the copy loop passes each chunk through
 * the exact read and then the exact write, so the first short or failed transfer ends it with that
 * code.
 */
#include "support/file_build.h"

#include <algorithm>

namespace vantrel {

namespace {
constexpr uint32_t kCopyChunk = 1u << 16;
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;
}  // namespace

uint16_t ReadExactAt(FileHandle file, uint32_t offset, void* buf, uint32_t count) {
  if (count == 0) return kDosOk;
  // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus 32 would become 16
  // and pass the check.
  if (uint64_t{offset} + count > kMaxFileLength) return kDosReadPastEnd;
  uint32_t got = 0;
  const uint16_t rc = CurrentPlatform().ReadAt(file, offset, buf, count, &got);
  if (rc != kDosOk) return rc;
  return got == count ? kDosOk : kDosReadPastEnd;
}

uint16_t WriteExactAt(FileHandle file, uint32_t offset, const void* buf, uint32_t count) {
  if (count == 0) return kDosOk;
  if (uint64_t{offset} + count > kMaxFileLength) return kDosShortWrite;
  uint32_t written = 0;
  const uint16_t rc = CurrentPlatform().WriteAt(file, offset, buf, count, &written);
  if (rc != kDosOk) return rc;
  return written == count ? kDosOk : kDosShortWrite;
}

uint16_t CopyBytes(FileHandle from, uint32_t fromOffset, FileHandle to, uint32_t toOffset,
                   uint32_t length, std::vector<uint8_t>& scratch) {
  if (scratch.size() < kCopyChunk) scratch.resize(kCopyChunk);
  uint32_t done = 0;
  while (done < length) {
    // A length of 150000 goes in steps of 65536, 65536 and 18928.
    const uint32_t step = std::min(kCopyChunk, length - done);
    if (uint16_t rc = ReadExactAt(from, fromOffset + done, scratch.data(), step)) return rc;
    if (uint16_t rc = WriteExactAt(to, toOffset + done, scratch.data(), step)) return rc;
    done += step;
  }
  return kDosOk;
}

uint16_t CreateFreshFile(const std::string& path, FileHandle* handle) {
  Platform& p = CurrentPlatform();
  const uint16_t gone = p.DeleteFile(path);
  // Nothing to delete is fine; any other failure ends here, since the creation below refuses a
  // name that still exists.
  if (gone != kDosOk && gone != kDosFileNotFound) return gone;
  return p.CreateNewFile(path, handle);
}

}  // namespace vantrel
