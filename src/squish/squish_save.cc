// Saving a new message: into a reused free frame or a new one at the end of
// the data file, linked at the end of the message chain, indexed under a new
// unique id; then trimming the area to its maximum message count. Deleting
// a message by its unique id.
#include <algorithm>
#include <array>
#include <new>
#include <set>
#include <unordered_map>

#include "squish/squish_message_base.h"
#include "support/clock_text.h"

namespace vantrel {

namespace {

constexpr size_t kFreeCacheSize = 500;
// TrimBatch: these messages are to be deleted one at a time.
constexpr uint16_t kNotBatched = 0xFFFE;
constexpr uint32_t kHighestId = 0x7FFFFFFF;

}  // namespace

void SquishMessageBase::LoadFreeCache() {
  freeCache_.clear();
  freeCacheLoaded_ = true;
  std::set<uint32_t> seen;
  uint32_t at = base_.firstFreeFrame;
  while (at != 0 && freeCache_.size() < kFreeCacheSize && seen.insert(at).second) {
    SquishFrameHeader f;
    if (ReadFrame(at, f) != kDosOk || f.frameType != kSquishFrameFree ||
        !FrameFits(at, f.frameLength))
      break;
    freeCache_.emplace_back(at, f.frameLength);
    at = f.nextFrame;
  }
  // Free frames that overlap one another are never reused.
  std::vector<std::pair<uint32_t, uint32_t>> sorted = freeCache_;
  std::sort(sorted.begin(), sorted.end());
  std::set<uint32_t> overlapping;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (uint64_t{sorted[i - 1].first} + frameHeaderSize_ + sorted[i - 1].second > sorted[i].first) {
      overlapping.insert(sorted[i - 1].first);
      overlapping.insert(sorted[i].first);
    }
  }
  for (auto& entry : freeCache_) {
    if (overlapping.count(entry.first) != 0) entry.first = 0;
  }
}

void SquishMessageBase::NoteFreedFrame(uint32_t offset, uint32_t length) {
  // A frame freed while the free frames are known is one more to reuse: it
  // takes the place of an entry used or refused, or joins while there is room.
  if (!freeCacheLoaded_) return;
  auto slot = std::find_if(freeCache_.begin(), freeCache_.end(),
                           [](const auto& e) { return e.first == 0; });
  if (slot != freeCache_.end()) {
    *slot = {offset, length};
  } else if (freeCache_.size() < kFreeCacheSize) {
    freeCache_.emplace_back(offset, length);
  }
}

bool SquishMessageBase::FreeFrameUsable(uint32_t offset, uint32_t length, FreeChoice& choice) {
  SquishFrameHeader& f = choice.frame;
  if (ReadFrame(offset, f) != kDosOk || f.frameType != kSquishFrameFree || f.frameLength != length ||
      !FrameFits(offset, length))
    return false;
  // Its neighbours in the free chain must point back at it.
  if (f.prevFrame == 0) {
    if (base_.firstFreeFrame != offset) return false;
  } else if (ReadFrame(f.prevFrame, choice.prev) != kDosOk ||
             choice.prev.frameType != kSquishFrameFree || choice.prev.nextFrame != offset) {
    return false;
  }
  if (f.nextFrame == 0) {
    if (base_.lastFreeFrame != offset) return false;
  } else if (ReadFrame(f.nextFrame, choice.next) != kDosOk ||
             choice.next.frameType != kSquishFrameFree || choice.next.prevFrame != offset) {
    return false;
  }
  // No message frame may start inside it.
  if (EnsureIndex() != kDosOk) return false;
  const uint64_t end = uint64_t{offset} + frameHeaderSize_ + length;
  if (!indexedFramesKnown_ || indexedFrames_.size() != index_.size()) {
    if (!indexLookedThrough_) {
      indexLookedThrough_ = true;
      return std::none_of(index_.begin(), index_.end(), [&](const SquishIndexEntry& e) {
        return e.frameOffset >= offset && e.frameOffset < end;
      });
    }
    try {
      // Room for the saves to come.
      indexedFrames_.reserve(index_.size() + std::max<size_t>(index_.size() / 8, 1024));
      indexedFrames_.resize(index_.size());
    } catch (const std::bad_alloc&) {
      ForgetIndexedFrames();
      return false;
    }
    for (size_t i = 0; i < index_.size(); ++i) indexedFrames_[i] = index_[i].frameOffset;
    std::sort(indexedFrames_.begin(), indexedFrames_.end());
    indexedFramesKnown_ = true;
  }
  const auto inside = std::lower_bound(indexedFrames_.begin(), indexedFrames_.end(), offset);
  return inside == indexedFrames_.end() || *inside >= end;
}

