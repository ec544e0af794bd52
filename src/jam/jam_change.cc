// The search for messages addressed to a user, and the two changes made to
// existing messages: rewriting a header in place and deleting a message.
#include <array>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr size_t kScanNameLimit = 35;

}  // namespace

void JamMessageBase::FindAddresseeFirst(const std::string& name, const std::string& alias) {
  scanName = name.substr(0, kScanNameLimit);
  scanAlias = alias.substr(0, kScanNameLimit);
  scanNameCrc = JamStringCrc(scanName);
  scanAliasCrc = JamStringCrc(scanAlias);
  currentNumber = JamBase() - 1;
  headerWindowFill = 0;  // a new scan sees every header as it is now
  FindAddresseeNext();
}

void JamMessageBase::FindAddresseeNext() {
  lastStatus = kDosOk;
  ++currentNumber;
  const int64_t highest = JamHighest();
  const std::string wantName = UpperCase(scanName);
  const std::string wantAlias = UpperCase(scanAlias);
  bool found = false;
  while (currentNumber <= highest && !found && lastStatus == kDosOk) {
    int64_t record = 0;
    lastStatus = JamLocateIndex(record);
    const JamIndexRecord* rec = lastStatus == kDosOk ? JamCurrentRecord() : nullptr;
    // Deleted records are no messages, whatever name is searched for.
    if (rec != nullptr && rec->HoldsMessage() &&
        (rec->toCrc == scanNameCrc || rec->toCrc == scanAliasCrc) &&
        JamReadHeaderAt(rec->headerOffset) == kDosOk && !GetReceivedFlag()) {
      toName.clear();
      JamWalkSubfields(kJamReceiverName);
      const std::string have = UpperCase(toName);
      found = have == wantAlias || have == wantName;
    }
    if (!found) ++currentNumber;
  }
}

bool JamMessageBase::FindAddresseeFound() { return PositionValid(); }

void JamMessageBase::RewriteHeader() {
  if (!LockArea()) {
    lastStatus = kJamLockFailed;
    return;
  }
  int64_t record = 0;
  lastStatus = JamLocateIndex(record);
  const JamIndexRecord* rec = lastStatus == kDosOk ? JamCurrentRecord() : nullptr;
  if (lastStatus == kDosOk && rec == nullptr) lastStatus = kDosReadPastEnd;
  if (lastStatus == kDosOk) {
    // Only a place where a whole fixed header lies after the header info
    // is written to, so that a damaged index never makes this overwrite
    // the header info or grow the file.
    uint16_t sizeError = kDosOk;
    const uint64_t size = FileSizeOf(headerFile, &sizeError);
    const uint64_t offset = rec->headerOffset;
    if (sizeError != kDosOk) {
      lastStatus = sizeError;
    } else if (offset < kJamHeaderInfoSize || offset + kJamHeaderFixedSize > size) {
      lastStatus = kDosInvalidParameter;
    } else {
      Encode(header,
             std::span<uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
      SeekChecked(headerFile, rec->headerOffset);
      if (!BlockWriteRetry(headerFile, headerBuffer.data(), kJamHeaderFixedSize)) {
        lastStatus = LastFileError;
      }
      headerWindowFill = 0;  // what it held of that header is old now
    }
  }
  UnlockArea();
}

void JamMessageBase::DeleteMessage() {
  if (GetDeletedFlag()) return;
  if (!LockArea()) {
    lastStatus = kJamLockFailed;
    return;
  }
  int64_t record = 0;
  lastStatus = JamLocateIndex(record);
  const JamIndexRecord* rec = lastStatus == kDosOk ? JamCurrentRecord() : nullptr;
  if (lastStatus == kDosOk && rec == nullptr) lastStatus = kDosReadPastEnd;
  if (lastStatus == kDosOk) {
    // Another program may have deleted the message since its header was
    // read; the counters then change no more.
    std::array<uint8_t, kJamHeaderFixedSize> onDisk{};
    uint16_t got = 0;
    SeekChecked(headerFile, rec->headerOffset);
    if (!BlockReadRetry(headerFile, onDisk.data(), kJamHeaderFixedSize, got)) {
      lastStatus = LastFileError;
    } else if (got == kJamHeaderFixedSize &&
               (DecodeJamMessageHeader(onDisk).attributes & kJamDeleted) != 0) {
      header.attributes |= kJamDeleted;
      UnlockArea();
      return;
    }
  }
  if (lastStatus == kDosOk) {
    const uint32_t attributes = header.attributes;
    header.attributes |= kJamDeleted;
    RewriteHeader();  // the lock nests
    if (lastStatus != kDosOk) {
      header.attributes = attributes;
    } else {
      if (headerInfo.activeCount > 0) --headerInfo.activeCount;
      ++headerInfo.modCounter;
      // Only this message's record is written: the rest of the window may
      // be older than what other programs have written since.
      lastStatus = JamWriteIndexRecord(record, JamIndexRecord{kJamNoCrc, kJamNoCrc});
    }
  }
  UnlockArea();
}

}  // namespace vantrel
