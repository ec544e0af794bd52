// Saving the message built since BeginNewMessage: text, header and index
// record are appended under the area lock, and the header info counters
// raised and stored. A save that fails, the header info write included,
// takes back everything it appended, so the area is left as it was. Saves
// made inside a lock the caller holds store the counters once, when that
// lock is released; a failure then takes all of them back.
#include <algorithm>
#include <array>
#include <limits>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "jam/unix_time.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// Every area file stays below this size: offsets and lengths are 32-bit,
// and a size reading 0xFFFFFFFF means a file at or past 4 GiB.
constexpr uint64_t kFileEndLimit = 0xFFFFFFFEu;
// Readers take a header offset as a signed number.
constexpr uint64_t kHeaderOffsetLimit = 0x7FFFFFFFu;
constexpr uint64_t kHighestNumber = std::numeric_limits<int32_t>::max();
// Bytes of text written with one block write.
constexpr size_t kTextChunk = 0xF000;

// `count` characters of s from the 1-based character `from` on, as a number
// (0 when they are missing or not a number). Two digits, the common case,
// are read as they stand.
int32_t NumberAt(const std::string& s, size_t from, size_t count) {
  if (from - 1 >= s.size()) return 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (count == 2 && from + 1 <= s.size() && digit(s[from - 1]) && digit(s[from])) {
    return (s[from - 1] - '0') * 10 + (s[from] - '0');
  }
  return StrToLong(s.substr(from - 1, count));
}

uint16_t TruncateTo(FileVar& f, uint32_t size) {
  SeekChecked(f, size);
  return TruncateHere(f);
}

}  // namespace

const std::string& JamMessageBase::JamAddressText(JamParsedAddress& memo, const NetAddress& addr) {
  if (!memo.known || !(memo.addr == addr)) {
    memo.text = FormatAddress(addr);
    memo.addr = addr;
    memo.known = true;
  }
  return memo.text;
}

uint16_t JamMessageBase::JamWriteText(uint32_t textSize) {
  SeekChecked(textFile, textSize);
  for (size_t done = 0; done < newText.size();) {
    const size_t count = std::min(kTextChunk, newText.size() - done);
    if (!BlockWriteRetry(textFile, newText.data() + done, static_cast<uint16_t>(count))) {
      return LastFileError;
    }
    done += count;
  }
  return kDosOk;
}

void JamMessageBase::JamTakeBack(const JamAppendSizes& sizes) {
  TruncateTo(indexFile, sizes.indexCount);
  TruncateTo(textFile, sizes.textSize);
  TruncateTo(headerFile, sizes.headerFileSize);
}

