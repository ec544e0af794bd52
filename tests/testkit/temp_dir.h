// A fresh temporary directory for one test, removed with everything in it
// when the object goes away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Join(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers for fixtures and assertions (host paths).
std::string ReadFileBytes(const std::string& hostPath);
void WriteFileBytes(const std::string& hostPath, const std::string& bytes);
bool HostFileExists(const std::string& hostPath);
// Up to `length` bytes from `offset` of the file (fewer at its end), for
// files too large to read whole.
std::string ReadFileRange(const std::string& hostPath, uint64_t offset, size_t length);

// Changes the process's current directory for the lifetime of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

}  // namespace vantrel::testing
