// errno -> DOS error code, the one table the file services use.
//
//   ENOENT                      2  file not found (3 when a directory of the
//                                  path is missing; decided by the caller)
//   ENOTDIR ENAMETOOLONG ELOOP  3  path not found
//   EMFILE ENFILE               4  too many open files
//   EACCES EPERM EISDIR EBUSY   5  access denied
//   EEXIST (mkdir, rename)      5  access denied, as DOS reports it
//   EBADF                       6  invalid handle
//   ENOMEM                      8  not enough memory
//   EXDEV                      17  not the same device
//   EROFS                      19  write protected
//   ETXTBSY                    32  sharing violation
//   EAGAIN EWOULDBLOCK          33  lock violation (a region held by another)
//   ENOSPC EDQUOT EFBIG        39  disk full
//   EINVAL                     87  invalid parameter
//   EIO and anything else      31  general failure
// Record-file and block services add 100 (read past the end of a record
// file) and 101 (a block write stored fewer bytes than asked).
#include <cerrno>

#include "support/posix_platform.h"

namespace vantrel {

uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case EEXIST: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosNotEnoughMemory;
    case EXDEV: return 17;
    case EROFS: return kDosWriteProtected;
    case ETXTBSY: return kDosSharingViolation;
    case EAGAIN: return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    case EINVAL: return kDosInvalidParameter;
    default: return kDosGeneralFailure;
  }
}

}  // namespace vantrel
