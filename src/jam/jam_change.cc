// The search for messages addressed to a user, and the two changes made to
// existing messages: rewriting a header in place and deleting a message.
#include <array>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr size_t kScanNameLimit = 35;

// This object's changes (mine against asRead) applied onto the header as
// another program may have left it (disk): a field this object did not
// change keeps the value on disk, and so does every attribute bit.
JamMessageHeader MergeHeader(const JamMessageHeader& mine, const JamMessageHeader& asRead,
                             const JamMessageHeader& disk) {
  JamMessageHeader out = disk;
  auto take = [](auto& field, const auto& m, const auto& r) {
    if (m != r) field = m;
  };
  auto takeBits = [](uint32_t& field, uint32_t m, uint32_t r) {
    const uint32_t changed = m ^ r;
    field = (field & ~changed) | (m & changed);
  };
  take(out.signature, mine.signature, asRead.signature);
  take(out.revision, mine.revision, asRead.revision);
  take(out.reservedWord, mine.reservedWord, asRead.reservedWord);
  take(out.subfieldLength, mine.subfieldLength, asRead.subfieldLength);
  take(out.timesRead, mine.timesRead, asRead.timesRead);
  take(out.msgIdCrc, mine.msgIdCrc, asRead.msgIdCrc);
  take(out.replyCrc, mine.replyCrc, asRead.replyCrc);
  take(out.replyTo, mine.replyTo, asRead.replyTo);
  take(out.firstReply, mine.firstReply, asRead.firstReply);
  take(out.nextReply, mine.nextReply, asRead.nextReply);
  take(out.dateWritten, mine.dateWritten, asRead.dateWritten);
  take(out.dateReceived, mine.dateReceived, asRead.dateReceived);
  take(out.dateProcessed, mine.dateProcessed, asRead.dateProcessed);
  take(out.messageNumber, mine.messageNumber, asRead.messageNumber);
  takeBits(out.attributes, mine.attributes, asRead.attributes);
  takeBits(out.attributes2, mine.attributes2, asRead.attributes2);
  take(out.textOffset, mine.textOffset, asRead.textOffset);
  take(out.textLength, mine.textLength, asRead.textLength);
  take(out.passwordCrc, mine.passwordCrc, asRead.passwordCrc);
  take(out.cost, mine.cost, asRead.cost);
  return out;
}

}  // namespace

void JamMessageBase::FindAddresseeFirst(const std::string& name, const std::string& alias) {
  scanName = name.substr(0, kScanNameLimit);
  scanAlias = alias.substr(0, kScanNameLimit);
  scanNameCrc = JamStringCrc(scanName);
  scanAliasCrc = JamStringCrc(scanAlias);
  currentNumber = JamBase() - 1;
  JamForgetWindows();  // a new scan sees the index and every header as they are now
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
    if (lastStatus != kDosOk) JamNoteFault(lastStatus, "index record");
    const JamIndexRecord* rec = lastStatus == kDosOk ? JamCurrentRecord() : nullptr;
    // Deleted records and headers are no messages, whatever name is
    // searched for, and a message without addressee is addressed to nobody.
    // A header that cannot be read is passed over and noted.
    if (rec != nullptr && rec->HoldsMessage() &&
        (rec->toCrc == scanNameCrc || rec->toCrc == scanAliasCrc)) {
      uint16_t rc = kDosOk;
      if (rec->headerOffset < kJamHeaderInfoSize) {
        JamNoteFault(kMessageDamaged, "header offset inside the header info");
      } else if (rc = JamReadHeaderAt(rec->headerOffset); rc != kDosOk) {
        JamNoteFault(rc, "header");
      } else if (headerBytes < kJamHeaderFixedSize) {
        JamNoteFault(kMessageDamaged, "header past the end of the .jhr file");
      } else if (header.signature != kJamSignature) {
        JamNoteFault(kMessageDamaged, "header signature");
      } else if (IsLiveHeader(header) && !GetReceivedFlag()) {
        JamCheckHeaderRead(rec->headerOffset);
        toName.clear();
        JamWalkSubfields(kJamReceiverName);
        const std::string have = UpperCase(toName);
        found = !have.empty() && (have == wantAlias || have == wantName);
      }
    }
    if (!found) ++currentNumber;
  }
}

bool JamMessageBase::FindAddresseeFound() { return PositionValid(); }

const JamIndexRecord* JamMessageBase::JamLocateForChange(int64_t& record) {
  // The record as it stands on disk now, under the lock, not as an earlier
  // read left it in the window.
  indexWindowCount = 0;
  lastStatus = JamLocateIndex(record);
  const JamIndexRecord* rec = lastStatus == kDosOk ? JamCurrentRecord() : nullptr;
  if (lastStatus == kDosOk && rec == nullptr) lastStatus = kDosReadPastEnd;
  return rec;
}

uint16_t JamMessageBase::JamReadFixedHeaderOnDisk(uint32_t offset,
                                                  std::optional<JamMessageHeader>& onDisk) {
  onDisk.reset();
  std::array<uint8_t, kJamHeaderFixedSize> raw{};
  uint16_t got = 0;
  SeekChecked(headerFile, offset);
  if (!BlockReadRetry(headerFile, raw.data(), kJamHeaderFixedSize, got)) return LastFileError;
  if (got == kJamHeaderFixedSize) onDisk = DecodeJamMessageHeader(raw);
  return kDosOk;
}

