// The machinery every change of the area uses: patches that remember the
// bytes they replace, cuts that keep what they cut, and taking a failed
// change back whole.
#include <algorithm>
#include <array>

#include "squish/squish_message_base.h"

namespace vantrel {

namespace {

// Index entries encoded and written at a time.
constexpr size_t kIndexWriteEntries = 65536;

}  // namespace

// Gives the data file's reason ahead of the index file's, and 0 when neither refuses.
// RewriteHeader asks before it takes the lock or changes anything.
uint16_t SquishMessageBase::WriteRefusal() const {
  if (dataFile_.WriteRefusal() != 0) return dataFile_.WriteRefusal();
  return indexFile_.WriteRefusal();
}

uint16_t SquishMessageBase::EnsureIndex() {
  if (indexLoaded_) return kDosOk;
  const uint16_t rc = LoadIndex();
  if (rc != kDosOk) {
    lastStatus_ = rc;
    NoteAreaFault(rc, "index read");
  }
  return rc;
}

// Overwrites bytes of either file within a RunChange, which must have set the sizes compared here.
// A caller that knows the replaced bytes passes them as old; with null they are read from the
// file.
uint16_t SquishMessageBase::PatchBytes(SquishFile& file, uint32_t offset, const uint8_t* bytes,
                                       uint32_t count, const uint8_t* old) {
  const uint32_t sizeBefore = &file == &dataFile_ ? dataSizeBefore_ : indexSizeBefore_;
  // Only bytes that existed before the change need keeping. With a size before of 1000, writing 40
  // bytes at 980 keeps 20; Rollback removes the other 20 by cutting the file to 1000.
  if (offset < sizeBefore) {
    // The bytes this write replaces, so that Rollback can put them back.
    if (uint16_t rc = KeepBytes(file, offset, std::min(count, sizeBefore - offset), old)) return rc;
  }
  if (&file == &indexFile_) indexChanged_ = true;
  ForgetWindow();
  return file.Write(offset, bytes, count);
}

// Appends the old bytes to the shared patchBytes_ and records where they start. The patch holds a
// position, not a pointer, because the vector may move as it grows.
uint16_t SquishMessageBase::KeepBytes(SquishFile& file, uint32_t offset, uint32_t count,
                                      const uint8_t* old) {
  const size_t from = patchBytes_.size();
  // Patch stores its start in 32 bits, so the kept bytes may not outgrow that.
  if (from + count > UINT32_MAX) return kSquishNoMemory;
  if (old != nullptr) {
    patchBytes_.insert(patchBytes_.end(), old, old + count);
  } else {
    patchBytes_.resize(from + count);
    uint32_t got = 0;
    if (uint16_t rc = file.Read(offset, patchBytes_.data() + from, count, &got)) {
      patchBytes_.resize(from);
      return rc;
    }
    // A short read keeps just the bytes that came, and the patch length follows, so Rollback
    // writes back nothing that was not read.
    patchBytes_.resize(from + got);
    count = got;
  }
  patches_.push_back(
      Patch{offset, count, static_cast<uint32_t>(from), 0, &file == &indexFile_, false});
  return kDosOk;
}

// Saves the tail before cutting it; Rollback's write at newSize then makes the file long again.
// The caller updates its own record of the size.
uint16_t SquishMessageBase::TruncateKept(SquishFile& file, uint32_t oldSize, uint32_t newSize) {
  if (newSize >= oldSize) return kDosOk;
  if (uint16_t rc = KeepBytes(file, newSize, oldSize - newSize, nullptr)) return rc;
  if (&file == &indexFile_) indexChanged_ = true;
  return file.Truncate(newSize);
}

void SquishMessageBase::Rollback() {
  // Newest first, so that every byte ends as it was before the change.
  for (auto it = patches_.rbegin(); it != patches_.rend(); ++it) {
    // The tail is rebuilt from index_ in memory, so this must happen before the index is loaded
    // again.
    if (it->indexTail) {
      WriteIndexTailBack(*it);
    } else {
      (it->inIndex ? indexFile_ : dataFile_)
          .Write(it->offset, patchBytes_.data() + it->from, it->length);
    }
  }
  ForgetPatches();
  uint32_t size = 0;
  // What remains beyond the old sizes was appended by the change and has no patch; cutting it
  // completes the undo.
  if (dataFile_.Size(&size) == kDosOk && size > dataSizeBefore_) dataFile_.Truncate(dataSizeBefore_);
  if (indexFile_.Size(&size) == kDosOk && size > indexSizeBefore_)
    indexFile_.Truncate(indexSizeBefore_);
  base_ = baseBefore_;
  baseRaw_ = baseRawBefore_;
  dataFileSize_ = dataSizeBefore_;
  indexFileSize_ = indexSizeBefore_;
  // index_ may still hold the failed change's entries, so it must be reloaded before use. Clearing
  // baseKnown_ likewise makes the next LockArea treat the area as changed and ask for its sizes
  // anew.
  indexLoaded_ = false;
  ForgetIndexedFrames();
  freeCacheLoaded_ = false;
  lastFrameKnown_ = false;
  baseKnown_ = false;
  ForgetWindow();
}

void SquishMessageBase::ForgetPatches() {
  // Given back: one batch of deletes may have kept megabytes.
  std::vector<Patch>().swap(patches_);
  std::vector<uint8_t>().swap(patchBytes_);
  std::vector<TakenEntry>().swap(patchTaken_);
}

// Makes room on top of what is already kept, so that a change of known extent does not regrow the
// vectors patch by patch.
void SquishMessageBase::ReservePatches(size_t patches, size_t bytes) {
  patches_.reserve(patches_.size() + patches);
  patchBytes_.reserve(patchBytes_.size() + bytes);
}

// Runs body as one change: if it returns an error, everything it did through the patching methods
// is taken back. Calls must not nest, since an inner one would drop the outer one's patches and
// starting state.
uint16_t SquishMessageBase::RunChange(const std::function<uint16_t()>& body) {
  ForgetPatches();
  baseBefore_ = base_;
  baseRawBefore_ = baseRaw_;
  dataSizeBefore_ = dataFileSize_;
  indexSizeBefore_ = indexFileSize_;
  indexChanged_ = false;
  // Inconsistent base fields stop the change before body writes anything. The Rollback that
  // follows has no patches to write, but still discards the cached index and free frames.
  uint16_t rc = CheckBaseForWriting();
  if (rc == kDosOk) rc = body();
  if (rc != kDosOk) {
    Rollback();
    lastStatus_ = rc;
  }
  ForgetPatches();
  return rc;
}

uint16_t SquishMessageBase::ReadFrame(uint32_t offset, SquishFrameHeader& frame) {
  // Added in 64 bits so that an offset near the 32-bit limit cannot wrap round and pass as inside
  // the file.
  if (offset < headerLength_ || uint64_t{offset} + kSquishFrameHeaderSize > dataFileSize_)
    return kSquishDamaged;
  std::array<uint8_t, kSquishFrameHeaderSize> raw{};
  if (uint16_t rc = dataFile_.ReadExact(offset, raw.data(), kSquishFrameHeaderSize)) return rc;
  frame = DecodeSquishFrameHeader(raw);
  return frame.frameId == kSquishFrameId ? kDosOk : kSquishDamaged;
}

// The caller must pass in before exactly what the file holds: those bytes are not read back here,
// and Rollback would write them. If frameHeaderSize_ is larger than kSquishFrameHeaderSize, the
// extra bytes stay untouched.
uint16_t SquishMessageBase::WriteFrame(uint32_t offset, const SquishFrameHeader& now,
                                       const SquishFrameHeader& before) {
  std::array<uint8_t, kSquishFrameHeaderSize> raw{};
  std::array<uint8_t, kSquishFrameHeaderSize> old{};
  Encode(now, raw);
  Encode(before, old);
  return PatchBytes(dataFile_, offset, raw.data(), kSquishFrameHeaderSize, old.data());
}

// A frame may end exactly at the end of the area. With a frame header of 28 bytes, offset 256 and
// length 100 give an end of 384, which fits when both limits are at least 384.
bool SquishMessageBase::FrameFits(uint32_t offset, uint32_t frameLength) const {
  const uint64_t end = uint64_t{offset} + frameHeaderSize_ + frameLength;
  return offset >= headerLength_ && end <= base_.endOfFile && end <= dataFileSize_;
}

uint16_t SquishMessageBase::WriteIndexFrom(size_t first, const std::vector<TakenEntry>& taken) {
  const uint32_t count = base_.messageCount;
  if (first < count) {
    const auto offset = static_cast<uint32_t>(first * kSquishIndexEntrySize);
    const auto bytes = static_cast<uint32_t>((count - first) * kSquishIndexEntrySize);
    if (offset < indexSizeBefore_) {
      // The bytes this write replaces, told by what the index held.
      const uint32_t length = std::min(bytes, indexSizeBefore_ - offset);
      // Old entries are either still in index_ or in taken. Removing entry 4 of 10 leaves 5 behind
      // it plus 1 taken, so 6 are known; the write replaces 5, and TruncateKept saves the last
      // one.
      const uint64_t known = (index_.size() - first + taken.size()) * kSquishIndexEntrySize;
      if (length <= known && patchTaken_.size() + taken.size() <= UINT32_MAX) {
        // Keeping the removed entries alone avoids copying the whole tail. For such a patch, from
        // points into patchTaken_ instead of patchBytes_.
        patches_.push_back(Patch{offset, length, static_cast<uint32_t>(patchTaken_.size()),
                                 static_cast<uint32_t>(taken.size()), true, true});
        patchTaken_.insert(patchTaken_.end(), taken.begin(), taken.end());
      } else if (uint16_t rc = KeepBytes(indexFile_, offset, length, nullptr)) {
        // Not all of them are in memory: kept as the file holds them.
        return rc;
      }
    }
    indexChanged_ = true;
    ForgetWindow();
    std::vector<uint8_t> chunk;
    for (size_t from = first; from < count; from += kIndexWriteEntries) {
      const size_t n = std::min<size_t>(kIndexWriteEntries, count - from);
      chunk.resize(n * kSquishIndexEntrySize);
      for (size_t k = 0; k < n; ++k)
        Encode(index_[from + k],
               std::span<uint8_t, kSquishIndexEntrySize>(chunk.data() + k * kSquishIndexEntrySize,
                                                         kSquishIndexEntrySize));
      if (uint16_t rc = indexFile_.Write(static_cast<uint32_t>(from * kSquishIndexEntrySize),
                                         chunk.data(), static_cast<uint32_t>(chunk.size())))
        return rc;
    }
  }
  // The entries are written first and the file cut behind them after, so
  // that the index is never empty in between.
  const uint32_t newSize = count * kSquishIndexEntrySize;
  // When the index grew, this makes both sizes equal and the cut below does nothing; when it
  // shrank, the old size stays and the surplus is kept and cut.
  if (newSize > indexFileSize_) indexFileSize_ = newSize;
  if (uint16_t rc = TruncateKept(indexFile_, indexFileSize_, newSize)) return rc;
  indexFileSize_ = newSize;
  return kDosOk;
}

// Rebuilds the old tail by merging the removed entries with those left in index_, which must still
// be as WriteIndexFrom wrote it.
uint16_t SquishMessageBase::WriteIndexTailBack(const Patch& patch) {
  const size_t first = patch.offset / kSquishIndexEntrySize;
  // Rounded up so that a partly covered last entry is encoded too; the write below is trimmed to
  // the patch's length.
  const size_t entries = (size_t{patch.length} + kSquishIndexEntrySize - 1) / kSquishIndexEntrySize;
  std::vector<uint8_t> chunk;
  size_t kept = first;  // the next entry of the index in memory
  auto taken = patchTaken_.begin() + patch.from;
  const auto takenEnd = taken + patch.taken;
  uint16_t result = kDosOk;
  for (size_t from = 0; from < entries; from += kIndexWriteEntries) {
    const size_t n = std::min(kIndexWriteEntries, entries - from);
    chunk.resize(n * kSquishIndexEntrySize);
    for (size_t k = 0; k < n; ++k) {
      SquishIndexEntry entry;
      // With first 4 and one entry taken from position 4, the first round uses the taken entry,
      // and positions 5 to 8 get index_[4] to index_[7], each back where it was.
      if (taken != takenEnd && taken->position == first + from + k) {
        entry = (taken++)->entry;
      } else if (kept < index_.size()) {
        entry = index_[kept++];
      }
      Encode(entry, std::span<uint8_t, kSquishIndexEntrySize>(
                        chunk.data() + k * kSquishIndexEntrySize, kSquishIndexEntrySize));
    }
    const auto at = static_cast<uint32_t>(patch.offset + from * kSquishIndexEntrySize);
    const auto length = static_cast<uint32_t>(
        std::min<size_t>(chunk.size(), patch.length - from * kSquishIndexEntrySize));
    // A failed write does not stop the loop, so the later chunks are still put back; the first
    // error is the one returned.
    if (uint16_t rc = indexFile_.Write(at, chunk.data(), length); rc != kDosOk && result == kDosOk)
      result = rc;
  }
  return result;
}

}  // namespace vantrel