void SquishMessageBase::ForgetIndexedFrames() {
  indexedFramesKnown_ = false;
  std::vector<uint32_t>().swap(indexedFrames_);
}

uint16_t SquishMessageBase::TakeFreeFrame(uint32_t needed, FreeChoice& choice) {
  choice.offset = 0;
  if (base_.firstFreeFrame == 0) return kDosOk;
  if (!freeCacheLoaded_) LoadFreeCache();
  for (;;) {
    // The smallest frame strictly longer than needed; the first one wins
    // among equals. A frame exactly as long is not taken.
    size_t best = freeCache_.size();
    for (size_t i = 0; i < freeCache_.size(); ++i) {
      const auto& [offset, length] = freeCache_[i];
      if (offset == 0 || length <= needed) continue;
      if (best == freeCache_.size() || length < freeCache_[best].second) best = i;
    }
    if (best == freeCache_.size()) return kDosOk;
    const auto [offset, length] = freeCache_[best];
    freeCache_[best].first = 0;
    if (FreeFrameUsable(offset, length, choice)) {
      choice.offset = offset;
      return kDosOk;
    }
  }
}

uint16_t SquishMessageBase::SaveLocked(uint32_t& newId) {
  if (base_.nextUniqueId == 0 || base_.nextUniqueId > kHighestId) return kSquishIdsExhausted;
  const uint32_t count = base_.messageCount;
  if (count >= kHighestId) return kSquishIdsExhausted;
  const uint32_t textBytes =
      static_cast<uint32_t>(text_.size()) + (text_.size() < kSquishTextLimit ? 1 : 0);
  const uint32_t needed = kSquishMessageHeaderSize + textBytes;

  FreeChoice free;
  if (uint16_t rc = TakeFreeFrame(needed, free)) return rc;
  const bool reuse = free.offset != 0;
  const uint32_t offset = reuse ? free.offset : base_.endOfFile;
  if (!reuse && uint64_t{offset} + frameHeaderSize_ + needed > 0xFFFFFFFFu) return kDosShortWrite;

  SquishFrameHeader lastBefore;
  if (base_.lastFrame != 0) {
    if (lastFrameKnown_ && lastFrameOffset_ == base_.lastFrame) {
      lastBefore = lastFrameHeader_;
    } else if (uint16_t rc = ReadFrame(base_.lastFrame, lastBefore)) {
      return rc;
    }
    if (lastBefore.nextFrame != 0 || lastBefore.frameType != kSquishFrameMessage ||
        !FrameFits(base_.lastFrame, lastBefore.frameLength))
      return kSquishDamaged;
  }

  SquishFrameHeader fresh;
  fresh.prevFrame = base_.lastFrame;
  fresh.frameLength = reuse ? free.frame.frameLength : needed;
  fresh.messageLength = needed;

  // The whole frame in one buffer: frame header, message header, text.
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(frameHeaderSize_ + needed, 0);
  } catch (const std::bad_alloc&) {
    return kSquishNoMemory;
  }
  Encode(fresh, std::span<uint8_t, kSquishFrameHeaderSize>(bytes.data(), kSquishFrameHeaderSize));
  Encode(header_, std::span<uint8_t, kSquishMessageHeaderSize>(bytes.data() + frameHeaderSize_,
                                                               kSquishMessageHeaderSize));
  std::copy(text_.begin(), text_.end(), bytes.begin() + frameHeaderSize_ + kSquishMessageHeaderSize);

  const uint32_t bodyAt = frameHeaderSize_;
  if (!reuse) {
    // Behind the end of the area: nothing points here yet.
    if (uint16_t rc = PatchBytes(dataFile_, offset, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                 nullptr))
      return rc;
    base_.endOfFile = offset + frameHeaderSize_ + needed;
    dataFileSize_ = std::max(dataFileSize_, base_.endOfFile);
  } else {
    // The body first (the frame is still free, its body unused), then the
    // frame leaves the free chain and becomes a message frame.
    if (uint16_t rc = PatchBytes(dataFile_, offset + bodyAt, bytes.data() + bodyAt, needed, nullptr))
      return rc;
    const SquishFrameHeader& f = free.frame;
    if (f.prevFrame != 0) {
      SquishFrameHeader p = free.prev;
      p.nextFrame = f.nextFrame;
      if (uint16_t rc = WriteFrame(f.prevFrame, p, free.prev)) return rc;
    } else {
      base_.firstFreeFrame = f.nextFrame;
    }
    if (f.nextFrame != 0) {
      SquishFrameHeader n = free.next;
      n.prevFrame = f.prevFrame;
      if (uint16_t rc = WriteFrame(f.nextFrame, n, free.next)) return rc;
    } else {
      base_.lastFreeFrame = f.prevFrame;
    }
    if (uint16_t rc = WriteFrame(offset, fresh, f)) return rc;
  }

  // Then what points at it: the previous last frame, the index, the base
  // header.
  if (base_.lastFrame != 0) {
    SquishFrameHeader lastNow = lastBefore;
    lastNow.nextFrame = offset;
    if (uint16_t rc = WriteFrame(base_.lastFrame, lastNow, lastBefore)) return rc;
  } else {
    base_.firstFrame = offset;
  }
  base_.lastFrame = offset;

  SquishIndexEntry entry;
  entry.frameOffset = offset;
  entry.uniqueId = base_.nextUniqueId;
  entry.nameHash = SquishNameHash(AsciizToStr(header_.to.data(), 35));
  std::array<uint8_t, kSquishIndexEntrySize> raw{};
  Encode(entry, raw);
  const uint32_t entryAt = count * kSquishIndexEntrySize;
  if (uint16_t rc = PatchBytes(indexFile_, entryAt, raw.data(), kSquishIndexEntrySize, nullptr))
    return rc;
  const uint32_t newIndexSize = entryAt + kSquishIndexEntrySize;
  if (uint16_t rc = TruncateKept(indexFile_, std::max(indexFileSize_, newIndexSize), newIndexSize))
    return rc;
  indexFileSize_ = newIndexSize;

  base_.messageCount = count + 1;
  base_.highestMessage = base_.messageCount;
  base_.nextUniqueId = entry.uniqueId + 1;
  if (uint16_t rc = WriteBase()) return rc;

  if (indexLoaded_ && index_.size() >= count) {
    if (index_.size() > count) ForgetIndexedFrames();
    index_.resize(count);
    if (count > 0 && static_cast<int32_t>(index_.back().uniqueId) > static_cast<int32_t>(entry.uniqueId))
      indexAscending_ = false;
    index_.push_back(entry);
    if (indexedFramesKnown_) {
      indexedFrames_.insert(
          std::upper_bound(indexedFrames_.begin(), indexedFrames_.end(), entry.frameOffset),
          entry.frameOffset);
    }
  } else {
    indexLoaded_ = false;
    ForgetIndexedFrames();
  }
  newId = entry.uniqueId;
  lastFrameKnown_ = true;
  lastFrameOffset_ = offset;
  lastFrameHeader_ = fresh;
  return kDosOk;
}

