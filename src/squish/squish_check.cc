#include "squish/squish_check.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <type_traits>

#include "squish/squish_copies.h"
#include "squish/squish_message_base.h"
#include "support/coding.h"
#include "support/platform.h"

namespace vantrel {

namespace {

// The highest unique id that is a message number.
constexpr uint32_t kHighestId = 0x7FFFFFFF;
// Where a message header keeps the unique id.
constexpr uint32_t kUniqueIdField = 214;
constexpr size_t kProblemLines = 100;
// Index entries read at a time.
constexpr uint32_t kEntriesPerRead = 65536;
// The steps between two calls of the progress sink.
constexpr uint64_t kProgressEvery = 256;
// A walk's loop test marks the frames it passed in a bitmap of this many
// bytes of the data file a bit: message frames lie further apart than
// that, so that only a damaged chain or small free frames share a bit
// (which costs one more walk of the chain to tell a loop exactly).
constexpr uint32_t kLoopMarkShift = 8;

struct Frame {
  uint32_t offset = 0;
  SquishFrameHeader header;
  uint32_t headerId = 0;  // message frames: the unique id the message header holds
  uint32_t nameHash = 0;  // message frames: what the index should hold
  // A frame of the message chain that holds no message a reader can read.
  bool bad = false;
  // Its header is to be written back by a repair.
  bool dirty = false;
};

// A frame of a chain as the check keeps it: where it starts and how long
// its frame is (the header is read again for a repair).
struct Span {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// One index entry as a reader meets it.
struct Entry {
  SquishIndexEntry entry;
  // The frame holds the message: a reader reads it whole.
  bool readable = false;
  Frame frame;
};

class Checker {
 public:
  Checker(SquishFile& data, SquishFile& index, AreaCheck& result, const ProgressSink& progress)
      : data_(data), index_(index), result_(result), progress_(progress) {}

  bool Load() {
    std::array<uint8_t, kSquishBaseHeaderMax> raw{};
    uint32_t got = 0;
    if (uint16_t rc = data_.Read(0, raw.data(), raw.size(), &got)) return Fail(rc);
    if (uint16_t rc = data_.Size(&dataSize_)) return Fail(rc);
    if (uint16_t rc = index_.Size(&indexSize_)) return Fail(rc);
    headerLength_ = got >= 2 ? raw[0] | (uint32_t{raw[1]} << 8) : 0u;
    if (headerLength_ == 0) headerLength_ = kSquishBaseHeaderSize;
    if (got < kSquishBaseHeaderSize || headerLength_ < kSquishBaseHeaderSize ||
        headerLength_ > kSquishBaseHeaderMax || got < headerLength_) {
      result_.problems.push_back("the base header is missing or its length is unusable");
      return Fail(kSquishBadHeader);
    }
    raw_.assign(raw.begin(), raw.begin() + headerLength_);
    base_ = DecodeSquishBaseHeader(std::span<const uint8_t, 256>(raw.data(), 256));
    frameSize_ = base_.frameHeaderSize == 0 ? kSquishFrameHeaderSize : base_.frameHeaderSize;
    if (frameSize_ < kSquishFrameHeaderSize) {
      result_.problems.push_back("the frame header size is below 28");
      return Fail(kSquishBadHeader);
    }
    const uint32_t count = indexSize_ / kSquishIndexEntrySize;
    indexEntries_.reserve(count);
    std::vector<uint8_t> bytes;
    for (uint32_t first = 0; first < count; first += kEntriesPerRead) {
      const uint32_t n = std::min(kEntriesPerRead, count - first);
      bytes.resize(size_t{n} * kSquishIndexEntrySize);
      if (uint16_t rc = index_.ReadExact(first * kSquishIndexEntrySize, bytes.data(),
                                         static_cast<uint32_t>(bytes.size())))
        return Fail(rc);
      for (size_t at = 0; at < bytes.size(); at += kSquishIndexEntrySize)
        indexEntries_.push_back(
            DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize>(
                bytes.data() + at, kSquishIndexEntrySize)));
    }
    return true;
  }

