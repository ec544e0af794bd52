#include "areas/area_purge.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <new>
#include <vector>

#include "areas/area.h"
#include "areas/area_formats.h"
#include "support/civil_days.h"
#include "support/platform.h"

namespace vantrel {

namespace {

// 8 bytes a message, so that a million take 8 MB.
constexpr int32_t kNoDay = INT32_MIN;
struct Listed {
  int32_t number = 0;
  int32_t day = kNoDay;  // the day it was written; kNoDay when it cannot be told
};

Status AreaStatus(const std::string& what, uint16_t code) {
  return Status::IOError(what, code);
}

// Holds the area lock for a scope.
class HeldLock {
 public:
  explicit HeldLock(MessageBase& base) : base_(base), held_(base.LockArea()) {}
  ~HeldLock() {
    if (held_) base_.UnlockArea();
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return held_; }
  // Releases the lock; false when storing what changed under it failed.
  bool Release() {
    if (!held_) return true;
    held_ = false;
    return base_.UnlockArea();
  }

 private:
  MessageBase& base_;
  bool held_;
};

PurgeReport Purge(const std::string& spec, const PurgeOptions& options,
                  const ProgressSink& progress) {
  PurgeReport report;
  const AreaFormat* format = spec.empty() ? nullptr : FindAreaFormat(spec[0]);
  if (format == nullptr) {
    report.status = Status::InvalidArgument("an area spec is a type letter, then the area path");
    return report;
  }
  StatusOr<Area> opened = Area::Open(spec);
  if (!opened.Ok()) {
    report.status = opened.GetStatus();
    return report;
  }
  Area& area = *opened;
  StoredLimits stored;
  if (format->storedLimits != nullptr) {
    if (const uint16_t rc = format->storedLimits(spec.substr(1), &stored)) {
      report.status = AreaStatus("cannot read the limits of area " + spec, rc);
      return report;
    }
  }
  report.keepDays = options.keepDays.value_or(stored.keepDays);
  report.maxMessages = options.maxMessages.value_or(stored.maxMessages);
  report.skipCount = stored.skipCount;

  MessageBase& base = area.Base();
  HeldLock lock(base);
  if (!lock.Held()) {
    report.status = AreaStatus("cannot lock area " + spec, kDosLockViolation);
    return report;
  }
  base.TakeReadFaults();
  const uint64_t total = static_cast<uint64_t>(std::max<int32_t>(area.Count(), 0));
  std::vector<Listed> listed;
  listed.reserve(static_cast<size_t>(total));
  for (auto it = area.Headers().begin(); it != std::default_sentinel; ++it) {
    Listed entry;
    entry.number = it->number;
    if (it->written) {
      const DateTime& written = *it->written;
      entry.day = static_cast<int32_t>(DaysFromCivil(written.year, written.month, written.day));
    }
    listed.push_back(entry);
    if (progress && listed.size() % 256 == 0) progress(listed.size(), total);
  }
  if (base.HasReadFaults()) {
    const std::vector<ReadFault> faults = base.TakeReadFaults();
    report.status =
        AreaStatus("area " + spec + " holds a message that cannot be read (message " +
                       std::to_string(faults.front().number) + ": " + faults.front().what + ")",
                   faults.front().code);
    return report;
  }
  // A message passed over unseen would shift which ones are the oldest.
  if (listed.size() != total) {
    report.status = AreaStatus("area " + spec + " counts " + std::to_string(total) + " messages, " +
                                   std::to_string(listed.size()) + " could be read",
                               kMessageDamaged);
    return report;
  }
  report.messages = listed.size();

  // Which go: the skip count protects the first messages.
  std::vector<bool> goes(listed.size(), false);
  const size_t first = std::min<size_t>(report.skipCount, listed.size());
  if (report.keepDays > 0) {
    const ClockReading now = CurrentPlatform().Now();
    const int64_t cutoff = DaysFromCivil(now.year, now.month, now.day) - report.keepDays;
    for (size_t i = first; i < listed.size(); ++i) {
      if (listed[i].day != kNoDay && listed[i].day < cutoff) goes[i] = true;
    }
  }
  if (report.maxMessages > 0) {
    size_t staying = static_cast<size_t>(std::count(goes.begin(), goes.end(), false));
    for (size_t i = first; i < listed.size() && staying > report.maxMessages; ++i) {
      if (!goes[i]) {
        goes[i] = true;
        --staying;
      }
    }
  }
  std::vector<int32_t> victims;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (goes[i]) victims.push_back(listed[i].number);
  }
  // The deletes need memory of their own (a Squish area keeps its index).
  std::vector<Listed>().swap(listed);
  std::vector<bool>().swap(goes);
  report.removed = victims.size();
  if (!victims.empty()) {
    report.firstRemoved = victims.front();
    report.lastRemoved = victims.back();
  }
  if (options.dryRun || victims.empty()) return report;

