// The scratch directory of a fuzz target, and writing the files of a fuzzed
// or seeded area into it through the platform layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "support/platform.h"

namespace vantrel::fuzz {

// The target's own directory below the system's temporary directory; empty
// until MakeScratchDir made it.
inline std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

inline void RemoveScratchDir() {
  std::error_code ec;
  if (!ScratchDir().empty()) std::filesystem::remove_all(ScratchDir(), ec);
}

// Makes a fresh directory named PREFIX-NUMBER, removed at exit; false when
// none could be made.
inline bool MakeScratchDir(const std::string& prefix) {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && ScratchDir().empty(); ++attempt) {
    const auto dir = base / (prefix + "-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) ScratchDir() = dir.string();
  }
  if (ScratchDir().empty()) return false;
  std::atexit(RemoveScratchDir);
  return true;
}

// The scratch directory, or an abort: libFuzzer ignores what
// LLVMFuzzerInitialize returns, and without a scratch directory the area
// would land in the root directory.
inline const std::string& RequireScratchDir(const char* target) {
  if (ScratchDir().empty()) {
    std::fprintf(stderr, "%s: no scratch directory\n", target);
    std::abort();
  }
  return ScratchDir();
}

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
