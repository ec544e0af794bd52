/*
 * Puts a counting gate in front of the file operations inherited from FakePlatform, so that a test
 * can make a chosen one fail. Apart from OpenAndReadFileIn, an override first asks Hit, which
 * filters by kind, counts, logs and decides. On false the call goes on to the real host files; on
 * true the override returns code, and reads, writes, closes and listings do some work of their own
 * first. All kinds share one count and one log, so failAt numbers the operations across the kinds
 * selected.
 */
#include "testkit/fault_platform.h"

#include <signal.h>
#include <unistd.h>

namespace vantrel::testing {

bool FaultPlatform::Hit(FaultOp op, const std::string& what) {
  // Operations of other kinds leave no trace in count or log, so a failAt learned in a counting
  // run holds only for the same kinds.
  if ((kinds & op) == 0) return false;
  ++count;
  // Logged before the decision, so the failing operation is in the log too, at index failAt - 1.
  log.push_back(what);
  // With failAt 3, only the third counted operation is hit; with failAllAfter as well, the fourth
  // and later ones are hit too. The test for failAt > 0 keeps failAllAfter from firing during a
  // counting run.
  const bool hit = failAt > 0 && (count == failAt || (failAllAfter && count > failAt));
  if (!hit) return false;
  fired = true;
  // SIGKILL cannot be caught, so no destructor or exit handler tidies the files afterwards. The
  // pause keeps the process from going on to the operation before the signal takes effect.
  if (action == FaultAction::kKill) {
    ::kill(::getpid(), SIGKILL);
    ::pause();
  }
  return true;
}

uint16_t FaultPlatform::OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) {
  if (Hit(kOpOpen, "open:" + path)) return code;
  return FakePlatform::OpenFile(path, openMode, handle);
}

uint16_t FaultPlatform::CreateFile(const std::string& path, FileHandle* handle) {
  if (Hit(kOpCreate, "create:" + path)) return code;
  return FakePlatform::CreateFile(path, handle);
}

uint16_t FaultPlatform::CreateNewFile(const std::string& path, FileHandle* handle) {
  if (Hit(kOpCreate, "create-new:" + path)) return code;
  return FakePlatform::CreateNewFile(path, handle);
}

uint16_t FaultPlatform::CloseFile(FileHandle handle) {
  // Without the real close, an injected failure would leave the descriptor open in the test
  // process.
  if (Hit(kOpClose, "close:" + std::to_string(handle))) {
    FakePlatform::CloseFile(handle);  // the handle is gone either way
    return code;
  }
  return FakePlatform::CloseFile(handle);
}

uint16_t FaultPlatform::ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t n,
                               uint32_t* got) {
  if (Hit(kOpRead, "read:" + std::to_string(handle) + "@" + std::to_string(offset))) {
    // Asked for 512 bytes, this reads at most 256 and passes on the result of the real read, so
    // the caller can notice the fault only through got. A request for 1 byte becomes one for 0.
    if (action == FaultAction::kShortRead) return FakePlatform::ReadAt(handle, offset, buf, n / 2, got);
    if (got) *got = 0;
    return code;
  }
  return FakePlatform::ReadAt(handle, offset, buf, n, got);
}

uint16_t FaultPlatform::WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t n,
                                uint32_t* written) {
  if (Hit(kOpWrite, "write:" + std::to_string(handle) + "@" + std::to_string(offset))) {
    if (written) *written = 0;
    // A 7-byte write stores its first 3 bytes, and written then comes from that inner write, while
    // the caller still gets code. A 1-byte write has no half to store, so it fails with written at
    // 0.
    if (action == FaultAction::kPartial && n > 1) {
      FakePlatform::WriteAt(handle, offset, buf, n / 2, written);
    }
    return code;
  }
  return FakePlatform::WriteAt(handle, offset, buf, n, written);
}

uint16_t FaultPlatform::FileSize(FileHandle handle, uint32_t* size) {
  // On a fault size is left as the caller had it, as are the handles of the open and create calls.
  if (Hit(kOpSize, "size:" + std::to_string(handle))) return code;
  return FakePlatform::FileSize(handle, size);
}

uint16_t FaultPlatform::Truncate(FileHandle handle, uint32_t size) {
  if (Hit(kOpTruncate, "truncate:" + std::to_string(handle))) return code;
  return FakePlatform::Truncate(handle, size);
}

uint16_t FaultPlatform::LockRegion(FileHandle handle, uint32_t offset, uint32_t length) {
  if (Hit(kOpLock, "lock:" + std::to_string(handle))) return code;
  return FakePlatform::LockRegion(handle, offset, length);
}

uint16_t FaultPlatform::UnlockRegion(FileHandle handle, uint32_t offset, uint32_t length) {
  // Locks and unlocks share one kind, so a lock followed by its unlock counts as two operations. A
  // failed unlock leaves the region locked.
  if (Hit(kOpLock, "unlock:" + std::to_string(handle))) return code;
  return FakePlatform::UnlockRegion(handle, offset, length);
}