  void CheckAll() {
    NoteSharedFrames();
    chain_ = Walk("message", base_.firstFrame, base_.lastFrame, kSquishFrameMessage, nullptr);
    chainSound_ = problemCount_ == 0;
    freeChain_ = Walk("free", base_.firstFreeFrame, base_.lastFreeFrame, kSquishFrameFree, nullptr);
    // Every frame of both chains (the message chain's first) in the order
    // of their offsets, then of their ends.
    const size_t frames = chain_.size() + freeChain_.size();
    byOffset_.resize(frames);
    for (size_t k = 0; k < frames; ++k) byOffset_[k] = static_cast<uint32_t>(k);
    std::sort(byOffset_.begin(), byOffset_.end(), [&](uint32_t a, uint32_t b) {
      const Span& x = FrameSpan(a);
      const Span& y = FrameSpan(b);
      if (x.offset != y.offset) return x.offset < y.offset;
      return End(x) < End(y);
    });
    uint64_t maxEnd = headerLength_;
    for (size_t i = 0; i < frames; ++i) {
      const Span& now = FrameSpan(byOffset_[i]);
      if (i > 0) {
        const Span& before = FrameSpan(byOffset_[i - 1]);
        if (now.offset < End(before))
          Problem("frames at " + std::to_string(before.offset) + " and " +
                  std::to_string(now.offset) + " overlap");
      }
      maxEnd = std::max(maxEnd, End(now));
    }
    maxFrameEnd_ = maxEnd;
    if (base_.endOfFile > dataSize_) Problem("end of file lies beyond the data file");
    if (maxFrameEnd_ > base_.endOfFile) Problem("end of file lies before the end of a frame");
    if (indexSize_ % kSquishIndexEntrySize != 0) Problem("the index file ends in a part entry");
    if (base_.messageCount != indexEntries_.size())
      Problem("message count " + std::to_string(base_.messageCount) + " but the index holds " +
              std::to_string(indexEntries_.size()) + " entries");

    // What readers rely on: each entry names a frame holding its message,
    // and the ids ascend (a search by number stops at the first id at or
    // above it). The message chain may run in another order: writers link
    // a frame under the lock and add its index entry after it, and several
    // of them at once interleave the two.
    std::vector<bool> named(chain_.size(), false);  // by place in the chain
    readable_.assign(indexEntries_.size(), false);
    uint32_t highestId = 0;
    auto shared = sharedFrames_.begin();
    for (size_t i = 0; i < indexEntries_.size(); ++i) {
      Entry e;
      e.entry = indexEntries_[i];
      const uint32_t id = e.entry.uniqueId;
      auto where = [&] {
        return "index entry " + std::to_string(i + 1) + " (message " + std::to_string(id) + ")";
      };
      if (i > 0 && id <= indexEntries_[i - 1].uniqueId)
        Problem([&] {
          return where() + " does not come after message " +
                 std::to_string(indexEntries_[i - 1].uniqueId) + " in ascending order";
        });
      if (id == 0) Problem([&] { return where() + " has id 0, which no walk from 1 reaches"; });
      const size_t inChain = MessageFrameAt(e.entry.frameOffset);
      if (inChain < named.size()) named[inChain] = true;
      if (const char* why = ReadEntry(e)) {
        Problem([&] { return where() + ": " + why; });
      } else {
        readable_[i] = true;
        if (e.entry.nameHash != 0 && (e.entry.nameHash & 0x7FFFFFFFu) != e.frame.nameHash)
          Problem([&] { return where() + " has the name hash of another addressee"; });
        if (inChain == kNone) ++readableOffChain_;
        if (inChain == kNone)
          Problem([&] {
            return where() + " names the frame at " + std::to_string(e.entry.frameOffset) +
                   ", which is not in the message chain";
          });
      }
      if (shared != sharedFrames_.end() && shared->first == i) {
        Problem([&, first = shared->second] {
          return where() + " names the same frame as index entry " + std::to_string(first + 1);
        });
        ++shared;
      }
      highestId = std::max(highestId, id);
      Progress(i + 1, indexEntries_.size());
    }
    for (size_t k = 0; k < chain_.size(); ++k) {
      if (!named[k]) ++unnamedChainFrames_;
      if (!named[k])
        Problem([&] {
          return "message frame at " + std::to_string(chain_[k].offset) + " is in no index entry";
        });
    }
    // The messages a reader meets and cannot read: numbers of entries it
    // cannot read under which no entry it can read stands.
    std::vector<int32_t> damaged;
    const size_t readers = std::min<size_t>(base_.messageCount, indexEntries_.size());
    for (size_t i = 0; i < readers; ++i) {
      if (!readable_[i] && indexEntries_[i].uniqueId <= kHighestId)
        damaged.push_back(static_cast<int32_t>(indexEntries_[i].uniqueId));
    }
    std::sort(damaged.begin(), damaged.end());
    damaged.erase(std::unique(damaged.begin(), damaged.end()), damaged.end());
    std::vector<bool> readAfterAll(damaged.size(), false);
    for (size_t i = 0; i < readers && !damaged.empty(); ++i) {
      if (!readable_[i] || indexEntries_[i].uniqueId > kHighestId) continue;
      const auto number = static_cast<int32_t>(indexEntries_[i].uniqueId);
      const auto at = std::lower_bound(damaged.begin(), damaged.end(), number);
      if (at != damaged.end() && *at == number)
        readAfterAll[static_cast<size_t>(at - damaged.begin())] = true;
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
      if (!readAfterAll[k]) result_.damagedMessages.push_back(damaged[k]);
    }
    if (highestId >= base_.nextUniqueId) Problem("next unique id is not above every id in use");
    if (base_.highestMessage != base_.messageCount)
      Problem("highest message differs from the count");
    CloseProblems();
  }

