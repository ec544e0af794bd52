#include "run/failure_text.h"

#include <vector>

#include "support/cp437.h"

namespace vantrel::run {

namespace {

bool HasDrive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char DriveLetter(const std::string& path) {
  const char c = path[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string DosErrorText(uint16_t code) {
  switch (code) {
    case kDosInvalidFunction: return "not supported here";
    case kDosFileNotFound: return "no such file";
    case kDosPathNotFound: return "no such directory";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "not open";
    case kDosNotEnoughMemory: return "not enough memory";
    case kDosInvalidDrive: return "no such drive";
    case 17: return "not on the same file system";
    case kDosWriteProtected: return "read-only file system";
    case kDosGeneralFailure: return "input/output error";
    case kDosSharingViolation: return "in use by another program";
    case kDosLockViolation: return "locked by another program";
    case kDosDiskFull: return "disk full";
    case kDosFileExists: return "already exists";
    case kDosInvalidParameter: return "invalid argument";
    case kDosReadPastEnd: return "shorter than its record";
    case kDosShortWrite: return "disk full (a write stored fewer bytes than asked)";
    default: return "error " + std::to_string(code);
  }
}

std::string LinuxPathOf(Platform& platform, const std::string& dosPath) {
  std::string host;
  if (platform.HostPath(dosPath, &host) != 0) return "";
  if (host.empty() || host[0] != '/') {
    std::string cwd;
    if (platform.GetCurrentDir(&cwd) == 0 && !cwd.empty()) {
      if (cwd.back() != '/') cwd += '/';
      host = cwd + host;
    }
  }
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

std::string PathWithCause(Platform& platform, const std::string& dosPath,
                          const std::string& cause) {
  const std::string shown = Cp437ToLocale(dosPath);
  const std::string host = LinuxPathOf(platform, dosPath);
  if (host.empty()) {
    if (HasDrive(dosPath)) {
      const std::string drive(1, DriveLetter(dosPath));
      return shown + ": drive " + drive + ": is not mapped (set VANTREL_DRIVE_" + drive + ")";
    }
    return shown + (cause.empty() ? "" : ": " + cause);
  }
  return shown + " (" + host + (cause.empty() ? "" : ": " + cause) + ")";
}

uint16_t MissingPathCode(Platform& platform, const std::string& dosPath) {
  std::vector<DirEntry> found;
  const uint16_t rc = platform.FindFiles(dosPath, 0x3F, &found, true);
  if (rc == kDosOk || rc == kDosNoMoreFiles) return kDosFileNotFound;
  return rc;
}

std::string WorkFolderRefusal(Platform& platform) {
  std::string cwd;
  const bool known = platform.GetCurrentDir(&cwd) == 0 && !cwd.empty();
  std::string text = "the work folder ";
  text.append(known ? cwd : std::string(1, '.'));
  text.append(
      " may not be written by this user; the run keeps vantrel.cfg, vantrel.dat and "
      "vantrel.lck there: give it write access or run it in a folder it may write");
  return text;
}

}  // namespace vantrel::run
