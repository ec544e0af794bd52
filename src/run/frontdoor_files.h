// FrontDoor's files as the run reads them: SETUP.FD for the system files
// directory and the per-task last-call files with their counters.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_io.h"
#include "run/stats_config.h"

namespace vantrel::run {

inline constexpr uint32_t kSetupRecordSize = 14699;
inline constexpr uint16_t kSystemDirOffset = 9406;
inline constexpr uint16_t kSystemDirSize = 70;
inline constexpr uint32_t kLastCallSize = 224;
inline constexpr uint32_t kCallCountsSize = 28;

// One counter block of a last-call record.
struct CallCounts {
  uint16_t callsIn = 0;
  uint16_t callsOut = 0;
  uint16_t bbsCalls = 0;
  uint16_t filesReceived = 0;
  uint16_t filesSent = 0;
  uint16_t filesRequested = 0;
  int32_t bytesReceived = 0;
  int32_t bytesSent = 0;
  bool operator==(const CallCounts&) const = default;
};

// The first record of a last-call file, as far as the run reads it.
struct LastCallRecord {
  std::string lastInName;     // capacity 30
  std::string lastInDetail;   // capacity 52
  std::string lastOutName;    // capacity 30
  std::string lastOutDetail;  // capacity 52
  CallCounts displayCounts;   // shown in the display files
  CallCounts reportCounts;    // posted in the daily report
  bool operator==(const LastCallRecord&) const = default;
};

// Sums over the task files 1 to 8; 16-bit sums wrap, 32-bit sums wrap.
struct CallTotals {
  CallCounts displayCounts;
  CallCounts reportCounts;
};

CallCounts DecodeCallCounts(const uint8_t* block);
// Writes the counter fields; the bytes the run does not read stay as they are.
void EncodeCallCounts(const CallCounts& counts, uint8_t* block);
LastCallRecord DecodeLastCallRecord(const uint8_t* record);
void EncodeLastCallRecord(const LastCallRecord& record, uint8_t* bytes);
void AddCounts(CallCounts& sum, const CallCounts& add);

// The non-zero bytes of SETUP.FD's 70-byte system directory field, in order.
std::string SystemDirectoryOf(const uint8_t* setupRecord);

// "LASTCALL.FD" for task 1, "LASTC0" + two digits + ".FD" for 2 to 99,
// empty for any other task.
std::string LastCallFileName(int task);

// What the run learns from FrontDoor.
struct FrontDoorState {
  std::string fdDirectory;
  std::string systemDirectory;
  CallTotals totals;
  LastCallRecord ownLastCall;
};

// Reads FD into fdDirectory; true when SETUP.FD is there. Here and for the
// last-call files only a missing file counts as absent: a search that
// fails otherwise ends the run (InputExists), so that no screen and no
// report is ever made without a file that is there but was not seen.
bool LocateFrontDoor(RunIo& io, FrontDoorState& fd);
// SETUP.FD's open, read and close are unguarded.
void ReadSetup(RunIo& io, FrontDoorState& fd);
void SumTaskCounters(RunIo& io, FrontDoorState& fd);
// The own task's record; its steps and status line are unguarded.
void ReadOwnLastCall(RunIo& io, const StatsConfig& config, FrontDoorState& fd);

}  // namespace vantrel::run
