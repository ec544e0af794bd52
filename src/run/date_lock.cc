#include "run/date_lock.h"

#include "run/failure_text.h"
#include "run/report_date.h"
#include "support/file_access.h"

namespace vantrel::run {

DecisionLock::DecisionLock(RunIo& io) : io_(io) {
  if (!io_.HasPending()) {
    uint16_t rc = OpenLockFile();
    if (rc == 0) rc = LockWithRetries();
    if (rc != 0 && handle_ != kNoHandle) {
      // The run ends from here, past the destructor of an object that is
      // not made: the file is closed now.
      io_.platform().CloseFile(handle_);
      handle_ = kNoHandle;
    }
    io_.Fail(rc, "locking ", name_,
             RefusesWriting(rc) && name_ == kReportLockFileName
                 ? WorkFolderRefusal(io_.platform())
                 : "");
  }
  io_.Finish(Check::kGuarded);
}

DecisionLock::~DecisionLock() {
  // Closing the file lets go of its lock.
  if (handle_ != kNoHandle) io_.platform().CloseFile(handle_);
}

uint16_t DecisionLock::OpenLockFile() {
  Platform& p = io_.platform();
  uint16_t rc = p.OpenFile(name_, kOpenReadWriteDenyNone, &handle_);
  if (rc == kDosFileNotFound) {
    rc = p.CreateNewFile(name_, &handle_);
    // Another run made it meanwhile.
    if (rc == kDosFileExists) rc = p.OpenFile(name_, kOpenReadWriteDenyNone, &handle_);
  }
  if (!RefusesWriting(rc)) return rc;
  // No lock file here: the date file, which is then written in place and so
  // stays the same file, carries the lock. Without it the lock file's code
  // is the one reported.
  FileHandle date = kNoHandle;
  if (p.OpenFile(kReportDateFileName, kOpenReadWriteDenyNone, &date) != 0) return rc;
  name_ = kReportDateFileName;
  handle_ = date;
  return kDosOk;
}

uint16_t DecisionLock::LockWithRetries() {
  Platform& p = io_.platform();
  uint16_t rc = kDosLockViolation;
  for (int left = kRetryCount; left > 0 && rc == kDosLockViolation; --left) {
    rc = p.LockRegion(handle_, kReportLockOffset, kReportLockLength);
    if (rc == kDosLockViolation) p.SleepMs(kLockRetryDelay);
  }
  // A file system without locks counts as locked, as for the areas.
  return rc == kDosInvalidFunction ? kDosOk : rc;
}

void DecisionLock::Release(Check check) {
  if (!io_.HasPending() && handle_ != kNoHandle) {
    Platform& p = io_.platform();
    uint16_t rc = p.UnlockRegion(handle_, kReportLockOffset, kReportLockLength);
    if (rc == kDosInvalidFunction) rc = kDosOk;
    const uint16_t closeRc = p.CloseFile(handle_);
    handle_ = kNoHandle;
    io_.Fail(rc != 0 ? rc : closeRc, "unlocking ", name_);
  }
  io_.Finish(check);
}

}  // namespace vantrel::run
