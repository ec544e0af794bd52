/*
 * Holds the current platform as one process-wide pointer, where null stands for the real one,
 * built on first use.
 */
#include "support/platform.h"

#include "support/posix_platform.h"

namespace vantrel {
namespace {

Platform* current = nullptr;

Platform& RealPlatform() {
  static PosixPlatform real;
  return real;
}

}  // namespace

uint16_t Platform::OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                     void* buf, uint32_t count, FileHandle* handle, uint32_t* got,
                                     uint32_t* size) {
  *got = 0;
  if (uint16_t rc = OpenFileIn(dir, name, openMode, handle, size)) return rc;
  const uint16_t rc = ReadAt(*handle, 0, buf, count, got);
  if (rc != 0) {
    // The result of the close is dropped so that the caller gets the read's own code.
    CloseFile(*handle);
    *handle = kNoHandle;
    *got = 0;
  }
  return rc;
}

Platform& CurrentPlatform() { return current != nullptr ? *current : RealPlatform(); }

Platform* SetCurrentPlatform(Platform* platform) {
  // Null here means the real platform was in use; passing it back later restores that.
  Platform* previous = current;
  current = platform;
  return previous;
}

}  // namespace vantrel
