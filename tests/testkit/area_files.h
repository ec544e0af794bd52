// The raw files of an area under test in a fresh temporary directory: the
// base path dir/area and each file by its extension, read, written and
// patched whole, for fixtures and for checking what was written.
#pragma once

#include <cstddef>
#include <string>

#include "testkit/temp_dir.h"

namespace vantrel::testing {

class AreaFiles {
 public:
  TempDir dir;

  // The base path of the area (no extension).
  std::string base() const { return dir.Join("area"); }
  std::string File(const std::string& ext) const { return base() + ext; }
  std::string Read(const std::string& ext) const { return ReadFileBytes(File(ext)); }
  void Write(const std::string& ext, const std::string& bytes) const {
    WriteFileBytes(File(ext), bytes);
  }
  // Overwrites bytes of an area file at offset.
  void Patch(const std::string& ext, size_t offset, const std::string& bytes) const {
    std::string all = Read(ext);
    if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size(), '\0');
    all.replace(offset, bytes.size(), bytes);
    Write(ext, all);
  }
};

}  // namespace vantrel::testing