uint16_t SquishMessageBase::SaveMessage() {
  const DateTimeRec written = SquishDateFromTexts(dateText_, timeText_);
  std::string fidoDate = SquishFidoDateText(written, timeText_);
  header_.dateWritten = SquishStamp(PackDosDateTime(written));
  header_.dateArrived = SquishStamp(PackedNow());
  header_.fidoDate.fill(0);
  StrToAsciiz(fidoDate, 20, header_.fidoDate.data());

  if (uint16_t refusal = WriteRefusal()) return lastStatus_ = refusal;
  const bool tookLock = !locked_;
  if (tookLock && !LockArea()) return lastStatus_;
  uint32_t newId = 0;
  uint16_t rc = RunChange([&] { return SaveLocked(newId); });
  if (rc == kDosOk) {
    // The message is stored whatever the trim does; a trim that fails says
    // so with its own status, its step's code in LastStatus (the area is
    // as the trim found it, one message above its maximum or more).
    if (TrimToMaxMessages() != kDosOk) rc = kSquishStoredUntrimmed;
    currentPos_ = base_.messageCount;
  }
  if (tookLock) UnlockArea();
  return rc;
}

uint16_t SquishMessageBase::TrimToMaxMessages() {
  const bool tookLock = !locked_;
  if (tookLock && !LockArea()) return lastStatus_;
  uint16_t rc = kDosOk;
  const uint32_t max = base_.maxMessages;
  if (max > 0 && max > base_.skipCount) {
    while (rc == kDosOk && base_.messageCount > max) {
      rc = EnsureIndex();
      if (rc == kDosOk && index_.size() <= base_.skipCount) rc = kSquishDamaged;
      if (rc != kDosOk) break;
      // Many messages to go (the most kept was lowered): deleted in batches,
      // each written as one change, a batch a sixteenth of the area or more
      // so that the index is rewritten a few times only. One at a time
      // where the ids before them are not all different (a delete then
      // takes the first entry of that id).
      const uint32_t excess = base_.messageCount - max;
      if (excess > 1) {
        uint16_t failed = kDosOk;
        const uint32_t batch = std::max<uint32_t>(1024, base_.messageCount / 16);
        rc = TrimBatch(std::min(excess, batch), failed);
        if (rc == kDosOk) rc = failed;
        if (rc != kNotBatched) continue;
        rc = EnsureIndex();
        if (rc == kDosOk && index_.size() <= base_.skipCount) rc = kSquishDamaged;
        if (rc != kDosOk) break;
      }
      rc = DeleteMessageById(index_[base_.skipCount].uniqueId);
    }
  }
  if (rc != kDosOk) lastStatus_ = rc;
  if (tookLock) UnlockArea();
  return rc;
}

