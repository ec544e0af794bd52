/*
 * Replaces one file with another through POSIX calls after the platform has turned both names into
 * host paths. The order carries the guarantee: the source's contents reach the disk before the
 * rename makes them visible under the target name, and the directory is flushed last.
 */
#include "support/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/platform.h"
#include "support/posix_platform.h"

namespace vantrel {

namespace {

std::string DirectoryOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

}  // namespace

uint16_t ReplaceFileAtomically(const std::string& from, const std::string& to) {
  Platform& platform = CurrentPlatform();
  std::string hostFrom, hostTo;
  if (uint16_t rc = platform.HostPath(from, &hostFrom)) return rc;
  if (uint16_t rc = platform.HostPath(to, &hostTo)) return rc;

  // O_NOFOLLOW makes the open fail when the last part of the source path is a symbolic link.
  int fd = ::open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat old;
  if (::stat(hostTo.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Best effort: the new file keeps the old one's mode.
    (void)::fchmod(fd, old.st_mode & 07777);
  }
  // The error is saved at once because close may overwrite errno.
  int syncError = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (syncError != 0) return DosErrorFromErrno(syncError);

  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return DosErrorFromErrno(errno);

  int dirFd = ::open(DirectoryOf(hostTo).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // The rename is done; a failed flush of the entry does not undo it.
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  return kDosOk;
}

}  // namespace vantrel
