// A fake platform that injects faults into the file services, for tests of
// failure paths: the Nth file operation of the chosen kinds fails with a
// chosen code (a write may store part of its bytes first), or the process
// kills itself there (for a forked child "killed at a chosen write").
//
// A test usually runs a command once with `failAt = 0` to learn how many
// operations it makes (`count`, `log`), then once for each N in 1..count and
// checks the files after each run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/fake_platform.h"

namespace vantrel::testing {

enum FaultOp : uint32_t {
  kOpOpen = 1u << 0,    // OpenFile, OpenFileIn, ReopenFileIn, OpenDirectory
  kOpCreate = 1u << 1,  // CreateFile, CreateNewFile(In), CreateUnnamedFileIn
  kOpClose = 1u << 2,
  kOpRead = 1u << 3,   // ReadAt
  kOpWrite = 1u << 4,  // WriteAt, AppendToFile
  kOpSize = 1u << 5,   // FileSize
  kOpTruncate = 1u << 6,
  kOpLock = 1u << 7,        // LockRegion, UnlockRegion
  kOpDelete = 1u << 8,      // DeleteFile, DeleteFileIn
  kOpRename = 1u << 9,      // RenameFile(In), ReplaceFile, LinkFileIn
  kOpDirectory = 1u << 10,  // MakeDirectory, RemoveDirectory
  kOpFind = 1u << 11,       // FindFiles, ListFilesIn, LinkTarget
  kOpAll = 0xFFFFFFFFu,
};

enum class FaultAction {
  kFail,        // return `code` without doing anything
  kPartial,     // a write stores the first half of its bytes, then returns `code`
  kShortRead,   // a read delivers at most the first half of the bytes asked, and succeeds
  kKill,        // the process kills itself with SIGKILL before the operation
};

class FaultPlatform : public FakePlatform {
 public:
  uint32_t kinds = kOpAll;            // which operations are counted
  int failAt = 0;                     // 1-based; 0 = never fail
  uint16_t code = kDosDiskFull;       // the result of the failing operation
  FaultAction action = FaultAction::kFail;
  bool failAllAfter = false;          // every later counted operation fails too

  int count = 0;                      // counted operations so far
  std::vector<std::string> log;       // "write:PATH-OR-HANDLE" per counted operation
  bool fired = false;                 // the fault was injected

  // Starts counting afresh (keeps the settings).
  void Reset() { count = 0; log.clear(); fired = false; }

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
  uint16_t LinkTarget(const std::string& path, std::string* target) override;    // find
  uint16_t AppendToFile(const std::string& path, const std::string& text) override;  // write
  uint16_t MakeDirectory(const std::string& path) override;
  uint16_t RemoveDirectory(const std::string& path) override;
  uint16_t FindFiles(const std::string& pattern, uint8_t attrMask,
                     std::vector<DirEntry>* found, bool firstOnly) override;
  uint16_t OpenDirectory(const std::string& path, FileHandle* dir) override;         // open
  uint16_t CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) override;  // create
  uint16_t OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode, FileHandle* handle,
                      uint32_t* size) override;                                       // open
  // The open and the read counted one by one, as OpenFileIn and ReadAt.
  uint16_t OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode, void* buf,
                             uint32_t bytes, FileHandle* handle, uint32_t* got,
                             uint32_t* size) override;
  uint16_t ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                        uint8_t openMode,
                        FileHandle* reopened) override;                     // open
  uint16_t DeleteFileIn(FileHandle dir, const std::string& name) override;  // delete
  uint16_t RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) override;  // rename
  uint16_t CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) override;                      // create
  uint16_t LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) override;        // rename
  uint16_t ListFilesIn(FileHandle dir, std::vector<std::string>* names) override;                  // find

 private:
  // Counts an operation of kind `op`; true when it is the one to fail.
  bool Hit(FaultOp op, const std::string& what);
};

}  // namespace vantrel::testing