uint16_t JamMessageBase::JamAppendMessage(JamAppendSizes& sizes) {
  // Every offset and number depends on the files as they stand under the
  // lock; an earlier save under the same lock left them as it knows.
  uint16_t rc = kDosOk;
  if (heldSizesKnown) {
    sizes = heldSizes;
  } else {
    sizes.textSize = FileSizeOf(textFile, &rc);
    if (rc != kDosOk) return rc;
    sizes.indexCount = FileSizeOf(indexFile, &rc);
    if (rc != kDosOk) return rc;
    sizes.headerFileSize = FileSizeOf(headerFile, &rc);
    if (rc != kDosOk) return rc;
  }
  heldSizesKnown = false;  // known again only once this save is whole
  // A header never goes where the header info belongs, even in a header
  // file cut short.
  const uint32_t headerSize = std::max(sizes.headerFileSize, kJamHeaderInfoSize);
  // Nothing is written when a file would pass what its offsets can name.
  if (uint64_t{sizes.textSize} + newText.size() > kFileEndLimit || headerSize > kHeaderOffsetLimit ||
      uint64_t{headerSize} + kJamHeaderFixedSize + header.subfieldLength > kFileEndLimit ||
      (uint64_t{sizes.indexCount} + 1) * kJamIndexRecordSize > kFileEndLimit) {
    return kJamFileLimit;
  }
  const uint64_t number = uint64_t{headerInfo.baseNumber} + sizes.indexCount;  // highest + 1
  if (number > kHighestNumber) return kJamNumbersExhausted;
  header.textOffset = sizes.textSize;
  header.messageNumber = static_cast<uint32_t>(number);
  header.textLength = static_cast<uint32_t>(newText.size());

  rc = JamWriteText(sizes.textSize);
  if (rc == kDosOk) {
    Encode(header, std::span<uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
    // The header goes before its index record, so that no reader is ever
    // pointed at a header that is not there.
    SeekChecked(headerFile, headerSize);
    if (!BlockWriteRetry(headerFile, headerBuffer.data(),
                         static_cast<uint16_t>(kJamHeaderFixedSize + header.subfieldLength))) {
      rc = LastFileError;
    }
  }
  if (rc == kDosOk) {
    JamIndexRecord rec;
    if (toName != savedToName) {
      savedToName = toName;
      savedToCrc = JamStringCrc(toName);
    }
    rec.toCrc = savedToCrc;
    rec.headerOffset = headerSize;
    std::array<uint8_t, kJamIndexRecordSize> raw{};
    Encode(rec, raw);
    SeekChecked(indexFile, sizes.indexCount);
    if (!BlockWriteRetry(indexFile, raw.data(), 1)) rc = LastFileError;
  }
  if (rc != kDosOk) {
    JamTakeBack(sizes);
    return rc;
  }
  heldSizes.textSize = sizes.textSize + header.textLength;
  heldSizes.indexCount = sizes.indexCount + 1;
  heldSizes.headerFileSize = headerSize + kJamHeaderFixedSize + header.subfieldLength;
  heldSizesKnown = true;
  return kDosOk;
}

uint16_t JamMessageBase::SaveMessage() {
  if (wrapFlag) {
    WriteChar(kCR);
    WriteChar(kLF);
  }
  // A text that could not be kept whole is never stored.
  if (textStatus != kDosOk) return textStatus;

  header.signature = kJamSignature;
  // SetEchoFlag marks echomail when SetMailKind chose no kind for the
  // message.
  const uint8_t kind = echoFlag && !mailKindChosen ? 1 : mailKind;
  switch (kind) {
    case 0: header.attributes |= kJamTypeLocal; break;
    case 1: header.attributes |= kJamTypeEcho; break;
    case 2: header.attributes |= kJamTypeNet; break;
    default: break;
  }
  header.revision = 1;
  const DosDateTime now = PackedNow();
  if (!savedDatesKnown || now != savedProcessedStamp) {
    savedProcessedStamp = now;
    savedProcessed = DosToUnix(now);
  }
  header.dateProcessed = savedProcessed;

  JamDefaultDateTexts();
  if (!savedDatesKnown || msgDate != savedDate || msgTime != savedTime) {
    const int32_t year = NumberAt(msgDate, 7, 2);
    DateTimeRec written;
    written.year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
    written.month = static_cast<uint16_t>(NumberAt(msgDate, 1, 2));
    written.day = static_cast<uint16_t>(NumberAt(msgDate, 4, 2));
    written.hour = static_cast<uint16_t>(NumberAt(msgTime, 1, 2));
    written.minute = static_cast<uint16_t>(NumberAt(msgTime, 4, 2));
    savedWritten = DateTimeToUnix(written);
    savedDate = msgDate;
    savedTime = msgTime;
  }
  savedDatesKnown = true;
  header.dateWritten = savedWritten;

  // The subfields of the save go in before anything is written, so that a
  // header that cannot hold them all is refused whole; a later attempt
  // adds them afresh.
  const uint32_t subfieldsBefore = header.subfieldLength;
  const bool overflowBefore = subfieldsOverflow;
  if (!toName.empty()) JamAddSubfield(kJamReceiverName, toName);
  if (!fromName.empty()) JamAddSubfield(kJamSenderName, fromName);
  if (!subject.empty()) {
    JamAddSubfield(GetFileRequestFlag() ? kJamFileRequestName : kJamSubject, subject);
  }
  if (!destAddress.IsZero()) JamAddSubfield(kJamDAddress, JamAddressText(destSaved, destAddress));
  if (!origAddress.IsZero()) JamAddSubfield(kJamOAddress, JamAddressText(origSaved, origAddress));
  uint16_t rc = subfieldsOverflow ? kJamHeaderFull : kDosOk;

  // Inside a lock the caller holds, the counters are stored when that lock
  // is released (UnlockArea), once for all the saves made under it.
  const bool deferred = lockDepth > 0;
  JamAppendSizes sizes;
  if (rc == kDosOk) {
    rc = JamRunChange(
        [&] {
          const uint16_t appended = JamAppendMessage(sizes);
          if (appended != kDosOk) return appended;
          if (deferred) {
            if (deferredSaves == 0) deferredFrom = sizes;
            ++deferredSaves;
          }
          ++headerInfo.activeCount;
          ++headerInfo.modCounter;
          return kDosOk;
        },
        [&] { JamTakeBack(sizes); }, !deferred);
  }
  if (rc != kDosOk) {
    header.subfieldLength = subfieldsBefore;
    subfieldsOverflow = overflowBefore;
  }
  return rc;
}

}  // namespace vantrel