uint16_t SquishMessageBase::TrimBatch(uint32_t most, uint16_t& failed) {
  failed = kDosOk;
  if (uint16_t refusal = WriteRefusal()) return refusal;
  if (uint16_t rc = LoadIndex()) return rc;
  const size_t skip = base_.skipCount;
  // Each delete takes the first entry of its id: the batch is the same as
  // deleting one by one only where the ids up to its last are all different.
  if (!IndexIdsAscending() || index_.size() < skip + most) return kNotBatched;
  for (size_t i = 1; i < skip + most; ++i) {
    if (index_[i - 1].uniqueId == index_[i].uniqueId) return kNotBatched;
  }
  std::vector<uint32_t> positions(most);
  for (uint32_t k = 0; k < most; ++k) positions[k] = static_cast<uint32_t>(skip) + k;
  uint32_t done = 0;
  return DeleteBatch(positions, done, failed);
}

uint16_t SquishMessageBase::DeleteBatch(const std::vector<uint32_t>& positions, uint32_t& done,
                                        uint16_t& failed) {
  failed = kDosOk;
  done = 0;
  const bool ascending = positions.size() < 2 || positions[0] < positions[1];
  for (size_t k = 1; k < positions.size(); ++k) {
    if (ascending ? positions[k - 1] >= positions[k] : positions[k - 1] <= positions[k])
      return kNotBatched;
  }
  if (!positions.empty() && std::max(positions.front(), positions.back()) >= index_.size())
    return kNotBatched;

  // The frames as the deletes leave them: read once, changed in memory,
  // written at the end (over the headers as the file still holds them).
  struct Frame {
    SquishFrameHeader now;
    bool changed = false;
  };
  std::unordered_map<uint32_t, Frame> frames;
  std::vector<uint32_t> order;  // offsets in the order of their first change
  auto frameAt = [&](uint32_t offset, Frame*& out) -> uint16_t {
    auto it = frames.find(offset);
    if (it == frames.end()) {
      SquishFrameHeader f;
      if (uint16_t rc = ReadFrame(offset, f)) return rc;
      it = frames.emplace(offset, Frame{f, false}).first;
    }
    out = &it->second;
    return kDosOk;
  };
  auto change = [&](uint32_t offset, Frame& f) -> SquishFrameHeader& {
    if (!f.changed) {
      f.changed = true;
      order.push_back(offset);
    }
    return f.now;
  };

  uint16_t rc = RunChange([&]() -> uint16_t {
    lastFrameKnown_ = false;
    uint32_t indexEntries = static_cast<uint32_t>(index_.size());
    // One delete after the other, with the checks each makes.
    for (; done < positions.size(); ++done) {
      const uint32_t count = std::min(base_.messageCount, indexEntries);
      if (uint16_t step = CheckBaseForWriting()) {
        failed = step;
        break;
      }
      // Where the entry stands when its turn comes: the ones deleted before
      // it lie below it when the deletes go up, above it when they go down.
      const uint32_t at = ascending ? positions[done] - done : positions[done];
      if (count < base_.messageCount || at >= count) {
        failed = kSquishDamaged;
        break;
      }
      const uint32_t offset = index_[positions[done]].frameOffset;
      Frame* self = nullptr;
      if (uint16_t step = frameAt(offset, self)) {
        failed = step;
        break;
      }
      const SquishFrameHeader before = self->now;
      if (before.frameType != kSquishFrameMessage || !FrameFits(offset, before.frameLength)) {
        failed = kSquishDamaged;
        break;
      }
      const uint32_t prev = before.prevFrame, next = before.nextFrame;
      if (prev != 0 && prev == next) {
        // A delete writes the two neighbours one after the other; the same
        // frame twice is left to it.
        failed = kNotBatched;
        break;
      }
      Frame* p = nullptr;
      Frame* n = nullptr;
      Frame* t = nullptr;
      if (prev == 0 ? base_.firstFrame != offset
                    : frameAt(prev, p) != kDosOk || p->now.nextFrame != offset) {
        failed = kSquishDamaged;
        break;
      }
      if (next == 0 ? base_.lastFrame != offset
                    : frameAt(next, n) != kDosOk || n->now.prevFrame != offset) {
        failed = kSquishDamaged;
        break;
      }
      const uint32_t tail = base_.lastFreeFrame;
      if (tail != 0 && (tail == offset || tail == prev || tail == next || frameAt(tail, t) != kDosOk ||
                        t->now.frameType != kSquishFrameFree || t->now.nextFrame != 0)) {
        failed = kSquishDamaged;
        break;
      }
      if (prev != 0) {
        change(prev, *p).nextFrame = next;
      } else {
        base_.firstFrame = next;
      }
      if (next != 0) {
        change(next, *n).prevFrame = prev;
      } else {
        base_.lastFrame = prev;
      }
      SquishFrameHeader& freed = change(offset, *self);
      freed.frameType = kSquishFrameFree;
      freed.nextFrame = 0;
      freed.prevFrame = tail;
      if (tail != 0) {
        change(tail, *t).nextFrame = offset;
      } else {
        base_.firstFreeFrame = offset;
      }
      base_.lastFreeFrame = offset;
      base_.messageCount = count - 1;
      if (base_.highestMessage > 0) --base_.highestMessage;
      --indexEntries;
      NoteFreedFrame(offset, before.frameLength);
      if (currentPos_ > static_cast<int64_t>(at)) --currentPos_;
    }
    if (done == 0) return kDosOk;
    // The index first, so that no reader is sent to a frame being freed;
    // then the frames, and the base header. The entries of the deleted
    // messages go out in one pass; the index is written from the lowest of
    // them on.
    const uint32_t lowest = ascending ? positions.front() : positions[done - 1];
    std::vector<TakenEntry> taken;
    taken.reserve(done);
    for (uint32_t k = 0; k < done; ++k) taken.push_back({positions[k], index_[positions[k]]});
    if (!ascending) std::reverse(taken.begin(), taken.end());
    ForgetIndexedFrames();
    size_t kept = lowest;
    auto next = taken.begin();
    for (size_t i = lowest; i < index_.size(); ++i) {
      if (next != taken.end() && next->position == i) {
        ++next;
      } else {
        index_[kept++] = index_[i];
      }
    }
    index_.resize(kept);
    if (uint16_t step = WriteIndexFrom(lowest, taken)) return step;
    ReservePatches(order.size() + 2, order.size() * kSquishFrameHeaderSize + kSquishBaseHeaderMax);
    for (uint32_t offset : order) {
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      Encode(frames.at(offset).now, raw);
      if (uint16_t step =
              PatchBytes(dataFile_, offset, raw.data(), kSquishFrameHeaderSize, nullptr))
        return step;
    }
    if (uint16_t step = WriteBase()) return step;
    indexLoaded_ = true;
    return kDosOk;
  });
  if (rc != kDosOk) {
    failed = kDosOk;
    done = 0;
  }
  return rc;
}

