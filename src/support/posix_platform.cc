// File services, clock, sleeper and environment over POSIX. The console
// lives in terminal_console.cc.
#include "support/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "support/host_path.h"
#include "support/terminal_console.h"

namespace vantrel {
namespace {

// ENOENT means "path not found" when the directory that should hold the
// name is missing, else "file not found".
uint16_t NotFoundCode(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return kDosFileNotFound;
  struct stat st;
  std::string dir = host.substr(0, slash);
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

uint16_t PathError(int err, const std::string& host) {
  return err == ENOENT ? NotFoundCode(host) : DosErrorFromErrno(err);
}

// The open(2) access of a DOS open mode's low three bits (0 read, 1 write,
// 2 both); -1 for the modes that name no access.
int OpenAccess(uint8_t openMode) {
  switch (openMode & 0x07) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    case 2: return O_RDWR;
    default: return -1;
  }
}

uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= kAttrArchive;
  } else {
    attr |= kAttrSystem;  // devices, pipes and sockets are no plain files
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= kAttrHidden;
  return attr;
}

// A search finds an entry whose hidden, system and directory bits all lie
// within the mask.
bool MaskAllows(uint8_t attr, uint8_t mask) {
  uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

uint32_t Saturate(off_t size) {
  return size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

}  // namespace

PosixPlatform::PosixPlatform() = default;
PosixPlatform::~PosixPlatform() = default;

uint16_t PosixPlatform::HostPath(const std::string& dosPath, std::string* hostPath) {
  return TranslateHostPath(
      dosPath, [this](const std::string& name) { return GetEnv(name); }, hostPath);
}

uint16_t PosixPlatform::OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) {
  *handle = kNoHandle;
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  const int access = OpenAccess(openMode);
  if (access < 0) return kDosInvalidAccess;
  // Opened without waiting: a named pipe in the place of a file would
  // otherwise block the open until some other program opens its other end.
  int fd = ::open(host.c_str(), access | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENXIO ? kDosAccessDenied : PathError(errno, host);
  // A directory opens for reading on Linux, a pipe or socket for anything,
  // never as a DOS file; opening a directory for writing already failed.
  struct stat st;
  if (::fstat(fd, &st) == 0 &&
      (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    ::close(fd);
    return kDosAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::CreateFile(const std::string& path, FileHandle* handle) {
  *handle = kNoHandle;
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return PathError(errno, host);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::CreateNewFile(const std::string& path, FileHandle* handle) {
  *handle = kNoHandle;
  std::string host;
  // The new name is taken exactly as given; only its directory is looked up.
  uint16_t rc = TranslateHostPath(
      path, [this](const std::string& name) { return GetEnv(name); }, &host, false);
  if (rc != kDosOk) return rc;
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kDosFileExists : PathError(errno, host);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::CloseFile(FileHandle handle) {
  if (handle < 0) return kDosInvalidHandle;
  // A close interrupted by a signal has still released the descriptor.
  if (::close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t PosixPlatform::ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                               uint32_t* got) {
  *got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (*got < count) {
    ssize_t n = ::pread(handle, p + *got, count - *got, static_cast<off_t>(offset) + *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    *got += static_cast<uint32_t>(n);
    // A short read of a file means its end: asking again would only say so.
    if (n == 0 || *got < count) break;
  }
  return kDosOk;
}

uint16_t PosixPlatform::WriteAt(FileHandle handle, uint32_t offset, const void* buf,
                                uint32_t count, uint32_t* written) {
  *written = 0;
  const auto* p = static_cast<const uint8_t*>(buf);
  while (*written < count) {
    ssize_t n = ::pwrite(handle, p + *written, count - *written,
                         static_cast<off_t>(offset) + *written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk shows as a short write, as DOS reports it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return kDosOk;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    *written += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

uint16_t PosixPlatform::FileSize(FileHandle handle, uint32_t* size) {
  // The end of the file as a seek tells it, which costs the system less
  // than fstat; every transfer here is positioned, so nothing uses the file
  // offset the seek moves. What cannot seek is asked with fstat.
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end >= 0) {
    *size = Saturate(end);
    return kDosOk;
  }
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    *size = 0;
    return DosErrorFromErrno(errno);
  }
  *size = Saturate(st.st_size);
  return kDosOk;
}

uint16_t PosixPlatform::Truncate(FileHandle handle, uint32_t size) {
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t PosixPlatform::FlushFile(FileHandle handle) {
  if (::fsync(handle) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

// Region locks are open-file-description locks: they belong to this open
// file, survive the closing of other descriptors of the same file, and
// conflict with the classic fcntl record locks of other programs.
static uint16_t SetRegionLock(FileHandle handle, short type, uint32_t offset, uint32_t length) {
  if (length == 0) return kDosOk;
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  while (::fcntl(handle, F_OFD_SETLK, &fl) != 0) {
    switch (errno) {
      case EINTR: continue;
      case EAGAIN:
      case EACCES: return kDosLockViolation;
      case ENOLCK:
      case ENOSYS:
      case EOPNOTSUPP: return kDosInvalidFunction;  // no locking here: counts as held
      case EBADF:
        // A file open for reading only can hold a shared lock at most.
        if (type == F_WRLCK) {
          fl.l_type = type = F_RDLCK;
          continue;
        }
        return kDosInvalidHandle;
      default: return DosErrorFromErrno(errno);
    }
  }
  return kDosOk;
}

uint16_t PosixPlatform::LockRegion(FileHandle handle, uint32_t offset, uint32_t length) {
  return SetRegionLock(handle, F_WRLCK, offset, length);
}

uint16_t PosixPlatform::UnlockRegion(FileHandle handle, uint32_t offset, uint32_t length) {
  return SetRegionLock(handle, F_UNLCK, offset, length);
}

uint16_t PosixPlatform::DeleteFile(const std::string& path) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  if (::unlink(host.c_str()) != 0) return PathError(errno, host);
  return kDosOk;
}

uint16_t PosixPlatform::RenameFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (uint16_t rc = HostPath(from, &hostFrom)) return rc;
  if (uint16_t rc = HostPath(to, &hostTo)) return rc;
  if (::renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0)
    return kDosOk;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return PathError(errno, hostFrom);
  // The file system cannot rename without replacing: a hard link fails on
  // an existing target just the same.
  if (::link(hostFrom.c_str(), hostTo.c_str()) != 0) return PathError(errno, hostFrom);
  if (::unlink(hostFrom.c_str()) != 0) return PathError(errno, hostFrom);
  return kDosOk;
}

uint16_t PosixPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (uint16_t rc = HostPath(from, &hostFrom)) return rc;
  if (uint16_t rc = HostPath(to, &hostTo)) return rc;
  int fd = ::open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return PathError(errno, hostFrom);
  struct stat old;
  if (::stat(hostTo.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(fd, old.st_mode & 07777);  // best effort: the mode carries over
  }
  int syncError = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (syncError != 0) return DosErrorFromErrno(syncError);
  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return PathError(errno, hostFrom);
  size_t slash = hostTo.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : hostTo.substr(0, slash);
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);  // the rename is done; a failed flush does not undo it
    ::close(dirFd);
  }
  return kDosOk;
}

uint16_t PosixPlatform::LinkTarget(const std::string& path, std::string* target) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  const std::string first = host;
  // As many links as the kernel itself follows before it gives up (ELOOP).
  constexpr int kMaxLinks = 40;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) {
      // Not there (yet): a link to a file still to be made names that file.
      if (errno == ENOENT || errno == ENOTDIR) break;
      return DosErrorFromErrno(errno);
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return kDosPathNotFound;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(host.c_str(), to.data(), to.size());
    if (n < 0) return DosErrorFromErrno(errno);
    if (static_cast<size_t>(n) >= to.size()) return kDosPathNotFound;  // grew meanwhile
    to.resize(static_cast<size_t>(n));
    if (to.empty()) return kDosPathNotFound;
    if (to[0] != '/') {
      // A relative target is taken from the folder of the link.
      size_t slash = host.find_last_of('/');
      if (slash != std::string::npos) to = host.substr(0, slash + 1) + to;
    }
    host = to;
  }
  *target = host == first ? std::string() : host;
  return kDosOk;
}

uint16_t PosixPlatform::AppendToFile(const std::string& path, const std::string& text) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ENXIO ? kDosAccessDenied : PathError(errno, host);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  // One write: with O_APPEND the kernel puts it whole at the end, so lines
  // of runs appending at the same moment never mix.
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  const int writeError = n < 0 ? errno : 0;
  const bool closed = ::close(fd) == 0 || errno == EINTR;
  if (writeError != 0) return DosErrorFromErrno(writeError);
  if (static_cast<size_t>(n) < text.size()) return kDosShortWrite;
  if (!closed) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t PosixPlatform::MakeDirectory(const std::string& path) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  if (::mkdir(host.c_str(), 0777) != 0) return PathError(errno, host);
  return kDosOk;
}

uint16_t PosixPlatform::RemoveDirectory(const std::string& path) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  if (::rmdir(host.c_str()) != 0) return PathError(errno, host);
  return kDosOk;
}

uint16_t PosixPlatform::GetCurrentDir(std::string* dir) {
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return DosErrorFromErrno(errno);
  *dir = cwd.get();
  return kDosOk;
}

uint16_t PosixPlatform::SetCurrentDir(const std::string& path) {
  std::string host;
  if (uint16_t rc = HostPath(path, &host)) return rc;
  if (::chdir(host.c_str()) != 0) return errno == ENOENT ? kDosPathNotFound : PathError(errno, host);
  return kDosOk;
}

uint16_t PosixPlatform::FindFiles(const std::string& pattern, uint8_t attrMask,
                                  std::vector<DirEntry>* found, bool firstOnly) {
  found->clear();
  std::string host;
  if (uint16_t rc = HostPath(pattern, &host)) return rc;
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : host.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);

  if (!HasWildcard(name)) {
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0) {
      return host.empty() ? kDosFileNotFound : PathError(errno, host);
    }
    DirEntry e;
    e.name = name.empty() ? host : name;
    e.attr = AttributesOf(name, st);
    e.size = S_ISREG(st.st_mode) ? Saturate(st.st_size) : 0;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    e.ageSeconds = now.tv_sec - st.st_mtim.tv_sec;
    if (!MaskAllows(e.attr, attrMask)) return kDosNoMoreFiles;
    found->push_back(std::move(e));
    return kDosOk;
  }

  std::string dirPath = dir.empty() ? "." : dir;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dirPath.c_str()), ::closedir);
  if (!d) return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
  for (;;) {
    // A folder that cannot be read to its end, or an entry that cannot be
    // looked at, fails the search: what it did not see may be there.
    errno = 0;
    struct dirent* ent = ::readdir(d.get());
    if (ent == nullptr) {
      if (errno != 0) return DosErrorFromErrno(errno);
      break;
    }
    std::string entryName = ent->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (!WildcardMatch(name, entryName)) continue;
    struct stat st;
    if (::fstatat(::dirfd(d.get()), ent->d_name, &st, 0) != 0) {
      if (errno == ENOENT) continue;  // removed since it was listed, or a dangling link
      return DosErrorFromErrno(errno);
    }
    DirEntry e;
    e.name = entryName;
    e.attr = AttributesOf(entryName, st);
    e.size = S_ISREG(st.st_mode) ? Saturate(st.st_size) : 0;
    e.ageSeconds = now.tv_sec - st.st_mtim.tv_sec;
    if (!MaskAllows(e.attr, attrMask)) continue;
    found->push_back(std::move(e));
    if (firstOnly) break;
  }
  return found->empty() ? kDosNoMoreFiles : kDosOk;
}

uint16_t PosixPlatform::OpenDirectory(const std::string& path, FileHandle* dir) {
  *dir = kNoHandle;
  std::string host;
  if (uint16_t rc = HostPath(path.empty() ? std::string(".") : path, &host)) return rc;
  int fd = ::open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PathError(errno, host);
  *dir = fd;
  return kDosOk;
}

uint16_t PosixPlatform::CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (name.empty() || name.find('/') != std::string::npos) return kDosFileNotFound;
  int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kDosFileExists : DosErrorFromErrno(errno);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                   FileHandle* handle, uint32_t* size) {
  *handle = kNoHandle;
  *size = 0;
  if (name.empty() || name.find('/') != std::string::npos) return kDosFileNotFound;
  const int access = OpenAccess(openMode);
  if (access < 0) return kDosInvalidAccess;
  // Not waiting on a named pipe; O_NONBLOCK means nothing for a regular file.
  int fd = ::openat(dir, name.c_str(), access | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENXIO ? kDosAccessDenied : DosErrorFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  *size = Saturate(st.st_size);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                          void* buf, uint32_t count, FileHandle* handle,
                                          uint32_t* got, uint32_t* size) {
  *handle = kNoHandle;
  *got = 0;
  *size = 0;
  if (name.empty() || name.find('/') != std::string::npos) return kDosFileNotFound;
  const int access = OpenAccess(openMode);
  if (access < 0) return kDosInvalidAccess;
  // A name that is no link opens as the entry itself: a regular file, else
  // a directory or a pipe (whose read fails below) or what only a
  // privileged user can put there. A link is opened and looked at first.
  int fd = ::openat(dir, name.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    return Platform::OpenAndReadFileIn(dir, name, openMode, buf, count, handle, got, size);
  }
  if (fd < 0) return errno == ENXIO ? kDosAccessDenied : DosErrorFromErrno(errno);
  ssize_t n;
  do {
    n = ::pread(fd, buf, count, 0);
  } while (n < 0 && errno == EINTR);
  const int readError = errno;
  if (n >= 0 && static_cast<uint32_t>(n) < count) {
    // The whole file: its size is what came.
    *got = static_cast<uint32_t>(n);
    *size = *got;
    *handle = fd;
    return kDosOk;
  }
  // A longer file, or one that cannot be read: its size and kind tell.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  if (n < 0) {
    ::close(fd);
    return DosErrorFromErrno(readError);
  }
  *got = static_cast<uint32_t>(n);
  *size = Saturate(st.st_size);
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                                     uint8_t openMode, FileHandle* reopened) {
  *reopened = kNoHandle;
  FileHandle fd = kNoHandle;
  uint32_t size = 0;
  if (uint16_t rc = OpenFileIn(dir, name, openMode, &fd, &size)) return rc;
  // The same file only: the same inode of the same file system.
  struct stat was, now;
  if (::fstat(handle, &was) != 0 || ::fstat(fd, &now) != 0 || was.st_dev != now.st_dev ||
      was.st_ino != now.st_ino) {
    ::close(fd);
    return kDosFileNotFound;
  }
  *reopened = fd;
  return kDosOk;
}

