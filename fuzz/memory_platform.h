// A platform whose files live in memory, for the fuzz targets: every input
// becomes an area without a single real file, so that a target runs
// millions of inputs. Files and directories behave as the real platform's
// do for one process (names matched without regard to ASCII case, DOS
// wildcards in searches, a deleted file stays readable through the handles
// open on it, locks always granted, no symbolic links); the clock stands still, pauses take
// no time, the environment is empty and the console and output streams
// take everything and keep nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/platform.h"

namespace vantrel::fuzz {

class MemoryPlatform final : public Platform {
 public:
  // The directory the files of an input go into; it exists after Reset.
  static constexpr const char* kRoot = "/mem";

  MemoryPlatform() { Reset(); }

  // Forgets every file, directory and handle: the next input starts on an
  // empty file system holding only kRoot.
  void Reset();
  // Forgets everything, the root too, and keeps no memory: what an input
  // allocated is freed before it ends (libFuzzer takes memory an input
  // keeps for a leak).
  void Clear();

  // Every file: its path (lower case) and its bytes.
  std::map<std::string, std::string> Files() const;

  uint16_t HostPath(const std::string& dosPath, std::string* hostPath) override;
  uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) override;
  uint16_t CreateFile(const std::string& path, FileHandle* handle) override;
  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override;
  uint16_t CloseFile(FileHandle handle) override;
  uint16_t ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                  uint32_t* got) override;
  uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override;
  uint16_t FileSize(FileHandle handle, uint32_t* size) override;
  uint16_t Truncate(FileHandle handle, uint32_t size) override;
  uint16_t LockRegion(FileHandle handle, uint32_t offset, uint32_t length) override;
  uint16_t UnlockRegion(FileHandle handle, uint32_t offset, uint32_t length) override;
  uint16_t DeleteFile(const std::string& path) override;
  uint16_t RenameFile(const std::string& from, const std::string& to) override;
  uint16_t ReplaceFile(const std::string& from, const std::string& to) override;
  uint16_t LinkTarget(const std::string& path, std::string* target) override;
  uint16_t AppendToFile(const std::string& path, const std::string& text) override;
  uint16_t MakeDirectory(const std::string& path) override;
  uint16_t RemoveDirectory(const std::string& path) override;
  uint16_t GetCurrentDir(std::string* dir) override;
  uint16_t SetCurrentDir(const std::string& path) override;
  uint16_t FindFiles(const std::string& pattern, uint8_t attrMask, std::vector<DirEntry>* found,
                     bool firstOnly) override;
  uint16_t OpenDirectory(const std::string& path, FileHandle* dir) override;
  uint16_t CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) override;
  uint16_t OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                      FileHandle* handle, uint32_t* size) override;
  uint16_t ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                        uint8_t openMode, FileHandle* reopened) override;
  uint16_t DeleteFileIn(FileHandle dir, const std::string& name) override;
  uint16_t RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) override;
  uint16_t CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) override;
  uint16_t LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) override;
  uint16_t ListFilesIn(FileHandle dir, std::vector<std::string>* names) override;

  ClockReading Now() override { return clock_; }
  void SleepMs(uint32_t /*ms*/) override {}
  std::optional<std::string> GetEnv(const std::string& /*name*/) override { return std::nullopt; }
  void ClearScreen() override {}
  void GotoXY(int /*column*/, int /*row*/) override {}
  void TextColor(int /*color*/) override {}
  void TextBackground(int /*color*/) override {}
  void SetCursorVisible(bool /*on*/) override {}
  void ConsoleWrite(const std::string& /*text*/) override {}
  void ConsoleEndLine() override {}
  void Tone(uint32_t /*hertz*/) override {}
  bool ConsoleIsTerminal() override { return false; }
  void StdoutBanner(const std::vector<std::string>& /*ansiLines*/,
                    const std::string& /*plainLine*/) override {}
  void StdoutWrite(const std::string& /*text*/) override {}
  void StderrWrite(const std::string& /*text*/) override {}

 private:
  using Bytes = std::vector<uint8_t>;
  struct File {
    std::string name;  // the last component as created
    std::shared_ptr<Bytes> bytes;
  };
  struct Open {
    std::shared_ptr<Bytes> bytes;  // null for a directory
    std::string dir;               // a directory handle: its key
    bool writable = false;
  };

  // The key of a path: absolute, '/' separated, lower case, no trailing
  // separator.
  std::string Key(const std::string& path) const;
  static std::string Parent(const std::string& key);
  static std::string Leaf(const std::string& path);
  uint16_t NewHandle(Open open, FileHandle* handle);
  Open* Find(FileHandle handle);
  uint16_t Create(const std::string& key, const std::string& leaf, bool mustBeNew,
                  FileHandle* handle);
  uint16_t OpenKey(const std::string& key, uint8_t openMode, FileHandle* handle);
  uint16_t RenameKeys(const std::string& from, const std::string& to, const std::string& leaf,
                      bool replace);
  std::string InDir(FileHandle dir, const std::string& name);

  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
  std::map<FileHandle, Open> handles_;
  FileHandle nextHandle_ = 3;
  std::string cwd_;
  ClockReading clock_;
};

}  // namespace vantrel::fuzz