uint16_t SquishMessageBase::DeleteNumbers(const std::vector<int32_t>& numbers,
                                          const ProgressSink& progress, uint64_t& deleted) {
  deleted = 0;
  lastStatus_ = kDosOk;
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (numbers[k] < 1 || (k > 0 && numbers[k - 1] >= numbers[k]))
      return lastStatus_ = kDosInvalidParameter;
  }
  if (numbers.empty()) return kDosOk;
  if (uint16_t refusal = WriteRefusal()) return lastStatus_ = refusal;
  const bool tookLock = !locked_;
  if (tookLock && !LockArea()) return lastStatus_;
  size_t left = numbers.size();  // numbers[0, left) are still to go, the highest first
  uint16_t rc = kDosOk;
  auto gone = [&](uint64_t n) {
    left -= n;
    deleted += n;
    if (progress) progress(deleted, numbers.size());
  };
  while (rc == kDosOk && left > 0) {
    // The index as it stands under the lock, for each batch.
    rc = LoadIndex();
    if (rc != kDosOk) break;
    // Each delete takes the first entry of its id: many at once are the same
    // as one by one only where no id shows twice.
    bool distinct = IndexIdsAscending();
    for (size_t i = 1; distinct && i < index_.size(); ++i) {
      distinct = index_[i - 1].uniqueId != index_[i].uniqueId;
    }
    if (distinct && left > 1) {
      // A batch a sixteenth of the area or more, as the trim takes them; it
      // ends before a number the index does not hold (the delete of that
      // one fails on its own).
      const size_t most = std::min<size_t>(left, std::max<uint32_t>(1024, base_.messageCount / 16));
      const auto end = index_.begin() + MessageCount();
      std::vector<uint32_t> positions;
      positions.reserve(most);
      for (size_t k = 0; k < most; ++k) {
        const int32_t number = numbers[left - 1 - k];
        const auto at = std::lower_bound(index_.begin(), end, number,
                                         [](const SquishIndexEntry& e, int32_t v) {
                                           return static_cast<int32_t>(e.uniqueId) < v;
                                         });
        if (at == end || static_cast<int32_t>(at->uniqueId) != number) break;
        positions.push_back(static_cast<uint32_t>(at - index_.begin()));
      }
      uint32_t done = 0;
      uint16_t failed = kDosOk;
      if (positions.size() > 1) {
        rc = DeleteBatch(positions, done, failed);
        if (rc != kDosOk) break;
        if (done > 0) gone(done);
        if (failed != kDosOk && failed != kNotBatched) {
          rc = failed;
          break;
        }
        if (left == 0) break;
        // On with the next batch, unless this one ended before a number the
        // index lacks or a delete to be made on its own.
        if (failed == kDosOk && positions.size() == most) continue;
      }
    }
    // One at a time, as a delete of the message by its number does it.
    rc = DeleteMessageById(static_cast<uint32_t>(numbers[left - 1]));
    if (rc == kDosOk) gone(1);
  }
  if (rc != kDosOk) lastStatus_ = rc;
  if (tookLock) UnlockArea();
  return rc;
}

