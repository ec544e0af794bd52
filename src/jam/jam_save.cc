// Saving the message built since BeginNewMessage: text, header and index
// record are appended under the area lock, and the header info counters
// raised. A save that fails takes back everything it appended, so the area
// is left exactly as it was.
#include <algorithm>
#include <array>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "jam/unix_time.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr int32_t kTextBufferRoom = 4000;
constexpr uint16_t kTextBufferSize = 4001;
// The text being saved is not whole (its spill file is gone or short).
constexpr uint16_t kTextIncomplete = kDosInvalidHandle;

// `count` characters of s from the 1-based character `from` on, as a number
// (0 when they are missing or not a number).
int32_t NumberAt(const std::string& s, size_t from, size_t count) {
  if (from - 1 >= s.size()) return 0;
  return StrToLong(s.substr(from - 1, count));
}

uint16_t TruncateTo(FileVar& f, uint32_t size) {
  SeekChecked(f, size);
  return TruncateHere(f);
}

}  // namespace

uint16_t JamMessageBase::JamWriteText(uint32_t textSize) {
  SeekChecked(textFile, textSize);
  if (textWindowStart == 0) {
    if (!BlockWriteRetry(textFile, textBuffer.data(), static_cast<uint16_t>(textPos))) {
      return LastFileError;
    }
    // The buffer still holds the message being built; it is not a window
    // onto the text file.
    textWindowFill = 0;
    return kDosOk;
  }
  uint16_t rc = kDosOk;
  const auto rest = static_cast<uint16_t>(textPos - textWindowStart);
  SeekChecked(spillFile, static_cast<uint32_t>(textWindowStart));
  if (rest > 0 && !BlockWriteRetry(spillFile, textBuffer.data(), rest)) rc = LastFileError;
  SeekChecked(spillFile, 0);
  int64_t copied = 0;
  while (rc == kDosOk && copied < textPos) {
    uint16_t got = 0;
    if (!BlockReadRetry(spillFile, textBuffer.data(), kTextBufferSize, got)) {
      rc = LastFileError;
    } else if (got == 0) {
      rc = kTextIncomplete;
    } else {
      if (copied + got > textPos) got = static_cast<uint16_t>(textPos - copied);
      textWindowStart = static_cast<int32_t>(textFile.position);
      textWindowFill = got;
      if (!BlockWriteRetry(textFile, textBuffer.data(), got)) rc = LastFileError;
      copied += got;
    }
  }
  if (rc != kDosOk) textWindowFill = 0;
  JamDiscardSpill();
  return rc;
}

uint16_t JamMessageBase::JamAppendMessage() {
  // Every offset and number depends on the files as they stand under the
  // lock.
  uint16_t rc = kDosOk;
  const uint32_t textSize = FileSizeOf(textFile, &rc);
  if (rc != kDosOk) return rc;
  const uint32_t indexCount = FileSizeOf(indexFile, &rc);
  if (rc != kDosOk) return rc;
  const uint32_t headerFileSize = FileSizeOf(headerFile, &rc);
  if (rc != kDosOk) return rc;
  // A header never goes where the header info belongs, even in a header
  // file cut short.
  const uint32_t headerSize = std::max(headerFileSize, kJamHeaderInfoSize);
  header.textOffset = textSize;
  header.messageNumber = headerInfo.baseNumber + indexCount;  // highest number + 1
  header.textLength = static_cast<uint32_t>(textPos);

  rc = JamWriteText(textSize);
  bool headerWritten = false;
  const uint32_t subfieldsBefore = header.subfieldLength;
  if (rc == kDosOk) {
    if (!toName.empty()) JamAddSubfield(kJamReceiverName, toName);
    if (!fromName.empty()) JamAddSubfield(kJamSenderName, fromName);
    if (!subject.empty()) {
      JamAddSubfield(GetFileRequestFlag() ? kJamFileRequestName : kJamSubject, subject);
    }
    if (!destAddress.IsZero()) JamAddSubfield(kJamDAddress, FormatAddress(destAddress));
    if (!origAddress.IsZero()) JamAddSubfield(kJamOAddress, FormatAddress(origAddress));
    Encode(header, std::span<uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
    // The header goes before its index record, so that no reader is ever
    // pointed at a header that is not there.
    SeekChecked(headerFile, headerSize);
    headerWritten = true;
    if (!BlockWriteRetry(headerFile, headerBuffer.data(),
                         static_cast<uint16_t>(kJamHeaderFixedSize + header.subfieldLength))) {
      rc = LastFileError;
    }
  }
  if (rc == kDosOk) {
    JamIndexRecord rec;
    rec.toCrc = JamStringCrc(toName);
    rec.headerOffset = headerSize;
    std::array<uint8_t, kJamIndexRecordSize> raw{};
    Encode(rec, raw);
    SeekChecked(indexFile, indexCount);
    if (!BlockWriteRetry(indexFile, raw.data(), 1)) {
      rc = LastFileError;
      TruncateTo(indexFile, indexCount);
    }
  }
  if (rc != kDosOk) {
    TruncateTo(textFile, textSize);
    if (headerWritten) TruncateTo(headerFile, headerFileSize);
    // A later attempt adds the same subfields afresh.
    header.subfieldLength = subfieldsBefore;
  }
  return rc;
}

uint16_t JamMessageBase::SaveMessage() {
  if (wrapFlag) {
    WriteChar(kCR);
    WriteChar(kLF);
  }
  if (spillStatus != kDosOk) {
    // Part of the text could not be kept: the message is never stored.
    JamDiscardSpill();
    return spillStatus;
  }
  const int64_t used = static_cast<int64_t>(textPos) - textWindowStart;
  const bool building = textWindowStart == 0 || (textWindowStart > 0 && spillFile.IsOpen());
  if (!building || used < 0 || used > kTextBufferRoom) return kTextIncomplete;

  header.signature = kJamSignature;
  switch (mailKind) {
    case 0: header.attributes |= kJamTypeLocal; break;
    case 1: header.attributes |= kJamTypeEcho; break;
    case 2: header.attributes |= kJamTypeNet; break;
    default: break;
  }
  header.revision = 1;
  header.dateProcessed = DosToUnix(PackedNow());

  const int32_t year = NumberAt(msgDate, 7, 2);
  DateTimeRec written;
  written.year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  written.month = static_cast<uint16_t>(NumberAt(msgDate, 1, 2));
  written.day = static_cast<uint16_t>(NumberAt(msgDate, 4, 2));
  written.hour = static_cast<uint16_t>(NumberAt(msgTime, 1, 2));
  written.minute = static_cast<uint16_t>(NumberAt(msgTime, 4, 2));
  header.dateWritten = DateTimeToUnix(written);

  if (!LockArea()) return kJamLockFailed;
  const uint16_t rc = JamAppendMessage();
  if (rc == kDosOk) {
    ++headerInfo.activeCount;
    ++headerInfo.modCounter;
  }
  UnlockArea();
  return rc;
}

}  // namespace vantrel