uint16_t PosixPlatform::DeleteFileIn(FileHandle dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return kDosFileNotFound;
  if (::unlinkat(dir, name.c_str(), 0) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t PosixPlatform::RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || from.find('/') != std::string::npos || to.find('/') != std::string::npos) {
    return kDosFileNotFound;
  }
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return kDosOk;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return DosErrorFromErrno(errno);
  // A file system that cannot rename without replacing: a hard link fails
  // on an existing target just the same.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return DosErrorFromErrno(errno);
  if (::unlinkat(dir, from.c_str(), 0) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t PosixPlatform::CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) {
  *handle = kNoHandle;
  // Such a file is named through /proc (or by a privileged process): where
  // neither is had, none is made, so that the caller names a file instead.
  static const bool canLink = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
  if (!canLink) return kDosInvalidFunction;
  int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kDosInvalidFunction;
    return DosErrorFromErrno(errno);
  }
  *handle = fd;
  return kDosOk;
}

uint16_t PosixPlatform::LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return kDosFileNotFound;
  // Linking the handle itself needs a privilege; where it is had, that
  // spares the walk through /proc. Through /proc any user may link an
  // unnamed file. Which of the two works is remembered.
  static bool handleLinks = true;
  if (handleLinks) {
    if (::linkat(handle, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return kDosOk;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return DosErrorFromErrno(errno);
    handleLinks = false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return kDosOk;
  if (errno != ENOENT) return DosErrorFromErrno(errno);
  if (::linkat(handle, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return kDosOk;
  return DosErrorFromErrno(errno);
}

uint16_t PosixPlatform::ListFilesIn(FileHandle dir, std::vector<std::string>* names) {
  names->clear();
  // A handle of its own, so that reading the entries moves no position of
  // the held one.
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(fd), ::closedir);
  if (!d) {
    const int error = errno;
    ::close(fd);
    return DosErrorFromErrno(error);
  }
  errno = 0;
  while (struct dirent* ent = ::readdir(d.get())) {
    if (ent->d_name[0] == '.') continue;  // hidden, and . and ..
    bool plain = ent->d_type == DT_REG;
    if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
      struct stat st;
      plain = ::fstatat(fd, ent->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (plain) names->emplace_back(ent->d_name);
    errno = 0;
  }
  return errno == 0 ? kDosOk : DosErrorFromErrno(errno);
}

ClockReading PosixPlatform::Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The local time of the last second asked for: every message saved
  // reads the clock, most of them within the same second.
  thread_local time_t lastSecond = -1;
  thread_local struct tm lastTm {};
  if (ts.tv_sec != lastSecond) {
    ::localtime_r(&ts.tv_sec, &lastTm);
    lastSecond = ts.tv_sec;
  }
  const struct tm& tm = lastTm;
  ClockReading r;
  r.year = static_cast<uint16_t>(tm.tm_year + 1900);
  r.month = static_cast<uint16_t>(tm.tm_mon + 1);
  r.day = static_cast<uint16_t>(tm.tm_mday);
  r.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  r.hour = static_cast<uint16_t>(tm.tm_hour);
  r.minute = static_cast<uint16_t>(tm.tm_min);
  r.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  r.hundredths = static_cast<uint16_t>(ts.tv_nsec / 10000000);
  return r;
}

void PosixPlatform::SleepMs(uint32_t ms) {
  struct timespec req = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

std::optional<std::string> PosixPlatform::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

TerminalConsole& PosixPlatform::Console() {
  if (!console_) console_ = std::make_unique<TerminalConsole>(STDOUT_FILENO);
  return *console_;
}

void PosixPlatform::ClearScreen() { Console().ClearScreen(); }
void PosixPlatform::GotoXY(int column, int row) { Console().GotoXY(column, row); }
void PosixPlatform::TextColor(int color) { Console().TextColor(color); }
void PosixPlatform::TextBackground(int color) { Console().TextBackground(color); }
void PosixPlatform::SetCursorVisible(bool on) { Console().SetCursorVisible(on); }
void PosixPlatform::ConsoleWrite(const std::string& text) { Console().Write(text); }
void PosixPlatform::ConsoleEndLine() { Console().EndLine(); }
void PosixPlatform::Tone(uint32_t hertz) { Console().Tone(hertz); }
bool PosixPlatform::ConsoleIsTerminal() { return Console().IsTerminal(); }
void PosixPlatform::StdoutBanner(const std::vector<std::string>& ansiLines,
                                 const std::string& plainLine) {
  Console().Banner(ansiLines, plainLine);
}
void PosixPlatform::StdoutWrite(const std::string& text) { Console().StdoutWrite(text); }
void PosixPlatform::StderrWrite(const std::string& text) { Console().StderrWrite(text); }

bool PosixPlatform::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vantrel