uint16_t JamMessageBase::JamHeaderForChange(const JamIndexRecord& rec,
                                            std::optional<JamMessageHeader>& onDisk) {
  onDisk.reset();
  // Only a place where a whole fixed header lies after the header info is
  // written to, so that a damaged index never makes this overwrite the
  // header info or grow the file.
  uint16_t rc = kDosOk;
  const uint64_t size = FileSizeOf(headerFile, &rc);
  if (rc != kDosOk) return rc;
  const uint64_t offset = rec.headerOffset;
  if (!rec.HoldsMessage() || offset < kJamHeaderInfoSize || offset + kJamHeaderFixedSize > size) {
    return kJamBadHeader;
  }
  rc = JamReadFixedHeaderOnDisk(rec.headerOffset, onDisk);
  if (rc != kDosOk) return rc;
  // And only the header of this very message: a bad index record must not
  // make this write into another message's header or into its subfields.
  if (!onDisk || onDisk->signature != kJamSignature ||
      int64_t{onDisk->messageNumber} != currentNumber) {
    onDisk.reset();
    return kJamBadHeader;
  }
  return kDosOk;
}

uint16_t JamMessageBase::JamWriteFixedHeader(uint32_t offset, const JamMessageHeader& h) {
  std::array<uint8_t, kJamHeaderFixedSize> raw{};
  Encode(h, raw);
  SeekChecked(headerFile, offset);
  headerWindowFill = 0;  // what it held of that header is old now
  return BlockWriteRetry(headerFile, raw.data(), kJamHeaderFixedSize) ? kDosOk : LastFileError;
}

uint16_t JamMessageBase::JamWriteHeaderOver(const JamIndexRecord& rec,
                                            const JamMessageHeader& onDisk) {
  // The header may have changed since it was read: only this object's own
  // changes go onto it, so that nothing another program wrote is undone.
  JamMessageHeader merged = headerAsRead ? MergeHeader(header, *headerAsRead, onDisk) : header;
  if (const uint16_t rc = JamWriteFixedHeader(rec.headerOffset, merged); rc != kDosOk) {
    // A write cut short leaves the header as it was, not half changed.
    JamWriteFixedHeader(rec.headerOffset, onDisk);
    return rc;
  }
  header = merged;
  Encode(header, std::span<uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
  headerAsRead = header;
  return kDosOk;
}

void JamMessageBase::RewriteHeader() {
  lastStatus = JamRunChange([&] {
    int64_t record = 0;
    const JamIndexRecord* rec = JamLocateForChange(record);
    if (rec == nullptr) return lastStatus;
    std::optional<JamMessageHeader> onDisk;
    if (const uint16_t rc = JamHeaderForChange(*rec, onDisk); rc != kDosOk) return rc;
    return JamWriteHeaderOver(*rec, *onDisk);
  });
}

void JamMessageBase::DeleteMessage() {
  // The header is marked first, then its index record cleared, then the
  // counters stored; a step that fails takes back the ones before it, so
  // that the message is either deleted and counted out or still there.
  int64_t record = 0;
  JamIndexRecord where;
  std::optional<JamMessageHeader> headerWas;  // the header on disk before the mark
  bool indexTried = false;
  const JamMessageHeader mine = header;
  const std::optional<JamMessageHeader> mineAsRead = headerAsRead;
  auto takeBack = [&] {
    if (indexTried) JamWriteIndexRecord(record, where);
    if (headerWas) JamWriteFixedHeader(where.headerOffset, *headerWas);
    header = mine;
    headerAsRead = mineAsRead;
    Encode(header, std::span<uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
  };
  lastStatus = JamRunChange(
      [&] {
        const JamIndexRecord* rec = JamLocateForChange(record);
        if (rec == nullptr) return lastStatus;
        if (!rec->HoldsMessage()) {
          // Deleted already, by this object or another program: the
          // counters change no more.
          header.attributes |= kJamDeleted;
          return kDosOk;
        }
        where = *rec;
        std::optional<JamMessageHeader> onDisk;
        if (const uint16_t rc = JamHeaderForChange(where, onDisk); rc != kDosOk) return rc;
        // A header already marked deleted whose record still points at it
        // is a delete that was cut short: it is finished from here.
        if ((onDisk->attributes & kJamDeleted) == 0) {
          header.attributes |= kJamDeleted;
          if (const uint16_t rc = JamWriteHeaderOver(where, *onDisk); rc != kDosOk) {
            header = mine;
            return rc;
          }
          headerWas = onDisk;
        } else {
          header.attributes |= kJamDeleted;
        }
        // Only this message's record is written: the rest of the window may
        // be older than what other programs have written since.
        indexTried = true;
        if (const uint16_t rc = JamWriteIndexRecord(record, JamIndexRecord{kJamNoCrc, kJamNoCrc});
            rc != kDosOk) {
          takeBack();
          return rc;
        }
        if (headerInfo.activeCount > 0) --headerInfo.activeCount;
        ++headerInfo.modCounter;
        return kDosOk;
      },
      takeBack);
}

}  // namespace vantrel