  // The highest first: in an area that numbers its messages by place
  // (Squish) the numbers below stay what they were. A format whose one
  // delete costs as much as its area deletes them many at a time.
  uint64_t deleted = 0;
  if (format->deleteMany != nullptr) {
    const uint16_t rc = format->deleteMany(base, victims, progress, &deleted);
    if (rc != 0) {
      report.removed = deleted;
      const size_t stopped = victims.size() - 1 - std::min<size_t>(deleted, victims.size() - 1);
      report.status = Status::IOError("deleted " + std::to_string(deleted) + " of " +
                                          std::to_string(victims.size()) + "; stopped at message " +
                                          std::to_string(victims[stopped]),
                                      rc);
      return report;
    }
    deleted = victims.size();
  }
  for (auto it = victims.rbegin() + static_cast<std::ptrdiff_t>(deleted); it != victims.rend();
       ++it) {
    const Status status = area.Delete(*it);
    if (!status.Ok()) {
      report.removed = deleted;
      report.status = Status::IOError("deleted " + std::to_string(deleted) + " of " +
                                          std::to_string(victims.size()) + "; stopped at message " +
                                          std::to_string(*it),
                                      status.AreaCode());
      return report;
    }
    ++deleted;
    if (progress && (deleted % 256 == 0 || deleted == victims.size())) {
      progress(deleted, victims.size());
    }
  }
  if (!lock.Release()) {
    report.status = AreaStatus("could not store the counters of area " + spec, kDosGeneralFailure);
    return report;
  }
  if (const Status closed = area.Close(); !closed.Ok()) report.status = closed;
  return report;
}

}  // namespace

PurgeReport PurgeArea(const std::string& spec, const PurgeOptions& options,
                      const ProgressSink& progress) {
  try {
    return Purge(spec, options, progress);
  } catch (const std::bad_alloc&) {
    PurgeReport report;
    report.status = Status::IOError("out of memory", kDosNotEnoughMemory);
    return report;
  }
}

PackReport PackArea(const std::string& spec, bool dryRun, const ProgressSink& progress) {
  PackReport report;
  const AreaFormat* format = spec.empty() ? nullptr : FindAreaFormat(spec[0]);
  if (format == nullptr) {
    report.status = Status::InvalidArgument("an area spec is a type letter, then the area path");
    return report;
  }
  {
    // The area must be one that opens; the pack then works on its files.
    StatusOr<Area> opened = Area::Open(spec);
    if (!opened.Ok()) {
      report.status = opened.GetStatus();
      return report;
    }
    report.result.messages = static_cast<uint64_t>(std::max<int32_t>(opened->Count(), 0));
  }
  try {
    const uint64_t counted = report.result.messages;
    report.result = format->pack(spec.substr(1), dryRun, progress);
    if (!report.result.packable) report.result.messages = counted;
  } catch (const std::bad_alloc&) {
    report.result.status = kDosNotEnoughMemory;
  }
  if (report.result.status != 0) {
    std::string text = "cannot pack area " + spec;
    if (!report.result.what.empty()) text += ": " + report.result.what;
    report.status = Status::IOError(text, report.result.status);
  }
  return report;
}

}  // namespace vantrel
