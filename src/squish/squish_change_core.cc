// The machinery every change of the area uses: patches that remember the
// bytes they replace, cuts that keep what they cut, and taking a failed
// change back whole.
#include <algorithm>
#include <array>

#include "squish/squish_message_base.h"

namespace vantrel {

uint16_t SquishMessageBase::WriteRefusal() const {
  if (dataFile_.WriteRefusal() != 0) return dataFile_.WriteRefusal();
  return indexFile_.WriteRefusal();
}

uint16_t SquishMessageBase::EnsureIndex() {
  if (indexLoaded_) return kDosOk;
  const uint16_t rc = LoadIndex();
  if (rc != kDosOk) lastStatus_ = rc;
  return rc;
}

uint16_t SquishMessageBase::PatchBytes(SquishFile& file, uint32_t offset, const uint8_t* bytes,
                                       uint32_t count, const uint8_t* old) {
  const uint32_t sizeBefore = &file == &dataFile_ ? dataSizeBefore_ : indexSizeBefore_;
  if (offset < sizeBefore) {
    // The bytes this write replaces, so that Rollback can put them back.
    const uint32_t kept = std::min(count, sizeBefore - offset);
    Patch patch{&file, offset, {}};
    if (old != nullptr) {
      patch.old.assign(old, old + kept);
    } else {
      patch.old.resize(kept);
      uint32_t got = 0;
      if (uint16_t rc = file.Read(offset, patch.old.data(), kept, &got)) return rc;
      patch.old.resize(got);
    }
    patches_.push_back(std::move(patch));
  }
  if (&file == &indexFile_) indexChanged_ = true;
  ForgetWindow();
  return file.Write(offset, bytes, count);
}

uint16_t SquishMessageBase::TruncateKept(SquishFile& file, uint32_t oldSize, uint32_t newSize) {
  if (newSize >= oldSize) return kDosOk;
  Patch patch{&file, newSize, std::vector<uint8_t>(oldSize - newSize)};
  uint32_t got = 0;
  if (uint16_t rc = file.Read(newSize, patch.old.data(), oldSize - newSize, &got)) return rc;
  patch.old.resize(got);
  patches_.push_back(std::move(patch));
  if (&file == &indexFile_) indexChanged_ = true;
  return file.Truncate(newSize);
}

void SquishMessageBase::Rollback() {
  // Newest first, so that every byte ends as it was before the change.
  for (auto it = patches_.rbegin(); it != patches_.rend(); ++it) {
    it->file->Write(it->offset, it->old.data(), static_cast<uint32_t>(it->old.size()));
  }
  patches_.clear();
  uint32_t size = 0;
  if (dataFile_.Size(&size) == kDosOk && size > dataSizeBefore_) dataFile_.Truncate(dataSizeBefore_);
  if (indexFile_.Size(&size) == kDosOk && size > indexSizeBefore_)
    indexFile_.Truncate(indexSizeBefore_);
  base_ = baseBefore_;
  baseRaw_ = baseRawBefore_;
  dataFileSize_ = dataSizeBefore_;
  indexFileSize_ = indexSizeBefore_;
  indexLoaded_ = false;
  freeCacheLoaded_ = false;
  lastFrameKnown_ = false;
  baseKnown_ = false;
  ForgetWindow();
}

uint16_t SquishMessageBase::RunChange(const std::function<uint16_t()>& body) {
  patches_.clear();
  baseBefore_ = base_;
  baseRawBefore_ = baseRaw_;
  dataSizeBefore_ = dataFileSize_;
  indexSizeBefore_ = indexFileSize_;
  indexChanged_ = false;
  uint16_t rc = CheckBaseForWriting();
  if (rc == kDosOk) rc = body();
  if (rc != kDosOk) {
    Rollback();
    lastStatus_ = rc;
  }
  patches_.clear();
  return rc;
}

uint16_t SquishMessageBase::ReadFrame(uint32_t offset, SquishFrameHeader& frame) {
  if (offset < headerLength_ || uint64_t{offset} + kSquishFrameHeaderSize > dataFileSize_)
    return kSquishDamaged;
  std::array<uint8_t, kSquishFrameHeaderSize> raw{};
  if (uint16_t rc = dataFile_.ReadExact(offset, raw.data(), kSquishFrameHeaderSize)) return rc;
  frame = DecodeSquishFrameHeader(raw);
  return frame.frameId == kSquishFrameId ? kDosOk : kSquishDamaged;
}

uint16_t SquishMessageBase::WriteFrame(uint32_t offset, const SquishFrameHeader& now,
                                       const SquishFrameHeader& before) {
  std::array<uint8_t, kSquishFrameHeaderSize> raw{};
  std::array<uint8_t, kSquishFrameHeaderSize> old{};
  Encode(now, raw);
  Encode(before, old);
  return PatchBytes(dataFile_, offset, raw.data(), kSquishFrameHeaderSize, old.data());
}

bool SquishMessageBase::FrameFits(uint32_t offset, uint32_t frameLength) const {
  const uint64_t end = uint64_t{offset} + frameHeaderSize_ + frameLength;
  return offset >= headerLength_ && end <= base_.endOfFile && end <= dataFileSize_;
}

uint16_t SquishMessageBase::WriteIndexFrom(size_t first,
                                           const std::vector<SquishIndexEntry>& beforeTail) {
  const uint32_t count = base_.messageCount;
  std::vector<uint8_t> now;
  std::vector<uint8_t> old;
  if (first < count) {
    now.resize((count - first) * kSquishIndexEntrySize);
    old.resize(now.size());
    for (size_t i = first; i < count; ++i) {
      auto slot = [&](std::vector<uint8_t>& v) {
        return std::span<uint8_t, kSquishIndexEntrySize>(
            v.data() + (i - first) * kSquishIndexEntrySize, kSquishIndexEntrySize);
      };
      Encode(index_[i], slot(now));
      if (i - first < beforeTail.size()) Encode(beforeTail[i - first], slot(old));
    }
    const bool oldKnown = beforeTail.size() >= count - first;
    if (uint16_t rc = PatchBytes(indexFile_, static_cast<uint32_t>(first * kSquishIndexEntrySize),
                                 now.data(), static_cast<uint32_t>(now.size()),
                                 oldKnown ? old.data() : nullptr))
      return rc;
  }
  // The entries are written first and the file cut behind them after, so
  // that the index is never empty in between.
  const uint32_t newSize = count * kSquishIndexEntrySize;
  if (newSize > indexFileSize_) indexFileSize_ = newSize;
  if (uint16_t rc = TruncateKept(indexFile_, indexFileSize_, newSize)) return rc;
  indexFileSize_ = newSize;
  return kDosOk;
}

}  // namespace vantrel