  // A pack stopped between putting an index in place and writing the base
  // header that goes with it leaves the index naming one whole copy of
  // each message and the chain the other. The chain's frames that no entry
  // names and that hold byte for byte the message of an entry whose frame
  // the chain does not reach are such second copies; what to do about them
  // is said first, before the lines their entries and frames give.
  void NoteStoppedPack() {
    // Second copies are chain frames that no entry names, of messages whose
    // entries name readable frames off the chain (and a message deleted
    // since is found only beside those): an area without both is spared
    // reading every frame again.
    if (unnamedChainFrames_ == 0 || readableOffChain_ == 0) return;
    KeepFrames();
    packCopiesStatus_ = FindPackCopies();
    if (packCopies_.empty()) return;
    result_.problems.insert(
        result_.problems.begin(),
        "a pack was stopped before its end: " + std::to_string(packCopies_.size()) +
            " messages stand twice, once where the index names them and again along the "
            "message chain; check --repair keeps one copy of each, as does the next pack");
  }

  // What a repair works from, read again from the area (which the lock
  // keeps as the check found it): every index entry with the frame it
  // names, and the frames of both chains with their headers.
  void KeepFrames() {
    if (framesKept_) return;
    framesKept_ = true;
    quiet_ = true;
    entries_.clear();
    entries_.reserve(indexEntries_.size());
    for (const SquishIndexEntry& entry : indexEntries_) {
      Entry e;
      e.entry = entry;
      ReadEntry(e);
      entries_.push_back(e);
    }
    Walk("message", base_.firstFrame, base_.lastFrame, kSquishFrameMessage, &messages_);
    Walk("free", base_.firstFreeFrame, base_.lastFreeFrame, kSquishFrameFree, &free_);
    quiet_ = false;
  }

