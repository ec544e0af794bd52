/*
 * Deletes stale temporary files beside the files a run replaces. RemoveLeftovers takes the lock
 * once for the whole list, then RemoveBeside searches each file's folder and deletes the entries
 * that pass both IsLeftoverOf and the age test. The lock object releases the region and closes its
 * handle on return.
 */
#include "run/leftovers.h"

#include "run/date_lock.h"
#include "run/failure_text.h"
#include "support/file_access.h"

namespace vantrel::run {

namespace {

constexpr char kTempExtension[] = ".tmp";
constexpr size_t kSerialDigits = 8;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Where the last component of a DOS or host path begins.
size_t NameStart(const std::string& path) {
  // The colon counts as a separator too, so C:STATS.ANS splits into C: and STATS.ANS.
  const size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? 0 : sep + 1;
}

// The decision lock, taken with one attempt; held while the object lives.
class SweepLock {
 public:
  explicit SweepLock(Platform& p) : p_(p) {
    uint16_t rc = p_.OpenFile(kReportLockFileName, kOpenReadWriteDenyNone, &handle_);
    if (rc == kDosFileNotFound) {
      rc = p_.CreateNewFile(kReportLockFileName, &handle_);
      // Another run may create the file between the open and the create, so it is then opened as
      // an existing one.
      if (rc == kDosFileExists) rc = p_.OpenFile(kReportLockFileName, kOpenReadWriteDenyNone, &handle_);
    }
    if (rc != kDosOk) return;
    rc = p_.LockRegion(handle_, kReportLockOffset, kReportLockLength);
    held_ = rc == kDosOk || rc == kDosInvalidFunction;  // no locks here: counts as held
  }
  ~SweepLock() {
    // The handle is closed even when the lock was refused, but only a held region is unlocked.
    if (handle_ == kNoHandle) return;
    if (held_) p_.UnlockRegion(handle_, kReportLockOffset, kReportLockLength);
    p_.CloseFile(handle_);
  }
  SweepLock(const SweepLock&) = delete;
  SweepLock& operator=(const SweepLock&) = delete;
  bool held() const { return held_; }

 private:
  Platform& p_;
  FileHandle handle_ = kNoHandle;
  bool held_ = false;
};

void RemoveBeside(RunIo& io, const std::string& file) {
  Platform& p = io.platform();
  std::string place = file;
  std::string target;
  // The temporary file stands beside the link's target, so the folder and name come from there.
  if (p.LinkTarget(file, &target) == kDosOk && !target.empty()) place = target;
  const size_t start = NameStart(place);
  const std::string folder = place.substr(0, start);
  const std::string name = place.substr(start);
  if (name.empty()) return;
  std::vector<DirEntry> found;
  const uint16_t rc = p.FindFiles(place + ".*" + kTempExtension, 0, &found, false);
  if (rc != kDosOk) return;  // none there, or a folder the display step already reported
  for (const DirEntry& entry : found) {
    // The search pattern also admits names with other middle parts, hence the exact test. An entry
    // aged exactly 60 seconds stays; one of 61 goes.
    if (!IsLeftoverOf(entry.name, name) || entry.ageSeconds <= kLeftoverAgeSeconds) continue;
    const std::string leftover = folder + entry.name;
    if (const uint16_t del = p.DeleteFile(leftover)) {
      io.Report("cannot remove a temporary file a stopped run left: " +
                PathWithCause(p, leftover, DosErrorText(del)));
    }
  }
}

}  // namespace

bool IsLeftoverOf(const std::string& entry, const std::string& fileName) {
  const size_t extension = sizeof kTempExtension - 1;
  // The exact length is checked first and keeps the indexing below in bounds. For STATS.ANS it is
  // 9 + 1 + 8 + 4 = 22, as in STATS.ANS.0a1b2c3d.tmp.
  if (fileName.empty() || entry.size() != fileName.size() + 1 + kSerialDigits + extension)
    return false;
  for (size_t i = 0; i < fileName.size(); ++i) {
    if (Lower(entry[i]) != Lower(fileName[i])) return false;
  }
  size_t at = fileName.size();
  if (entry[at++] != '.') return false;
  for (size_t i = 0; i < kSerialDigits; ++i) {
    if (!IsLowerHex(entry[at++])) return false;
  }
  return entry.compare(at, extension, kTempExtension) == 0;
}

void RemoveLeftovers(RunIo& io, const std::vector<std::string>& files) {
  // With an error already pending, nothing is locked or deleted.
  if (io.HasPending()) return;
  SweepLock lock(io.platform());
  if (!lock.held()) return;
  for (const std::string& file : files) RemoveBeside(io, file);
}

}  // namespace vantrel::run
