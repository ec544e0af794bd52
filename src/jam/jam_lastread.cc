// The last-read file: one 16-byte record per user, in no particular order.
#include <array>

#include "jam/jam_message_base.h"

namespace vantrel {

namespace {

constexpr uint16_t kLastReadBlock = 100;  // records read at a time

JamLastReadRecord DecodeAt(const uint8_t* p) {
  return DecodeJamLastReadRecord(
      std::span<const uint8_t, kJamLastReadRecordSize>(p, kJamLastReadRecordSize));
}

}  // namespace

int32_t JamMessageBase::JamFindLastRead(FileVar& file, int32_t user) {
  std::array<uint8_t, kLastReadBlock * kJamLastReadRecordSize> block{};
  uint32_t first = 0;
  for (;;) {
    uint16_t got = 0;
    SeekChecked(file, first);
    if (!BlockReadRetry(file, block.data(), kLastReadBlock, got)) {
      lastStatus = LastFileError;
      return -1;
    }
    if (got == 0) return -1;
    int32_t match = -1;
    for (uint16_t i = 0; i < got && i < kLastReadBlock; ++i) {
      if (DecodeAt(block.data() + i * kJamLastReadRecordSize).userId ==
          static_cast<uint32_t>(user)) {
        match = static_cast<int32_t>(first + i);
      }
    }
    if (match >= 0) return match;
    first += got;
  }
}

int32_t JamMessageBase::GetLastRead(int32_t user) {
  FileVar file;
  AssignFileChecked(file, basePath + ".jlr");
  // Looking up needs no right to write, so a read-only area answers too.
  OpenMode = kOpenReadDenyNone;
  if (!ResetRetry(file, kJamLastReadRecordSize)) {
    lastStatus = LastFileError;
    return 0;
  }
  lastStatus = kDosOk;
  int32_t result = 0;
  const int32_t found = JamFindLastRead(file, user);
  if (found >= 0) {
    std::array<uint8_t, kJamLastReadRecordSize> raw{};
    uint16_t got = 0;
    SeekChecked(file, static_cast<uint32_t>(found));
    if (!BlockReadRetry(file, raw.data(), 1, got)) {
      lastStatus = LastFileError;
    } else if (got == 1) {
      result = static_cast<int32_t>(DecodeJamLastReadRecord(raw).highRead);
    }
  }
  const uint16_t closed = CloseFile(file);
  if (lastStatus == kDosOk) lastStatus = closed;
  return result;
}

void JamMessageBase::SetLastRead(int32_t user, int32_t number) {
  // The record is looked up and added under the area lock, so that two
  // programs adding records at once never put them in the same place.
  lastStatus = JamRunChange([&] {
    JamStoreLastRead(user, number);
    return lastStatus;
  });
}

void JamMessageBase::JamStoreLastRead(int32_t user, int32_t number) {
  FileVar file;
  AssignFileChecked(file, basePath + ".jlr");
  OpenMode = kOpenReadWriteDenyNone;
  if (!ResetRetry(file, kJamLastReadRecordSize)) {
    lastStatus = LastFileError;  // no last-read file: nothing is stored
    return;
  }
  lastStatus = kDosOk;
  const int32_t found = JamFindLastRead(file, user);
  std::array<uint8_t, kJamLastReadRecordSize> raw{};
  JamLastReadRecord rec;
  uint32_t place = 0;
  if (lastStatus == kDosOk && found >= 0) {
    uint16_t got = 0;
    place = static_cast<uint32_t>(found);
    SeekChecked(file, place);
    if (!BlockReadRetry(file, raw.data(), 1, got)) lastStatus = LastFileError;
    rec = DecodeJamLastReadRecord(raw);
  } else if (lastStatus == kDosOk) {
    place = FileSizeOf(file, &lastStatus);
    rec.userCrc = static_cast<uint32_t>(user);
    rec.userId = static_cast<uint32_t>(user);
  }
  if (lastStatus == kDosOk) {
    rec.lastRead = static_cast<uint32_t>(number);
    rec.highRead = static_cast<uint32_t>(number);
    Encode(rec, raw);
    SeekChecked(file, place);
    if (!BlockWriteRetry(file, raw.data(), 1)) lastStatus = LastFileError;
  }
  const uint16_t closed = CloseFile(file);
  if (lastStatus == kDosOk) lastStatus = closed;
}

}  // namespace vantrel