  // Rebuilds the index from the message frames (those of the chain and
  // those the index names that a broken chain no longer reaches), in
  // ascending message-id order, each message keeping its id; relinks the
  // chains and sets the counters. Refuses when a message a reader reads now
  // would be lost.
  uint16_t Repair() {
    // A delete (or a trim of several) takes the messages out of the index
    // first and writes the counters last: cut short in between, it leaves
    // message frames that no index entry names, at most as many as the
    // count lies above the frames the index names (the last entries may
    // show twice before the index is cut). That delete is finished, so that
    // no message of it comes back under a new id; any other frame
    // without an entry (a save cut short links its frame before it writes
    // the entry, and counts it last) is taken back.
    // The second copies a pack stopped before its end left along the chain
    // go as well: their messages stay where the index names them (or stay
    // deleted, where one was deleted since).
    if (packCopiesStatus_ != kDosOk) return packCopiesStatus_;
    std::set<uint32_t> named;
    for (const Entry& e : entries_) named.insert(e.entry.frameOffset);
    std::set<uint32_t> deleted;
    for (const Frame& f : messages_) {
      if (named.count(f.offset) == 0 && !f.bad && PackCopyOf(f.offset) == nullptr &&
          !DeletedCopy(f.offset))
        deleted.insert(f.offset);
    }
    if (!DeleteCutShort(named.size(), deleted.size())) deleted.clear();
    // A chain frame that holds no readable message becomes a free frame.
    std::vector<Frame> frames;
    for (const Frame& f : messages_) {
      const uint32_t* copyOf = PackCopyOf(f.offset);
      const bool deletedCopy = DeletedCopy(f.offset);
      if (!f.bad && deleted.count(f.offset) == 0 && copyOf == nullptr && !deletedCopy) {
        frames.push_back(f);
        continue;
      }
      Frame freed = f;
      freed.header.frameType = kSquishFrameFree;
      freed.dirty = true;
      free_.push_back(freed);
      std::string why = ", whose delete was cut short";
      if (f.bad) {
        why = ", which holds no readable message";
      } else if (copyOf != nullptr) {
        why = ", a second copy of message " + std::to_string(*copyOf) +
              " left by a pack stopped before its end";
      } else if (deletedCopy) {
        why = ", the other copy of a message deleted after a pack stopped before its end";
      }
      result_.repairs.push_back("frame at " + std::to_string(f.offset) + why + ", made free");
    }
    TakeBackIndexedFrames(frames);

    // Ids: the one the message header holds, else the first the index
    // gives the frame, else a new one; only ids that are message numbers.
    auto usable = [](uint32_t id) { return id != 0 && id <= kHighestId; };
    std::set<uint32_t> used;
    std::map<uint32_t, uint32_t> indexId;
    for (const Entry& e : entries_) {
      if (usable(e.entry.uniqueId)) indexId.emplace(e.entry.frameOffset, e.entry.uniqueId);
    }
    std::vector<SquishIndexEntry> rebuilt;
    std::vector<size_t> unnumbered;
    for (size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      uint32_t id = f.headerId;
      if (!usable(id)) {
        auto it = indexId.find(f.offset);
        id = it != indexId.end() ? it->second : 0;
      }
      if (!usable(id) || !used.insert(id).second) {
        unnumbered.push_back(i);
        continue;
      }
      rebuilt.push_back(SquishIndexEntry{f.offset, id, f.nameHash});
    }
    // New ids above every id in use, or, where those run out, the lowest
    // free ones.
    const uint32_t top = used.empty() ? 0 : *used.rbegin();  // at most kHighestId
    const uint32_t start = std::max(top + 1, usable(base_.nextUniqueId) ? base_.nextUniqueId : 1u);
    const bool fromTop = uint64_t{start} + unnumbered.size() <= uint64_t{kHighestId} + 1;
    uint32_t candidate = fromTop ? start : 1;
    for (size_t i : unnumbered) {
      while (used.count(candidate) != 0) ++candidate;
      used.insert(candidate);
      rebuilt.push_back(SquishIndexEntry{frames[i].offset, candidate, frames[i].nameHash});
      result_.repairs.push_back("message frame at " + std::to_string(frames[i].offset) +
                                " given the new id " + std::to_string(candidate));
    }
    const uint32_t nextId = used.empty() ? start : std::max(start, *used.rbegin() + 1);
    std::sort(rebuilt.begin(), rebuilt.end(),
              [](const auto& a, const auto& b) { return a.uniqueId < b.uniqueId; });

    // Never fewer readable messages than before.
    std::set<uint32_t> kept;
    for (const SquishIndexEntry& e : rebuilt) kept.insert(e.frameOffset);
    const size_t readers = std::min<size_t>(base_.messageCount, entries_.size());
    for (size_t i = 0; i < readers; ++i) {
      const Entry& e = entries_[i];
      if (e.readable && kept.count(e.entry.frameOffset) == 0) {
        result_.problems.push_back("not repaired: the repair would lose message " +
                                   std::to_string(e.entry.uniqueId) + " (frame at " +
                                   std::to_string(e.entry.frameOffset) +
                                   ", which overlaps another frame); nothing was changed");
        result_.repairs.clear();  // none of them was made
        return kSquishRepairRefused;
      }
    }

    // The message chain: kept as it runs when it is sound and holds every
    // message, else linked in index order.
    std::set<uint32_t> chainSet;
    for (const Frame& f : messages_) chainSet.insert(f.offset);
    std::vector<Frame> chain;
    if (chainSound_ && chainSet == kept && frames.size() == messages_.size()) {
      chain = messages_;
    } else {
      std::map<uint32_t, Frame> byOffset;
      for (const Frame& f : frames) byOffset.emplace(f.offset, f);
      for (const SquishIndexEntry& e : rebuilt) chain.push_back(byOffset.at(e.frameOffset));
    }

    std::vector<uint8_t> bytes(rebuilt.size() * kSquishIndexEntrySize);
    for (size_t i = 0; i < rebuilt.size(); ++i)
      Encode(rebuilt[i], std::span<uint8_t, kSquishIndexEntrySize>(
                             bytes.data() + i * kSquishIndexEntrySize, kSquishIndexEntrySize));
    // Written beside the index and put in its place whole.
    const std::string temp = index_.Name() + ".new";
    Platform& p = CurrentPlatform();
    p.DeleteFile(temp);
    FileHandle h = kNoHandle;
    if (uint16_t rc = p.CreateNewFile(temp, &h)) return rc;
    uint32_t written = 0;
    uint16_t rc = p.WriteAt(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    if (rc == kDosOk && written < bytes.size()) rc = kDosShortWrite;
    const uint16_t closed = p.CloseFile(h);
    if (rc == kDosOk) rc = closed;
    if (rc == kDosOk) rc = p.ReplaceFile(temp, index_.Name());
    if (rc != kDosOk) {
      p.DeleteFile(temp);
      return rc;
    }
    result_.repairs.push_back(
        "index rebuilt from the message frames in ascending message-id order (" +
        std::to_string(rebuilt.size()) + " entries)");
    SquishBaseHeader fixed = base_;
    fixed.messageCount = static_cast<uint32_t>(rebuilt.size());
    fixed.highestMessage = fixed.messageCount;
    fixed.nextUniqueId = nextId;
    fixed.firstFrame = chain.empty() ? 0 : chain.front().offset;
    fixed.lastFrame = chain.empty() ? 0 : chain.back().offset;
    fixed.firstFreeFrame = free_.empty() ? 0 : free_.front().offset;
    fixed.lastFreeFrame = free_.empty() ? 0 : free_.back().offset;
    fixed.endOfFile = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>(base_.endOfFile, maxFrameEnd_), dataSize_));
    auto note = [&](const char* field, uint32_t was, uint32_t is) {
      if (was != is)
        result_.repairs.push_back(std::string(field) + " set from " + std::to_string(was) + " to " +
                                  std::to_string(is));
    };
    note("message count", base_.messageCount, fixed.messageCount);
    note("highest message", base_.highestMessage, fixed.highestMessage);
    note("next unique id", base_.nextUniqueId, fixed.nextUniqueId);
    note("first frame", base_.firstFrame, fixed.firstFrame);
    note("last frame", base_.lastFrame, fixed.lastFrame);
    note("first free frame", base_.firstFreeFrame, fixed.firstFreeFrame);
    note("last free frame", base_.lastFreeFrame, fixed.lastFreeFrame);
    note("end of file", base_.endOfFile, fixed.endOfFile);
    // Each frame of the chains points at its neighbours, and the last one
    // ends its chain.
    for (auto* frames2 : {&chain, &free_}) {
      for (size_t i = 0; i < frames2->size(); ++i) {
        Frame& f = (*frames2)[i];
        const uint32_t prev = i == 0 ? 0 : (*frames2)[i - 1].offset;
        const uint32_t next = i + 1 < frames2->size() ? (*frames2)[i + 1].offset : 0;
        if (f.header.prevFrame == prev && f.header.nextFrame == next && !f.dirty) continue;
        f.header.prevFrame = prev;
        f.header.nextFrame = next;
        std::array<uint8_t, kSquishFrameHeaderSize> raw{};
        Encode(f.header, raw);
        if (uint16_t wrc = data_.Write(f.offset, raw.data(), raw.size())) return wrc;
        result_.repairs.push_back("frame at " + std::to_string(f.offset) + " linked to " +
                                  std::to_string(prev) + " and " + std::to_string(next));
      }
    }
    // A message header that holds another id than the one its message now
    // has is given that one, so that it reads as the message of its entry.
    std::map<uint32_t, uint32_t> headerIdAt;
    for (const Frame& f : frames) headerIdAt.emplace(f.offset, f.headerId);
    for (const SquishIndexEntry& e : rebuilt) {
      const uint32_t held = headerIdAt[e.frameOffset];
      if (held == 0 || held == e.uniqueId) continue;
      std::array<uint8_t, 4> id{};
      PutU32(id.data(), e.uniqueId);
      if (uint16_t wrc = data_.Write(e.frameOffset + frameSize_ + kUniqueIdField, id.data(), 4))
        return wrc;
      result_.repairs.push_back("message header at " + std::to_string(e.frameOffset) +
                                " given its id " + std::to_string(e.uniqueId) + " for " +
                                std::to_string(held));
    }
    std::vector<uint8_t> raw = raw_;
    Encode(fixed, std::span<uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
    if (raw != raw_) {
      if (uint16_t wrc = data_.Write(0, raw.data(), static_cast<uint32_t>(raw.size()))) return wrc;
    }
    return kDosOk;
  }

