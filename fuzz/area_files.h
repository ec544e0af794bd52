// The files of a fuzzed area: the in-memory platform every fuzz target
// runs on, and writing a file through the platform layer.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/memory_platform.h"
#include "support/platform.h"

namespace vantrel::fuzz {

// The in-memory platform, installed as the current one by the first call.
inline MemoryPlatform& MemoryFiles() {
  static MemoryPlatform platform;
  static const bool installed = (SetCurrentPlatform(&platform), true);
  (void)installed;
  return platform;
}

// The in-memory files of one input: empty when it starts, gone when it
// ends.
class InputFiles {
 public:
  InputFiles() { MemoryFiles().Reset(); }
  ~InputFiles() { MemoryFiles().Clear(); }
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  // The directory the input's files go into.
  std::string Dir() const { return MemoryPlatform::kRoot; }
};

// Replaces the file's contents with bytes; false when that fails.
inline bool PutFile(const std::string& path, const std::string& bytes) {
  Platform& platform = CurrentPlatform();
  FileHandle handle = kNoHandle;
  if (platform.CreateFile(path, &handle) != 0) return false;
  uint32_t written = 0;
  const bool ok = bytes.empty() ||
                  (platform.WriteAt(handle, 0, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                    &written) == 0 &&
                   written == bytes.size());
  platform.CloseFile(handle);
  return ok;
}

}  // namespace vantrel::fuzz
