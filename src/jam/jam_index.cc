// The index window and the seek operations over message numbers.
#include <algorithm>
#include <array>
#include <limits>

#include "jam/jam_message_base.h"

namespace vantrel {

namespace {

constexpr uint16_t kIndexWindowLoad = 500;
// Records read after a jump (a read by number, a change): the lead and a
// few after the one asked for.
constexpr uint16_t kIndexJumpLoad = 64;
// The window starts this many records before the one asked for, so that
// stepping backwards stays inside it.
constexpr int64_t kIndexWindowLead = 30;

}  // namespace

int64_t JamMessageBase::JamHighest() {
  uint16_t rc = kDosOk;
  const uint32_t records = FileSizeOf(indexFile, &rc);
  // Without the index's size no message can be told: a fault of them all.
  if (rc != kDosOk) NoteReadFault(0, rc, "size of the .jdx file");
  return static_cast<int64_t>(records) + JamBase() - 1;
}

void JamMessageBase::JamNoteFault(uint16_t code, const char* what) {
  NoteReadFault(static_cast<int32_t>(std::clamp<int64_t>(currentNumber, 0, std::numeric_limits<int32_t>::max())),
                code, what);
}

uint16_t JamMessageBase::JamLoadIndexWindow(uint16_t records) {
  if (indexWindowFirst < 0) indexWindowFirst = 0;
  records = std::min(records, kIndexWindowLoad);
  std::array<uint8_t, kIndexWindowLoad * kJamIndexRecordSize> raw;  // only what was read is decoded
  uint16_t got = 0;
  SeekChecked(indexFile, static_cast<uint32_t>(indexWindowFirst));
  const bool ok = BlockReadRetry(indexFile, raw.data(), records, got);
  got = std::min(got, records);
  for (uint16_t i = 0; i < got; ++i) {
    indexWindow[i] = DecodeJamIndexRecord(
        std::span<const uint8_t, kJamIndexRecordSize>(raw.data() + i * kJamIndexRecordSize,
                                                      kJamIndexRecordSize));
  }
  indexWindowCount = got;
  return ok ? kDosOk : LastFileError;
}

uint16_t JamMessageBase::JamLocateIndex(int64_t& record) {
  record = currentNumber - JamBase();
  if (JamInIndexWindow(record)) return kDosOk;
  // Going on from the window (a scan) the whole window is read; after a
  // jump, only a few records around the one asked for.
  const bool scanning =
      indexWindowCount > 0 && record == int64_t{indexWindowFirst} + indexWindowCount;
  const uint16_t records = scanning ? kIndexWindowLoad : kIndexJumpLoad;
  indexWindowFirst = static_cast<int32_t>(
      std::clamp<int64_t>(record - kIndexWindowLead, 0, std::numeric_limits<int32_t>::max()));
  uint16_t rc = JamLoadIndexWindow(records);
  if (rc == kDosOk && !JamInIndexWindow(record) && record > indexWindowFirst &&
      record <= std::numeric_limits<int32_t>::max()) {
    // The read stopped short of the record: once more from the record
    // itself, which tells whether the index holds it at all.
    indexWindowFirst = static_cast<int32_t>(record);
    rc = JamLoadIndexWindow(records);
  }
  return rc;
}

const JamIndexRecord* JamMessageBase::JamCurrentRecord() {
  const int64_t record = currentNumber - JamBase();
  if (!JamInIndexWindow(record)) return nullptr;  // past the end of the index file as read
  return &indexWindow[static_cast<size_t>(record - indexWindowFirst)];
}

bool JamMessageBase::JamCurrentHoldsMessage() {
  int64_t record = 0;
  lastStatus = JamLocateIndex(record);
  if (lastStatus != kDosOk) {
    JamNoteFault(lastStatus, "index record");
    return false;
  }
  const JamIndexRecord* rec = JamCurrentRecord();
  if (rec == nullptr) {
    // Asked only of numbers the index file's size holds.
    JamNoteFault(kMessageDamaged, "index record past the end of the .jdx file");
    return false;
  }
  if (!rec->HoldsMessage()) return false;
  if (rec->headerOffset < kJamHeaderInfoSize) {
    JamNoteFault(kMessageDamaged, "header offset inside the header info");
    return false;
  }
  JamMessageHeader found;
  if (const uint16_t rc = JamPeekHeader(rec->headerOffset, found); rc != kDosOk) {
    JamNoteFault(rc, rc == kMessageDamaged ? "header past the end of the .jhr file" : "header");
    return false;
  }
  if (found.signature != kJamSignature) {
    JamNoteFault(kMessageDamaged, "header signature");
    return false;
  }
  return IsLiveHeader(found);
}

uint16_t JamMessageBase::JamWriteIndexRecord(int64_t record, const JamIndexRecord& rec) {
  if (record < 0 || record > std::numeric_limits<int32_t>::max()) return kDosInvalidParameter;
  std::array<uint8_t, kJamIndexRecordSize> raw{};
  Encode(rec, raw);
  SeekChecked(indexFile, static_cast<uint32_t>(record));
  if (!BlockWriteRetry(indexFile, raw.data(), 1)) return LastFileError;
  if (JamInIndexWindow(record)) indexWindow[static_cast<size_t>(record - indexWindowFirst)] = rec;
  return kDosOk;
}

void JamMessageBase::JamForgetWindows() {
  headerWindowFill = 0;
  indexWindowFirst = -10;
  indexWindowCount = 0;
}

void JamMessageBase::SeekFrom(int32_t n) {
  JamForgetWindows();  // a new scan sees the index and every header as they are now
  currentNumber = std::max<int64_t>(int64_t{n} - 1, JamBase() - 1);
  SeekNext();
}

void JamMessageBase::SeekNext() {
  // The size of the index file is asked only when the index window cannot
  // tell whether a number exists.
  int64_t highest = -1;
  bool highestKnown = false;
  auto exists = [&](int64_t number) {
    if (number >= JamBase() && JamInIndexWindow(number - JamBase())) return true;
    if (!highestKnown) {
      highest = JamHighest();
      highestKnown = true;
    }
    return number <= highest;
  };
  if (currentNumber < JamBase() || exists(currentNumber)) ++currentNumber;
  while (exists(currentNumber) && !JamCurrentHoldsMessage()) ++currentNumber;
}

void JamMessageBase::SeekPrevious() {
  const int64_t highest = JamHighest();
  if (currentNumber >= JamBase()) --currentNumber;
  // Numbers above the highest one hold no message.
  if (currentNumber > highest) currentNumber = highest;
  while (currentNumber >= JamBase() && !JamCurrentHoldsMessage()) --currentNumber;
}

bool JamMessageBase::PositionValid() {
  if (currentNumber < JamBase()) return false;
  return JamInIndexWindow(currentNumber - JamBase()) || currentNumber <= JamHighest();
}

}  // namespace vantrel
