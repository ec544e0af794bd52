// The lock that makes the daily decision one run's at a time: an exclusive
// region lock on a lock file beside the date file, held from the decision
// until the day is stored, so that two runs started at once never both
// find the old day and post the report twice.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_io.h"

namespace vantrel::run {

inline constexpr char kReportLockFileName[] = "vantrel.lck";
// The byte of the lock file that the lock covers.
inline constexpr uint32_t kReportLockOffset = 0;
inline constexpr uint32_t kReportLockLength = 1;

class DecisionLock {
 public:
  // Takes the lock, a guarded step: opens the lock file (making it when
  // missing; it stays, empty) and locks its first byte, trying 150 times
  // 100 ms apart while another run holds it. Where no lock file can be made
  // (a directory the run may not write, so that the date file is written
  // in place), the date file itself is locked.
  explicit DecisionLock(RunIo& io);
  ~DecisionLock();  // lets go of a lock still held
  DecisionLock(const DecisionLock&) = delete;
  DecisionLock& operator=(const DecisionLock&) = delete;

  // Lets go of the lock and closes the file.
  void Release(Check check);

 private:
  // Opens the file for the lock; the result is the DOS code.
  uint16_t OpenLockFile();
  uint16_t LockWithRetries();

  RunIo& io_;
  std::string name_ = kReportLockFileName;
  FileHandle handle_ = kNoHandle;
};

}  // namespace vantrel::run