 private:
  // Whether the message frames of the chain that no entry names, `unnamed`
  // of them, are those of a delete cut short after its index: the count
  // lies above the frames the index names by as many as it took out of the
  // index. A delete of many messages at once writes their frame headers
  // one after the other after the index, so the chain may no longer reach
  // all of them (a walk stops at one already made free, or passes over one
  // already unlinked): fewer than that are of it too. Their message ids
  // went out with their index entries (a message header keeps none), so
  // the delete is finished rather than the messages kept under new ids.
  bool DeleteCutShort(size_t named, size_t unnamed) const {
    if (unnamed == 0 || base_.messageCount <= named) return false;
    return unnamed <= base_.messageCount - named;
  }

  // Fills packCopies_: the chain's frames that are second copies of
  // indexed messages, each with the id of its message.
  uint16_t FindPackCopies() {
    packCopies_.clear();
    std::vector<uint32_t> named, chained;
    named.reserve(entries_.size());
    for (const Entry& e : entries_) named.push_back(e.entry.frameOffset);
    std::sort(named.begin(), named.end());
    auto in = [](const std::vector<uint32_t>& sorted, uint32_t offset) {
      return std::binary_search(sorted.begin(), sorted.end(), offset);
    };
    std::vector<SquishMessageAt> chain, indexed;
    for (const Frame& f : messages_) {
      if (!f.bad && !in(named, f.offset))
        chain.push_back({f.offset, f.header.messageLength, f.header.controlLength});
    }
    if (chain.empty()) return kDosOk;
    named.clear();
    named.shrink_to_fit();
    chained.reserve(messages_.size());
    for (const Frame& f : messages_) chained.push_back(f.offset);
    std::sort(chained.begin(), chained.end());
    // The frames the index names that the chain does not reach, each once,
    // with the id of the first entry naming it.
    std::vector<std::pair<SquishMessageAt, uint32_t>> indexedIds;
    const size_t readers = std::min<size_t>(base_.messageCount, entries_.size());
    for (size_t i = 0; i < readers; ++i) {
      const Entry& e = entries_[i];
      if (!e.readable || in(chained, e.entry.frameOffset)) continue;
      const SquishMessageAt frame{e.entry.frameOffset, e.frame.header.messageLength,
                                  e.frame.header.controlLength};
      indexedIds.emplace_back(frame, e.entry.uniqueId);
    }
    chained.clear();
    chained.shrink_to_fit();
    auto byOffset = [](const auto& a, const auto& b) { return a.first.offset < b.first.offset; };
    std::stable_sort(indexedIds.begin(), indexedIds.end(), byOffset);
    auto sameOffset = [](const auto& a, const auto& b) { return a.first.offset == b.first.offset; };
    indexedIds.erase(std::unique(indexedIds.begin(), indexedIds.end(), sameOffset),
                     indexedIds.end());
    indexed.reserve(indexedIds.size());
    for (const auto& [frame, id] : indexedIds) indexed.push_back(frame);
    std::vector<std::pair<uint32_t, uint32_t>> copies;
    if (uint16_t rc = FindSecondCopies(data_, frameSize_, chain, indexed, &copies)) return rc;
    packCopies_.reserve(copies.size());
    for (const auto& [copy, original] : copies) {
      const auto it =
          std::lower_bound(indexedIds.begin(), indexedIds.end(), original,
                           [](const auto& a, uint32_t offset) { return a.first.offset < offset; });
      packCopies_.emplace_back(copy, it->second);
    }
    std::sort(packCopies_.begin(), packCopies_.end());
    return FindDeletedCopies(chain);
  }

