/*
 * Finds FrontDoor's setup file, takes the system directory from it and reads the call counters of
 * each task from there. The steps build on one FrontDoorState: LocateFrontDoor sets the directory
 * ReadSetup opens, and ReadSetup sets the one SumTaskCounters and ReadOwnLastCall search. Records
 * pass through the field tables below, which serve decoding and encoding alike. Guarded steps end
 * the run on an error, while unguarded ones leave it pending.
 */
#include "run/frontdoor_files.h"

#include <span>
#include <tuple>
#include <vector>

#include "run/failure_text.h"
#include "run/run_helpers.h"
#include "support/path_tests.h"
#include "support/record_fields.h"
#include "support/text_util.h"

namespace vantrel::run {

// The records' fields in file order, for Encode and Decode alike; the bytes
// between them are FrontDoor's and the run does not read them.
constexpr auto RecordFields(RecordTag<CallCounts>) {
  return std::tuple{
      &CallCounts::callsIn,
      &CallCounts::callsOut,
      &CallCounts::bbsCalls,
      &CallCounts::filesReceived,
      &CallCounts::filesSent,
      Unread(4),
      &CallCounts::filesRequested,
      Unread(4),
      &CallCounts::bytesReceived,
      &CallCounts::bytesSent,
  };
}
// Five counters take 10 bytes, then 4 unread, 2, 4 unread and two 4-byte counters: 28. A field
// added or moved in the table must keep both this sum and the file's order.
static_assert(RecordSize<CallCounts>() == kCallCountsSize);

constexpr auto RecordFields(RecordTag<LastCallRecord>) {
  return std::tuple{
      LengthPrefixed(&LastCallRecord::lastInName, 30),
      LengthPrefixed(&LastCallRecord::lastInDetail, 52),
      LengthPrefixed(&LastCallRecord::lastOutName, 30),
      LengthPrefixed(&LastCallRecord::lastOutDetail, 52),
      &LastCallRecord::displayCounts,
      &LastCallRecord::reportCounts,
  };
}
// Each text has a length byte before its capacity, so the texts take 31 + 53 + 31 + 53 = 168
// bytes, and two 28-byte counter blocks bring the record to 224.
static_assert(RecordSize<LastCallRecord>() == kLastCallSize);

namespace {

template <size_t N>
using Bytes = std::span<uint8_t, N>;
template <size_t N>
using ConstBytes = std::span<const uint8_t, N>;

constexpr int kSummedTasks = 8;

// Where a task's file lives: the system directory, trimmed of blanks at
// both ends, immediately followed by the file name.
std::string TaskFilePath(const FrontDoorState& fd, const std::string& fileName) {
  // No separator is inserted, so a stored directory must end in its own. A blank directory leaves
  // the bare file name, which is looked up in the current directory.
  return Cut255(TrimLeadingBlanks(TrimTrailingBlanks(fd.systemDirectory)) + fileName);
}

// Opens, reads record 0 of and closes a last-call file, each step checked
// as `check` says.
LastCallRecord ReadLastCallFile(RunIo& io, const std::string& path, Check check) {
  // Zeroed first, because an unguarded open or read may fail and the buffer is decoded all the
  // same.
  uint8_t record[kLastCallSize] = {};
  RecordFile file(io, path, kLastCallSize);
  file.Open(check);
  file.Read(record, check);
  file.Close(check);
  return DecodeLastCallRecord(record);
}

// The system directory and the Linux directory it became, and why it holds
// nothing when it is not there.
std::string SystemDirectoryText(Platform& p, const FrontDoorState& fd) {
  const std::string dir = TaskFilePath(fd, "");
  if (dir.empty()) return "the current directory (" + LinuxPathOf(p, ".") + ")";
  // The existence test takes the directory without its trailing backslash, while the message shows
  // it as stored.
  const bool there = PathExists(SetTrailingBackslash(dir, false));
  return PathWithCause(p, dir, there ? "" : DosErrorText(kDosPathNotFound));
}

}  // namespace

CallCounts DecodeCallCounts(const uint8_t* block) {
  return DecodeFields<CallCounts>(ConstBytes<kCallCountsSize>(block, kCallCountsSize));
}

// The caller must provide kCallCountsSize writable bytes, since the span is built from a bare
// pointer and cannot check the length.
void EncodeCallCounts(const CallCounts& counts, uint8_t* block) {
  EncodeFields(counts, Bytes<kCallCountsSize>(block, kCallCountsSize));
}

LastCallRecord DecodeLastCallRecord(const uint8_t* record) {
  return DecodeFields<LastCallRecord>(ConstBytes<kLastCallSize>(record, kLastCallSize));
}

void EncodeLastCallRecord(const LastCallRecord& record, uint8_t* bytes) {
  EncodeFields(record, Bytes<kLastCallSize>(bytes, kLastCallSize));
}

void AddCounts(CallCounts& sum, const CallCounts& add) {
  // The addition is done in int and cut back to 16 bits: 65000 + 1000 gives 464.
  sum.callsIn = static_cast<uint16_t>(sum.callsIn + add.callsIn);
  sum.callsOut = static_cast<uint16_t>(sum.callsOut + add.callsOut);
  sum.bbsCalls = static_cast<uint16_t>(sum.bbsCalls + add.bbsCalls);
  sum.filesReceived = static_cast<uint16_t>(sum.filesReceived + add.filesReceived);
  sum.filesSent = static_cast<uint16_t>(sum.filesSent + add.filesSent);
  sum.filesRequested = static_cast<uint16_t>(sum.filesRequested + add.filesRequested);
  // Byte counters wrap modulo 2^32 like the 32-bit registers they came from.
  sum.bytesReceived = static_cast<int32_t>(static_cast<uint32_t>(sum.bytesReceived) +
                                           static_cast<uint32_t>(add.bytesReceived));
  sum.bytesSent = static_cast<int32_t>(static_cast<uint32_t>(sum.bytesSent) +
                                       static_cast<uint32_t>(add.bytesSent));
}

// Needs a buffer reaching at least to byte 9476, the offset 9406 plus 70. Zero bytes are skipped
// wherever they stand and do not end the text.
std::string SystemDirectoryOf(const uint8_t* setup) {
  std::string dir;
  for (uint16_t i = 0; i < kSystemDirSize; ++i) {
    uint8_t b = setup[kSystemDirOffset + i];
    if (b != 0) dir += static_cast<char>(b);
  }
  return dir;
}

std::string LastCallFileName(int task) {
  if (task == 1) return "LASTCALL.FD";
  // Task 2 gives LASTC002.FD and task 12 gives LASTC012.FD.
  if (task >= 2 && task <= 99) return "LASTC0" + TwoDigitText(LongToStr(task)) + ".FD";
  return "";
}

bool LocateFrontDoor(RunIo& io, FrontDoorState& fd) {
  // An unset FD is treated like an empty one.
  std::string value = io.platform().GetEnv("FD").value_or("");
  fd.fdDirectory = Cut255(SetTrailingBackslash(Cut255(value), true));
  return InputExists(io, Cut255(fd.fdDirectory + "SETUP.FD"));
}

void ReadSetup(RunIo& io, FrontDoorState& fd) {
  // Bytes that a short file does not deliver stay zero, and SystemDirectoryOf skips them.
  std::vector<uint8_t> setup(kSetupRecordSize, 0);
  RecordFile file(io, Cut255(fd.fdDirectory + "SETUP.FD"), kSetupRecordSize);
  file.Open(Check::kUnguarded);
  file.Read(setup.data(), Check::kUnguarded);
  file.Close(Check::kUnguarded);
  // A short file still yields the bytes it has; the error stays pending
  // and ends the run at the next guarded step.
  fd.systemDirectory = SystemDirectoryOf(setup.data());
}

void SumTaskCounters(RunIo& io, FrontDoorState& fd) {
  // Starts from zero, so a repeated call does not count the files twice.
  fd.totals = CallTotals{};
  int found = 0;
  for (int task = 1; task <= kSummedTasks; ++task) {
    std::string fileName = LastCallFileName(task);
    std::string path = TaskFilePath(fd, fileName);
    // A task without a file is skipped and adds nothing; gaps in the task numbers do not stop the
    // loop.
    if (!InputExists(io, path)) continue;
    ++found;
    ShowStatus(io, task == 1 ? "Reading LASTCALL.FD     " : "Reading " + fileName);
    Pause(io.platform(), 700);
    LastCallRecord rec = ReadLastCallFile(io, path, Check::kGuarded);
    AddCounts(fd.totals.displayCounts, rec.displayCounts);
    AddCounts(fd.totals.reportCounts, rec.reportCounts);
  }
  // Zero totals are valid, so the run goes on, but the operator is told which directory was
  // searched.
  if (found == 0) {
    io.Report("no last-call file found in " + SystemDirectoryText(io.platform(), fd) +
              ": every total is 0");
  }
}

void ReadOwnLastCall(RunIo& io, const StatsConfig& config, FrontDoorState& fd) {
  // Cleared first, so that each early return below leaves an empty record and not one from an
  // earlier call.
  fd.ownLastCall = LastCallRecord{};
  std::string fileName = LastCallFileName(config.taskNumber);
  // A task number outside 1 to 99 has no file name, so there is nothing to read.
  if (fileName.empty()) return;
  std::string path = TaskFilePath(fd, fileName);
  if (!InputExists(io, path)) return;
  ShowStatus(io, "Reading " + fileName + "      ", Check::kUnguarded);
  Pause(io.platform(), 700);
  LastCallRecord rec = ReadLastCallFile(io, path, Check::kUnguarded);
  // The record is kept only when no error is pending, so a partly read one does not reach the
  // state.
  if (!io.HasPending()) fd.ownLastCall = rec;
}

}  // namespace vantrel::run