uint16_t FaultPlatform::DeleteFile(const std::string& path) {
  if (Hit(kOpDelete, "delete:" + path)) return code;
  return FakePlatform::DeleteFile(path);
}

uint16_t FaultPlatform::RenameFile(const std::string& from, const std::string& to) {
  if (Hit(kOpRename, "rename:" + from + ">" + to)) return code;
  return FakePlatform::RenameFile(from, to);
}

uint16_t FaultPlatform::OpenDirectory(const std::string& path, FileHandle* dir) {
  if (Hit(kOpOpen, "open-dir:" + path)) return code;
  return FakePlatform::OpenDirectory(path, dir);
}

uint16_t FaultPlatform::CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) {
  if (Hit(kOpCreate, "create-new:" + std::to_string(dir) + "/" + name)) return code;
  return FakePlatform::CreateNewFileIn(dir, name, handle);
}

uint16_t FaultPlatform::OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                   FileHandle* handle, uint32_t* size) {
  if (Hit(kOpOpen, "open:" + std::to_string(dir) + "/" + name)) return code;
  return FakePlatform::OpenFileIn(dir, name, openMode, handle, size);
}

uint16_t FaultPlatform::OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                          void* buf, uint32_t bytes, FileHandle* handle,
                                          uint32_t* got, uint32_t* size) {
  // Takes the base Platform version instead of FakePlatform's, so that the open and the read pass
  // through the overrides here and are counted there. A Hit in this method would count the same
  // work again.
  return Platform::OpenAndReadFileIn(dir, name, openMode, buf, bytes, handle, got, size);
}

uint16_t FaultPlatform::ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                                     uint8_t openMode, FileHandle* reopened) {
  if (Hit(kOpOpen, "reopen:" + std::to_string(dir) + "/" + name)) return code;
  return FakePlatform::ReopenFileIn(dir, name, handle, openMode, reopened);
}

uint16_t FaultPlatform::DeleteFileIn(FileHandle dir, const std::string& name) {
  if (Hit(kOpDelete, "delete:" + std::to_string(dir) + "/" + name)) return code;
  return FakePlatform::DeleteFileIn(dir, name);
}

uint16_t FaultPlatform::RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) {
  if (Hit(kOpRename, "rename:" + std::to_string(dir) + "/" + from + ">" + to)) return code;
  return FakePlatform::RenameFileIn(dir, from, to);
}

uint16_t FaultPlatform::CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) {
  if (Hit(kOpCreate, "create-unnamed:" + std::to_string(dir))) return code;
  return FakePlatform::CreateUnnamedFileIn(dir, handle);
}

uint16_t FaultPlatform::LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) {
  // Giving an unnamed file its name counts as a rename, so a test of that kind covers both ways of
  // putting a file in place. Handle 7 linked into directory 5 as x is logged as "link:7>5/x".
  if (Hit(kOpRename, "link:" + std::to_string(handle) + ">" + std::to_string(dir) + "/" + name)) return code;
  return FakePlatform::LinkFileIn(dir, handle, name);
}

uint16_t FaultPlatform::ListFilesIn(FileHandle dir, std::vector<std::string>* names) {
  if (Hit(kOpFind, "list:" + std::to_string(dir))) {
    // Emptied so that names from an earlier call cannot pass for a result; names must not be null
    // here, whereas FindFiles accepts a null found.
    names->clear();
    return code;
  }
  return FakePlatform::ListFilesIn(dir, names);
}

uint16_t FaultPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  if (Hit(kOpRename, "replace:" + from + ">" + to)) return code;
  return FakePlatform::ReplaceFile(from, to);
}

uint16_t FaultPlatform::LinkTarget(const std::string& path, std::string* target) {
  if (Hit(kOpFind, "link-target:" + path)) return code;
  return FakePlatform::LinkTarget(path, target);
}

uint16_t FaultPlatform::AppendToFile(const std::string& path, const std::string& text) {
  // An append is not split: even with kPartial, a hit adds nothing to the file.
  if (Hit(kOpWrite, "append:" + path)) return code;
  return FakePlatform::AppendToFile(path, text);
}

uint16_t FaultPlatform::MakeDirectory(const std::string& path) {
  if (Hit(kOpDirectory, "mkdir:" + path)) return code;
  return FakePlatform::MakeDirectory(path);
}

uint16_t FaultPlatform::RemoveDirectory(const std::string& path) {
  if (Hit(kOpDirectory, "rmdir:" + path)) return code;
  return FakePlatform::RemoveDirectory(path);
}

uint16_t FaultPlatform::FindFiles(const std::string& pattern, uint8_t attrMask,
                                  std::vector<DirEntry>* found, bool firstOnly) {
  if (Hit(kOpFind, "find:" + pattern)) {
    if (found) found->clear();
    return code;
  }
  return FakePlatform::FindFiles(pattern, attrMask, found, firstOnly);
}

}  // namespace vantrel::testing