  // With the area in that state, a message deleted since through the index
  // left its frame there as a free frame, holding its message still, and
  // its other copy along the chain: those copies are found among the
  // chain's frames `chain` that are no second copy of an indexed message.
  uint16_t FindDeletedCopies(const std::vector<SquishMessageAt>& chain) {
    deletedCopies_.clear();
    if (packCopies_.empty()) return kDosOk;
    std::vector<SquishMessageAt> left, freed;
    for (const SquishMessageAt& m : chain) {
      if (PackCopyOf(m.offset) == nullptr) left.push_back(m);
    }
    for (const Frame& f : free_) {
      const SquishFrameHeader& h = f.header;
      if (h.messageLength >= kSquishMessageHeaderSize && h.messageLength <= h.frameLength &&
          End(f) <= dataSize_)
        freed.push_back({f.offset, h.messageLength, h.controlLength});
    }
    std::vector<std::pair<uint32_t, uint32_t>> copies;
    if (uint16_t rc = FindSecondCopies(data_, frameSize_, left, freed, &copies)) return rc;
    for (const auto& [copy, original] : copies) deletedCopies_.push_back(copy);
    std::sort(deletedCopies_.begin(), deletedCopies_.end());
    return kDosOk;
  }
  bool DeletedCopy(uint32_t offset) const {
    return std::binary_search(deletedCopies_.begin(), deletedCopies_.end(), offset);
  }

  // The id of the message whose second copy is the chain frame at
  // `offset`, or nullptr when it is none.
  const uint32_t* PackCopyOf(uint32_t offset) const {
    const auto it = std::lower_bound(packCopies_.begin(), packCopies_.end(),
                                     std::pair<uint32_t, uint32_t>{offset, 0});
    return it != packCopies_.end() && it->first == offset ? &it->second : nullptr;
  }
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();

  uint64_t End(const Frame& f) const {
    return uint64_t{f.offset} + frameSize_ + f.header.frameLength;
  }
  uint64_t End(const Span& s) const { return uint64_t{s.offset} + frameSize_ + s.length; }
  // Frame k of both chains: the message chain's, then the free chain's.
  const Span& FrameSpan(uint32_t k) const {
    return k < chain_.size() ? chain_[k] : freeChain_[k - chain_.size()];
  }
  // The place in the message chain of its frame at this offset; kNone when
  // the chain holds none there.
  size_t MessageFrameAt(uint32_t offset) const {
    auto at = std::lower_bound(byOffset_.begin(), byOffset_.end(), offset,
                               [&](uint32_t k, uint32_t v) { return FrameSpan(k).offset < v; });
    for (; at != byOffset_.end() && FrameSpan(*at).offset == offset; ++at) {
      if (*at < chain_.size()) return *at;
    }
    return kNone;
  }
  // The index entries that name the frame of an entry before them, each
  // with the first entry naming it, in the order of the entries.
  void NoteSharedFrames() {
    std::vector<uint32_t> order(indexEntries_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const uint32_t x = indexEntries_[a].frameOffset, y = indexEntries_[b].frameOffset;
      return x != y ? x < y : a < b;
    });
    for (size_t k = 1, first = 0; k < order.size(); ++k) {
      if (indexEntries_[order[k]].frameOffset != indexEntries_[order[first]].frameOffset) {
        first = k;
        continue;
      }
      sharedFrames_.emplace_back(order[k], order[first]);
    }
    std::sort(sharedFrames_.begin(), sharedFrames_.end());
  }
  void Progress(uint64_t done, uint64_t total) {
    if (progress_ && !quiet_ && (done % kProgressEvery == 0 || done == total))
      progress_(done, total);
  }

  // Reads the message header of a message frame: the id it holds and the
  // addressee's hash. False when it cannot be read.
  bool ReadMessageHeader(Frame& f) {
    std::array<uint8_t, kSquishMessageHeaderSize> mh{};
    if (data_.ReadExact(f.offset + frameSize_, mh.data(), mh.size()) != kDosOk) return false;
    const SquishMessageHeader m = DecodeSquishMessageHeader(mh);
    f.headerId = m.uniqueId;
    f.nameHash = SquishNameHash(AsciizToStr(m.to.data(), 35));
    return true;
  }

