// Changing a stored message: rewriting its header, deleting it; and the
// per-user last-read ids.
#include <array>

#include "squish/squish_message_base.h"
#include "support/coding.h"

namespace vantrel {

namespace {

// onDisk with every field that `now` changed against `asRead` taken from
// `now`; attribute bits are taken one by one.
SquishMessageHeader Merge(const SquishMessageHeader& onDisk, const SquishMessageHeader& asRead,
                          const SquishMessageHeader& now) {
  SquishMessageHeader merged = onDisk;
  // XOR leaves the bits the caller flipped. With asRead 0x01, now 0x11 and onDisk 0x03, changed is
  // 0x10 and the merged value 0x13: the caller's new bit is added and the bit set on disk
  // meanwhile survives.
  const uint32_t changed = asRead.attributes ^ now.attributes;
  merged.attributes = (onDisk.attributes & ~changed) | (now.attributes & changed);
  // A field the caller left alone keeps its value on disk, even if another program changed it
  // since the read; where both changed it, the caller's value wins.
  auto take = [](auto& out, const auto& was, const auto& is) {
    if (!(was == is)) out = is;
  };
  take(merged.from, asRead.from, now.from);
  take(merged.to, asRead.to, now.to);
  take(merged.subject, asRead.subject, now.subject);
  take(merged.origAddress, asRead.origAddress, now.origAddress);
  take(merged.destAddress, asRead.destAddress, now.destAddress);
  take(merged.dateWritten, asRead.dateWritten, now.dateWritten);
  take(merged.dateArrived, asRead.dateArrived, now.dateArrived);
  take(merged.utcOffset, asRead.utcOffset, now.utcOffset);
  take(merged.replyTo, asRead.replyTo, now.replyTo);
  for (size_t i = 0; i < merged.replies.size(); ++i)
    take(merged.replies[i], asRead.replies[i], now.replies[i]);
  take(merged.uniqueId, asRead.uniqueId, now.uniqueId);
  take(merged.fidoDate, asRead.fidoDate, now.fidoDate);
  return merged;
}

}  // namespace

// Writes the caller's edits of header_ over the stored header in place. What counts as an edit is
// the difference from headerAsRead_, so a header must have been read first. The outcome is left in
// lastStatus_.
void SquishMessageBase::RewriteHeader() {
  lastStatus_ = kDosOk;
  if (!headerRead_) {
    lastStatus_ = kSquishDamaged;
    return;
  }
  if (uint16_t refusal = WriteRefusal()) {
    lastStatus_ = refusal;
    return;
  }
  // A lock the caller already holds is used and left in place; one taken here is released at the
  // end. LockArea sets lastStatus_ itself when it fails.
  const bool tookLock = !locked_;
  if (tookLock && !LockArea()) return;
  SquishMessageHeader merged;
  const uint16_t outcome = RunChange([&]() -> uint16_t {
    const uint32_t offset = currentFrameOffset_;
    // The index entry of this frame, as the file holds it now.
    uint32_t slot = 0;
    SquishIndexEntry entry;
    bool found = false;
    // Positions count from 1, so message 3 is in slot 2. The entry is accepted only if it still
    // names this frame; after a failed read or a shifted index, the whole index is loaded and
    // searched instead.
    if (currentPos_ >= 1 && currentPos_ <= base_.messageCount) {
      std::array<uint8_t, kSquishIndexEntrySize> raw{};
      slot = static_cast<uint32_t>(currentPos_ - 1);
      if (indexFile_.ReadExact(slot * kSquishIndexEntrySize, raw.data(), raw.size()) == kDosOk) {
        entry = DecodeSquishIndexEntry(raw);
        found = entry.frameOffset == offset;
      }
    }
    if (!found) {
      if (uint16_t rc = LoadIndex()) return rc;
      for (slot = 0; slot < MessageCount() && !found; ++slot) {
        if (index_[slot].frameOffset == offset) {
          entry = index_[slot];
          found = true;
          // Leaving before the loop's increment keeps slot on the entry found, which the index
          // patch below relies on.
          break;
        }
      }
    }
    // Only a message frame that the index names is written back.
    if (!found) return kSquishDamaged;
    SquishFrameHeader f;
    if (uint16_t rc = ReadFrame(offset, f)) return rc;
    if (f.frameType != kSquishFrameMessage || f.messageLength < kSquishMessageHeaderSize ||
        !FrameFits(offset, f.frameLength))
      return kSquishDamaged;
    std::array<uint8_t, kSquishMessageHeaderSize> old{};
    // Read again under the lock, because the header may have changed since the caller read it. The
    // same bytes later tell PatchBytes what is being replaced.
    if (uint16_t rc = dataFile_.ReadExact(offset + frameHeaderSize_, old.data(), old.size()))
      return rc;
    merged = Merge(DecodeSquishMessageHeader(old), headerAsRead_, header_);
    std::array<uint8_t, kSquishMessageHeaderSize> now{};
    Encode(merged, now);
    if (uint16_t rc = PatchBytes(dataFile_, offset + frameHeaderSize_, now.data(), now.size(),
                                 old.data()))
      return rc;
    // A received message drops out of the addressee searches.
    const uint32_t hash = (merged.attributes & kSquishReceived) != 0
                              ? 0
                              : SquishNameHash(AsciizToStr(merged.to.data(), 35));
    // The index is touched only when the hash changes. Both patches belong to one RunChange, so a
    // failed index write also takes the header write back.
    if (hash != entry.nameHash) {
      SquishIndexEntry changed = entry;
      changed.nameHash = hash;
      std::array<uint8_t, kSquishIndexEntrySize> rawNow{}, rawOld{};
      Encode(changed, rawNow);
      Encode(entry, rawOld);
      if (uint16_t rc = PatchBytes(indexFile_, slot * kSquishIndexEntrySize, rawNow.data(),
                                   rawNow.size(), rawOld.data()))
        return rc;
      if (indexLoaded_ && slot < index_.size()) index_[slot] = changed;
    }
    return kDosOk;
  });
  // After success the next rewrite measures its edits against what is now stored. After a failure
  // both copies stay as they were, so the caller's edits are not lost and the call can be
  // repeated.
  if (outcome == kDosOk) {
    header_ = merged;
    headerAsRead_ = merged;
  }
  if (tookLock) UnlockArea();
}

// Deletes by unique id, taken from the header read or, without one, from the index entry at the
// current position. Success clears headerRead_, so RewriteHeader refuses until a header is read
// again.
void SquishMessageBase::DeleteMessage() {
  lastStatus_ = kDosOk;
  uint32_t id = currentUniqueId_;
  if (!headerRead_ && PositionInIndex()) id = index_[static_cast<size_t>(currentPos_ - 1)].uniqueId;
  if (DeleteMessageById(id) == kDosOk) headerRead_ = false;
}

// Entries are found by user number alone, user 0 first. A negative user, a file too short for the
// entry and a failed read all give 0, which callers cannot tell from a stored 0.
int32_t SquishMessageBase::GetLastRead(int32_t user) {
  if (user < 0) return 0;
  const uint64_t offset = uint64_t{static_cast<uint32_t>(user)} * kSquishLastReadSize;
  const int32_t size = FileSizeByName(FileName(".sql"));
  if (size < 0 || static_cast<uint64_t>(size) < offset + kSquishLastReadSize) return 0;
  std::array<uint8_t, kSquishLastReadSize> raw{};
  if (ReadBlockAt(FileName(".sql"), raw.data(), kSquishLastReadSize,
                  static_cast<uint32_t>(offset)) != kDosOk)
    return 0;
  return GetI32(raw.data());
}

void SquishMessageBase::SetLastRead(int32_t user, int32_t number) {
  if (user < 0) {
    lastStatus_ = kDosInvalidParameter;
    return;
  }
  lastStatus_ = kDosOk;
  const uint64_t offset = uint64_t{static_cast<uint32_t>(user)} * kSquishLastReadSize;
  // The product is formed in 64 bits and checked here because the write takes a 32-bit offset; a
  // wrapped one would land on another user's entry.
  if (offset + kSquishLastReadSize > 0xFFFFFFFFu) {
    lastStatus_ = kDosInvalidParameter;
    return;
  }
  // Under the area lock, so that programs growing the file at the same
  // moment never write zeros over another user's entry.
  const bool tookLock = dataFile_.IsOpen() && !locked_;
  if (tookLock && !LockArea()) return;
  std::array<uint8_t, kSquishLastReadSize> raw{};
  PutI32(raw.data(), number);
  // A write behind the end of the file fills the gap with zero bytes.
  const uint16_t rc =
      WriteBlockAt(FileName(".sql"), raw.data(), kSquishLastReadSize, static_cast<uint32_t>(offset));
  // Set before unlocking, since UnlockArea replaces lastStatus_ only when the unlock itself fails.
  lastStatus_ = rc;
  if (tookLock) UnlockArea();
}

}  // namespace vantrel
