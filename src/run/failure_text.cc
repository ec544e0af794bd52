/*
 * Builds the wording of path failures by translating a DOS path to its Linux form and joining both
 * with a cause. PathWithCause relies on LinuxPathOf, whose empty result selects the wording for an
 * untranslated path. The functions keep no state and only return text or a code; nothing is
 * printed here.
 */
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

std::string LinuxPathOf(Platform& platform, const std::string& dosPath) {
  std::string host;
  if (platform.HostPath(dosPath, &host) != 0) return "";
  // A relative result is joined to the current directory: DATA/ under /srv/bbs becomes
  // /srv/bbs/DATA. If that directory is unknown, the path stays relative.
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
    // An unmapped drive is itself the reason, so the caller's cause is dropped here.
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
  // Either code shows that the directory could be searched, so only the file itself is missing.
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
