// Writing the files of a fuzzed or seeded area through the platform layer.
#pragma once

#include <cstdint>
#include <string>

#include "support/platform.h"

namespace vantrel::fuzz {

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
