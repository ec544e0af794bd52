#include "jam/jam_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "jam/jam_message_base.h"
#include "jam/jam_records.h"
#include "support/file_access.h"

namespace vantrel {

namespace {

// Index records read at a time.
constexpr uint16_t kIndexBlock = 4096;
// Problems listed one by one; more are counted on a last line.
constexpr size_t kProblemLines = 1000;

struct CheckFiles {
  FileVar header;
  FileVar text;
  FileVar index;  // opened with records of one byte, so a partial record shows
};

uint16_t OpenChecked(FileVar& f, const std::string& name, uint8_t mode) {
  AssignFileChecked(f, name);
  OpenMode = mode;
  return ResetRetry(f, 1) ? kDosOk : LastFileError;
}

class Report {
 public:
  explicit Report(AreaCheck& out) : out_(out) {}
  ~Report() {
    if (dropped_ > 0) {
      out_.problems.push_back("... and " + std::to_string(dropped_) + " more problems");
    }
  }
  // `line` makes the text; it is called only for a line that is listed.
  template <typename Line>
  void Problem(Line line) {
    if (out_.problems.size() < kProblemLines) {
      out_.problems.push_back(line());
    } else {
      ++dropped_;
    }
  }

 private:
  AreaCheck& out_;
  uint64_t dropped_ = 0;
};

std::string Message(int64_t number) { return "message " + std::to_string(number); }

// The fixed headers read through a window onto the header file, so that a
// check of many messages saved one after the other costs few reads.
class HeaderReader {
 public:
  explicit HeaderReader(FileVar& file) : file_(file), window_(kWindowSize) {}
  // The 76 bytes at offset; false when the file holds fewer there; the
  // result is the DOS code of a read that failed.
  uint16_t Read(uint32_t offset, std::array<uint8_t, kJamHeaderFixedSize>& out, bool& whole) {
    whole = false;
    if (offset < start_ || uint64_t{offset} + kJamHeaderFixedSize > uint64_t{start_} + fill_) {
      uint16_t got = 0;
      start_ = offset;
      fill_ = 0;
      SeekChecked(file_, offset);
      if (!BlockReadRetry(file_, window_.data(), kWindowSize, got)) return LastFileError;
      fill_ = got;
    }
    if (uint64_t{offset} + kJamHeaderFixedSize > uint64_t{start_} + fill_) return kDosOk;
    std::copy_n(window_.begin() + (offset - start_), kJamHeaderFixedSize, out.begin());
    whole = true;
    return kDosOk;
  }

