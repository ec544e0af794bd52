/*
 * Gives tests a scratch directory and whole-file access on the host. The constructors throw when
 * they cannot set up, while both destructors use error codes, so cleanup cannot throw out of a
 * failing test. The file helpers report nothing: an unreadable file comes back as an empty string.
 */
#include "testkit/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in tmpl itself, so path_ can be taken only afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Join(const std::string& name) const { return path_ + "/" + name; }

std::string ReadFileBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReadFileRange(const std::string& hostPath, uint64_t offset, size_t length) {
  std::ifstream in(hostPath, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  // A short read sets the fail state and gcount tells what arrived: 4 bytes asked at offset 8 of a
  // 10-byte file give 2.
  bytes.resize(in ? length : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

void WriteFileBytes(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HostFileExists(const std::string& hostPath) {
  std::error_code ec;
  return std::filesystem::exists(hostPath, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  // If this throws, the destructor never runs, and the directory is still the previous one.
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace vantrel::testing