uint16_t SquishMessageBase::DeleteMessageById(uint32_t uniqueId) {
  if (uint16_t refusal = WriteRefusal()) return lastStatus_ = refusal;
  const bool tookLock = !locked_;
  if (tookLock && !LockArea()) return lastStatus_;
  // The index as it stands on disk: another program may have changed an
  // entry without touching the base header. Under the lock, with the base
  // header as this object knew it, the entries that the delete moves (from
  // the message's own on) are read again; otherwise the whole index.
  const size_t known = indexLoaded_ ? FindIndexed(uniqueId, MessageCount()) : index_.size();
  uint16_t rc = known < index_.size() ? RefreshIndexFrom(known) : LoadIndex();
  if (rc == kDosOk && known < index_.size() && index_[known].uniqueId != uniqueId) rc = LoadIndex();
  if (rc == kDosOk) rc = RunChange([&] { return DeleteLocked(uniqueId); });
  if (rc != kDosOk) lastStatus_ = rc;
  if (tookLock) UnlockArea();
  return rc;
}

uint16_t SquishMessageBase::DeleteLocked(uint32_t uniqueId) {
  lastFrameKnown_ = false;
  const uint32_t count = MessageCount();
  if (count < base_.messageCount) return kSquishDamaged;
  const size_t i = FindIndexed(uniqueId, count);
  if (i == count) return kDosFileNotFound;
  const uint32_t offset = index_[i].frameOffset;
  SquishFrameHeader before;
  if (uint16_t rc = ReadFrame(offset, before)) return rc;
  if (before.frameType != kSquishFrameMessage || !FrameFits(offset, before.frameLength))
    return kSquishDamaged;
  // Both neighbours must point back at it before anything is changed.
  SquishFrameHeader prevBefore, nextBefore, tailBefore;
  const uint32_t prev = before.prevFrame, next = before.nextFrame;
  if (prev == 0 ? base_.firstFrame != offset
                : ReadFrame(prev, prevBefore) != kDosOk || prevBefore.nextFrame != offset)
    return kSquishDamaged;
  if (next == 0 ? base_.lastFrame != offset
                : ReadFrame(next, nextBefore) != kDosOk || nextBefore.prevFrame != offset)
    return kSquishDamaged;
  const uint32_t tail = base_.lastFreeFrame;
  if (tail != 0 && (tail == offset || tail == prev || tail == next || ReadFrame(tail, tailBefore) != kDosOk ||
                    tailBefore.frameType != kSquishFrameFree || tailBefore.nextFrame != 0))
    return kSquishDamaged;

  // The index entry goes first: from then on no reader finds the message,
  // and every step after it changes frames no reader is sent to. (Until
  // the index is cut behind its new last entry, that entry shows twice.)
  const std::vector<TakenEntry> taken{{static_cast<uint32_t>(i), index_[i]}};
  if (indexedFramesKnown_) {
    const auto at = std::lower_bound(indexedFrames_.begin(), indexedFrames_.end(), offset);
    if (at != indexedFrames_.end() && *at == offset) {
      indexedFrames_.erase(at);
    } else {
      ForgetIndexedFrames();
    }
  }
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(i));
  base_.messageCount = count - 1;
  if (base_.highestMessage > 0) --base_.highestMessage;
  if (uint16_t rc = WriteIndexFrom(i, taken)) return rc;

  // Out of the message chain.
  if (prev != 0) {
    SquishFrameHeader p = prevBefore;
    p.nextFrame = next;
    if (uint16_t rc = WriteFrame(prev, p, prevBefore)) return rc;
  } else {
    base_.firstFrame = next;
  }
  if (next != 0) {
    SquishFrameHeader n = nextBefore;
    n.prevFrame = prev;
    if (uint16_t rc = WriteFrame(next, n, nextBefore)) return rc;
  } else {
    base_.lastFrame = prev;
  }
  // Onto the end of the free chain; it keeps its length and its data.
  SquishFrameHeader freed = before;
  freed.frameType = kSquishFrameFree;
  freed.nextFrame = 0;
  freed.prevFrame = tail;
  if (uint16_t rc = WriteFrame(offset, freed, before)) return rc;
  if (tail != 0) {
    SquishFrameHeader t = tailBefore;
    t.nextFrame = offset;
    if (uint16_t rc = WriteFrame(tail, t, tailBefore)) return rc;
  } else {
    base_.firstFreeFrame = offset;
  }
  base_.lastFreeFrame = offset;
  if (uint16_t rc = WriteBase()) return rc;
  indexLoaded_ = true;

  NoteFreedFrame(offset, before.frameLength);
  if (currentPos_ > static_cast<int64_t>(i)) --currentPos_;
  return kDosOk;
}

}  // namespace vantrel
