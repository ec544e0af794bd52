/*
 * Maps file service codes to short phrases by a switch, with a numbered text as the fallback. The
 * phrases are string literals, so callers may keep the pointer and must not free it.
 */
#include "support/dos_error_text.h"

#include "support/platform.h"

namespace vantrel {

// kDosOk has no entry either, so success gives nullptr here and a numbered text from DosErrorText;
// callers test for success before asking for words.
const char* DosErrorName(uint16_t code) {
  switch (code) {
    case kDosInvalidFunction: return "not supported here";
    case kDosFileNotFound: return "no such file";
    case kDosPathNotFound: return "no such directory";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "not open";
    case kDosNotEnoughMemory: return "not enough memory";
    case kDosInvalidDrive: return "no such drive";
    case kDosNotSameDevice: return "not on the same file system";
    case kDosWriteProtected: return "read-only file system";
    case kDosGeneralFailure: return "input/output error";
    case kDosSharingViolation: return "in use by another program";
    case kDosLockViolation: return "locked by another program";
    // A block write that stored fewer bytes than asked ran out of room.
    case kDosDiskFull:
    case kDosShortWrite: return "disk full";
    case kDosFileExists: return "already exists";
    case kDosInvalidParameter: return "invalid argument";
    case kDosReadPastEnd: return "shorter than its record";
    // DosErrorText relies on this null to choose its numbered form.
    default: return nullptr;
  }
}

std::string DosErrorText(uint16_t code) {
  if (const char* name = DosErrorName(code)) return name;
  return "error " + std::to_string(code);
}

}  // namespace vantrel