 private:
  static constexpr uint16_t kWindowSize = 61440;
  FileVar& file_;
  std::vector<uint8_t> window_;
  uint32_t start_ = 0;
  uint32_t fill_ = 0;
};

// Reads all the index records; a partial record at the end is left out.
uint16_t ReadIndex(FileVar& index, uint32_t bytes, std::vector<JamIndexRecord>& records) {
  std::vector<uint8_t> raw(size_t{kIndexBlock} * kJamIndexRecordSize);
  const uint32_t count = bytes / kJamIndexRecordSize;
  records.clear();
  records.reserve(count);
  while (records.size() < count) {
    const auto want = static_cast<uint16_t>(
        std::min<uint64_t>(kIndexBlock, count - records.size()) * kJamIndexRecordSize);
    uint16_t got = 0;
    SeekChecked(index, static_cast<uint32_t>(records.size() * kJamIndexRecordSize));
    if (!BlockReadRetry(index, raw.data(), want, got)) return LastFileError;
    if (got < kJamIndexRecordSize) break;  // the file shrank meanwhile
    for (uint16_t at = 0; at + kJamIndexRecordSize <= got; at += kJamIndexRecordSize) {
      records.push_back(DecodeJamIndexRecord(
          std::span<const uint8_t, kJamIndexRecordSize>(raw.data() + at, kJamIndexRecordSize)));
    }
  }
  return kDosOk;
}

// The check proper, with the files open (and locked for a repair).
void CheckOpenArea(CheckFiles& files, bool repair, AreaCheck& result,
                   const ProgressSink& progress) {
  Report report(result);
  std::array<uint8_t, kJamHeaderInfoSize> rawInfo{};
  uint16_t got = 0;
  SeekChecked(files.header, 0);
  if (!BlockReadRetry(files.header, rawInfo.data(), kJamHeaderInfoSize, got)) {
    result.status = LastFileError;
    return;
  }
  JamHeaderInfo info = DecodeJamHeaderInfo(rawInfo);
  if (got < kJamHeaderInfoSize || info.signature != kJamSignature) {
    report.Problem([&] { return std::string("the header file does not begin with a JAM header info"); });
    result.status = kJamNotAnArea;
    return;
  }
  uint16_t rc = kDosOk;
  const uint32_t headerSize = FileSizeOf(files.header, &rc);
  const uint32_t textSize = rc == kDosOk ? FileSizeOf(files.text, &rc) : 0;
  const uint32_t indexBytes = rc == kDosOk ? FileSizeOf(files.index, &rc) : 0;
  std::vector<JamIndexRecord> records;
  if (rc == kDosOk) rc = ReadIndex(files.index, indexBytes, records);
  if (rc != kDosOk) {
    result.status = rc;
    return;
  }
  if (indexBytes % kJamIndexRecordSize != 0) {
    report.Problem([&] { return std::string("the index file ends in a partial record of " +
                   std::to_string(indexBytes % kJamIndexRecordSize) + " bytes"); });
  }

  uint32_t live = 0;
  std::vector<uint32_t> halfDeleted;  // index records to clear
  HeaderReader headers(files.header);
  for (size_t k = 0; k < records.size(); ++k) {
    if (progress && (k % 256 == 255 || k + 1 == records.size())) progress(k + 1, records.size());
    const JamIndexRecord& rec = records[k];
    const int64_t number = int64_t{info.baseNumber} + static_cast<int64_t>(k);
    if (!rec.HoldsMessage()) continue;
    const uint64_t offset = rec.headerOffset;
    // The messages a reader cannot read whole, by number.
    auto damaged = [&result, number] {
      if (number <= INT32_MAX) result.damagedMessages.push_back(static_cast<int32_t>(number));
    };
    if (offset < kJamHeaderInfoSize || offset + kJamHeaderFixedSize > headerSize) {
      damaged();
      report.Problem([&] { return std::string("index record " + std::to_string(k) + " (" + Message(number) +
                     ") points outside the message headers (offset " + std::to_string(offset) + ")"); });
      continue;
    }
    std::array<uint8_t, kJamHeaderFixedSize> raw{};
    bool whole = false;
    if (const uint16_t readRc = headers.Read(static_cast<uint32_t>(offset), raw, whole);
        readRc != kDosOk) {
      result.status = readRc;
      return;
    }
    const JamMessageHeader h = DecodeJamMessageHeader(raw);
    if (!whole || h.signature != kJamSignature) {
      damaged();
      report.Problem([&] { return std::string(Message(number) + ": no header signature at offset " + std::to_string(offset)); });
      continue;
    }
    const bool deleted = (h.attributes & kJamDeleted) != 0;
    if (int64_t{h.messageNumber} != number) {
      if (!deleted) damaged();
      report.Problem([&] { return std::string(Message(number) + ": the header at offset " + std::to_string(offset) +
                     " holds number " + std::to_string(h.messageNumber) +
                     " (message numbers out of order)"); });
    }
    if (offset + kJamHeaderFixedSize + h.subfieldLength > headerSize) {
      if (!deleted) damaged();
      report.Problem([&] { return std::string(Message(number) + ": its subfields pass the end of the header file"); });
    }
    if (uint64_t{h.textOffset} + h.textLength > textSize) {
      if (!deleted) damaged();
      report.Problem([&] { return std::string(Message(number) + ": its text lies outside the text file"); });
    }
    if (deleted) {
      report.Problem([&] { return std::string(Message(number) + " is marked deleted in its header but is still in the index"); });
      if (int64_t{h.messageNumber} == number) halfDeleted.push_back(static_cast<uint32_t>(k));
      continue;
    }
    ++live;
  }
  if (info.activeCount != live) {
    report.Problem([&] { return std::string("activeCount is " + std::to_string(info.activeCount) + ", but the area holds " +
                   std::to_string(live) + (live == 1 ? " message" : " messages")); });
  }
  if (!repair) return;

  // The records of deletes cut short first, then the counters that count
  // them out, so that the area is valid after each write.
  std::array<uint8_t, kJamIndexRecordSize> cleared{};
  Encode(JamIndexRecord{kJamNoCrc, kJamNoCrc}, cleared);
  for (uint32_t k : halfDeleted) {
    SeekChecked(files.index, k * kJamIndexRecordSize);
    if (!BlockWriteRetry(files.index, cleared.data(), kJamIndexRecordSize)) {
      result.status = LastFileError;
      return;
    }
    result.repairs.push_back("index record " + std::to_string(k) + " (" +
                             Message(int64_t{info.baseNumber} + k) + ") cleared: deleted");
  }
  if (info.activeCount != live || !halfDeleted.empty()) {
    const uint32_t was = info.activeCount;
    info.activeCount = live;
    ++info.modCounter;
    Encode(info, rawInfo);
    SeekChecked(files.header, 0);
    if (!BlockWriteRetry(files.header, rawInfo.data(), kJamHeaderInfoSize)) {
      result.status = LastFileError;
      return;
    }
    if (was != live) {
      result.repairs.push_back("activeCount set from " + std::to_string(was) + " to " +
                               std::to_string(live));
    }
  }
}

}  // namespace

AreaCheck CheckJamArea(const std::string& areaPath, bool repair, const ProgressSink& progress) {
  AreaCheck result;
  // Bound as JamMessageBase binds it.
  const std::string base = areaPath.substr(0, 124);
  CheckFiles files;
  const uint8_t mode = repair ? kOpenReadWriteDenyNone : kOpenReadDenyNone;
  uint16_t rc = OpenChecked(files.header, base + ".jhr", mode);
  if (rc == kDosOk) rc = OpenChecked(files.text, base + ".jdt", mode);
  if (rc == kDosOk) rc = OpenChecked(files.index, base + ".jdx", mode);
  if (rc != kDosOk) {
    result.status = rc;
    return result;
  }
  if (repair) {
    // The first byte of the header file is the area's lock byte.
    if (LockRangeRetry(files.header, 0, 1) != kDosOk) {
      result.status = kJamLockFailed;
      return result;
    }
    CheckOpenArea(files, true, result, progress);
    const uint16_t unlocked = UnlockRange(files.header, 0, 1);
    if (result.status == kDosOk) result.status = unlocked;
  } else {
    CheckOpenArea(files, false, result, progress);
  }
  return result;
}

}  // namespace vantrel