  // Reads the frame an index entry names as a reader does; what keeps it
  // from holding the entry's message, or nullptr.
  const char* ReadEntry(Entry& e) {
    if (e.entry.uniqueId > kHighestId) return "message id above 2147483647";
    const uint32_t at = e.entry.frameOffset;
    if (const char* why = SquishEntryFault(at, headerLength_, dataSize_)) return why;
    std::array<uint8_t, kSquishFrameHeaderSize> raw{};
    if (data_.ReadExact(at, raw.data(), raw.size()) != kDosOk) return "frame header read";
    e.frame.offset = at;
    e.frame.header = DecodeSquishFrameHeader(raw);
    if (const char* why = SquishMessageFrameFault(at, e.frame.header, frameSize_, dataSize_))
      return why;
    if (!ReadMessageHeader(e.frame)) return "message header read";
    if (e.frame.headerId != 0 && e.frame.headerId != e.entry.uniqueId)
      return "message header of another message id";
    e.readable = true;
    return nullptr;
  }

  // Where a walk from `first` along the chains' next pointers comes back to
  // a frame it passed: the number of frames it passes before it does; none
  // (the highest number) when it ends first. The walk ends where Walk ends
  // it, at a frame it cannot follow.
  uint64_t LoopStep(uint32_t first, uint16_t type) {
    auto next = [&](uint32_t& at) {
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      if (at < headerLength_ || uint64_t{at} + kSquishFrameHeaderSize > dataSize_ ||
          data_.ReadExact(at, raw.data(), raw.size()) != kDosOk)
        return false;
      Frame f;
      f.offset = at;
      f.header = DecodeSquishFrameHeader(raw);
      if (f.header.frameId != kSquishFrameId || f.header.frameType != type || End(f) > dataSize_)
        return false;
      at = f.header.nextFrame;
      return at != 0;
    };
    constexpr uint64_t kNoLoop = std::numeric_limits<uint64_t>::max();
    // Brent's cycle finding: the length of the loop, then where it starts.
    uint64_t power = 1, length = 1;
    uint32_t slow = first, fast = first;
    if (first == 0 || !next(fast)) return kNoLoop;
    while (slow != fast) {
      if (power == length) {
        slow = fast;
        power *= 2;
        length = 0;
      }
      if (!next(fast)) return kNoLoop;
      ++length;
    }
    slow = fast = first;
    for (uint64_t i = 0; i < length; ++i) {
      if (!next(fast)) return kNoLoop;
    }
    uint64_t start = 0;
    while (slow != fast) {
      if (!next(slow) || !next(fast)) return kNoLoop;
      ++start;
    }
    return start + length;
  }

  // Walks one chain; the frames that hold together, in chain order (with
  // their headers into `frames` when it is given).
  std::vector<Span> Walk(const char* what, uint32_t first, uint32_t last, uint16_t type,
                         std::vector<Frame>* frames) {
    std::vector<Span> spans;
    // Frames passed, a bit for each kLoopMarkShift bytes of the data file.
    std::vector<bool> passed((dataSize_ >> kLoopMarkShift) + 1, false);
    constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max() - 1;
    uint64_t loopStep = kUnknown;
    uint32_t prev = 0;
    const uint64_t expected = base_.messageCount;
    for (uint32_t at = first; at != 0;) {
      auto where = [&] { return std::string(what) + " frame at " + std::to_string(at); };
      const size_t mark = at >> kLoopMarkShift;
      if (mark < passed.size() && passed[mark]) {
        if (loopStep == kUnknown) loopStep = LoopStep(first, type);
        if (spans.size() == loopStep) {
          Problem(where() + " closes a loop");
          break;
        }
      } else if (mark < passed.size()) {
        passed[mark] = true;
      }
      Frame f;
      f.offset = at;
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      if (at < headerLength_ || uint64_t{at} + kSquishFrameHeaderSize > dataSize_ ||
          data_.ReadExact(at, raw.data(), raw.size()) != kDosOk) {
        Problem(where() + " lies outside the data file");
        break;
      }
      f.header = DecodeSquishFrameHeader(raw);
      const SquishFrameHeader& h = f.header;
      if (h.frameId != kSquishFrameId) {
        Problem(where() + " has no frame id");
        break;
      }
      if (h.frameType != type) {
        Problem(where() + " has frame type " + std::to_string(h.frameType));
        break;
      }
      if (End(f) > dataSize_) {
        Problem(where() + " reaches past the end of the area");
        break;
      }
      if (h.prevFrame != prev)
        Problem([&] { return where() + " does not point back at its previous frame"; });
      if (type == kSquishFrameMessage) {
        if (const char* why = SquishMessageFrameFault(at, h, frameSize_, dataSize_)) {
          Problem([&] { return where() + ": " + why; });
          f.bad = true;
        } else if (!ReadMessageHeader(f)) {
          Problem(where() + ": message header read");
          f.bad = true;
        }
      }
      spans.push_back(Span{at, h.frameLength});
      if (frames != nullptr) frames->push_back(f);
      if (type == kSquishFrameMessage && spans.size() <= expected) Progress(spans.size(), expected);
      prev = at;
      at = h.nextFrame;
    }
    const uint32_t reached = spans.empty() ? 0 : spans.back().offset;
    if (reached != last || (spans.empty() && first != 0))
      Problem(std::string(what) + " chain ends at " + std::to_string(reached) +
              ", the base header says " + std::to_string(last));
    return spans;
  }

  // Message frames that the index names but the chain does not reach are
  // taken back, so that a repair loses no message; a frame that overlaps
  // one already taken is not.
  void TakeBackIndexedFrames(std::vector<Frame>& frames) {
    std::set<uint32_t> taken;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const auto* chain : {&frames, &free_}) {
      for (const Frame& f : *chain) {
        taken.insert(f.offset);
        spans.emplace_back(f.offset, End(f));
      }
    }
    for (const Entry& e : entries_) {
      if (!e.readable || taken.count(e.entry.frameOffset) != 0) continue;
      const Frame& f = e.frame;
      const uint64_t end = End(f);
      const bool overlaps = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
        return f.offset < span.second && end > span.first;
      });
      if (overlaps) continue;
      frames.push_back(f);
      taken.insert(f.offset);
      spans.emplace_back(f.offset, end);
      maxFrameEnd_ = std::max(maxFrameEnd_, end);
      result_.repairs.push_back("message frame at " + std::to_string(f.offset) +
                                " taken back into the message chain");
    }
  }

  bool Fail(uint16_t rc) {
    result_.status = rc;
    return false;
  }
  // One line per problem as far as kProblemLines, then only counted: an
  // index of thousands of wrong entries is told by its first ones.
  template <typename Text>
  void Problem(Text&& what) {
    if (quiet_ || ++problemCount_ > kProblemLines) return;
    if constexpr (std::is_invocable_v<Text>) {
      result_.problems.push_back(what());
    } else {
      result_.problems.push_back(std::string(what));
    }
  }
  void CloseProblems() {
    if (problemCount_ > kProblemLines)
      result_.problems.push_back("and " + std::to_string(problemCount_ - kProblemLines) +
                                 " more problems");
  }

  SquishFile& data_;
  SquishFile& index_;
  AreaCheck& result_;
  const ProgressSink& progress_;
  uint32_t dataSize_ = 0, indexSize_ = 0, headerLength_ = 0, frameSize_ = 0;
  uint64_t maxFrameEnd_ = 0;
  std::vector<uint8_t> raw_;
  SquishBaseHeader base_;
  std::vector<SquishIndexEntry> indexEntries_;
  // Entries whose frame holds their message, by place in the index.
  std::vector<bool> readable_;
  // (entry, the first entry naming its frame) for entries naming the frame
  // of an entry before them, in the order of the entries.
  std::vector<std::pair<uint32_t, uint32_t>> sharedFrames_;
  std::vector<Span> chain_, freeChain_;
  // The frames of both chains (see FrameSpan) in the order of their
  // offsets.
  std::vector<uint32_t> byOffset_;
  // What a repair works from (KeepFrames).
  std::vector<Entry> entries_;
  std::vector<Frame> messages_, free_;
  // The message chain walked without a problem.
  bool chainSound_ = false;
  // Chain frames that are second copies of indexed messages left by a pack
  // stopped before its end, with their message's id; whether they could be
  // told (a read failed).
  std::vector<std::pair<uint32_t, uint32_t>> packCopies_;  // ascending offsets
  // Chain frames, with such a pack, whose message was deleted since.
  std::vector<uint32_t> deletedCopies_;
  uint16_t packCopiesStatus_ = kDosOk;
  // Problems are not told (the chains walked again for a repair).
  bool quiet_ = false;
  // entries_, messages_ and free_ hold the frames (KeepFrames).
  bool framesKept_ = false;
  // Found by CheckAll: message-chain frames that no index entry names, and
  // readable index entries whose frame is not in the message chain.
  size_t unnamedChainFrames_ = 0;
  size_t readableOffChain_ = 0;
  size_t problemCount_ = 0;
};

}  // namespace

AreaCheck CheckSquishArea(const std::string& areaPath, bool repair, const ProgressSink& progress) {
  AreaCheck result;
  const std::string base = SquishBasePath(areaPath);
  if (base.size() > kSquishBasePathLimit) {
    result.status = kSquishPathTooLong;
    result.problems.push_back("the area path does not fit 80 characters");
    return result;
  }
  SquishFile index, data;
  if (index.Open(base + ".sqi") != kDosOk) {
    result.status = kSquishNoIndex;
    result.problems.push_back("the index file cannot be opened");
    return result;
  }
  if (uint16_t rc = data.Open(base + ".sqd")) {
    result.status = rc;
    result.problems.push_back("the data file cannot be opened");
    return result;
  }
  if (repair) {
    if (uint16_t rc = data.WriteRefusal() ? data.WriteRefusal() : index.WriteRefusal()) {
      result.status = rc;
      return result;
    }
    if (uint16_t rc = data.Lock()) {
      result.status = rc == kDosLockViolation ? kSquishLockFailed : rc;
      return result;
    }
  }
  Checker checker(data, index, result, progress);
  if (checker.Load()) {
    checker.CheckAll();
    checker.NoteStoppedPack();
    if (repair && !result.problems.empty()) {
      checker.KeepFrames();
      if (uint16_t rc = checker.Repair()) result.status = rc;
    }
  }
  if (repair) data.Unlock();
  return result;
}

}  // namespace vantrel
