#include "squish/squish_check.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>

#include "squish/squish_copies.h"
#include "squish/squish_message_base.h"
#include "support/coding.h"
#include "support/platform.h"

namespace vantrel {

namespace {

// The highest unique id that is a message number.
constexpr uint32_t kHighestId = 0x7FFFFFFF;
// An id a repair keeps: a message number.
constexpr bool Usable(uint32_t id) { return id != 0 && id <= kHighestId; }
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

// A chain as a walk found it.
struct Chain {
  std::vector<Span> frames;  // in chain order
  // Each frame's previous pointer names the frame before it (0 for the
  // first).
  std::vector<bool> pointsBack;
  // Message chain: the frame holds no message a reader can read.
  std::vector<bool> bad;
  // Where the last frame's next pointer leads.
  uint32_t lastNext = 0;
};

// A frame's links as it holds them; its previous pointer only where the
// walk knows it.
struct Links {
  uint32_t prev = 0, next = 0;
  bool prevKnown = false;
};

// A frame a repair keeps, with the message id it gets.
struct Numbered {
  uint32_t frame = 0;
  uint32_t id = 0;
};

// A message frame that the index names off the chain, taken back by a
// repair.
struct Taken {
  uint32_t offset = 0;
  uint64_t end = 0;
  uint32_t headerId = 0;  // what its message header holds
  uint32_t nameHash = 0;
  uint32_t indexId = 0;  // the first usable id of an entry naming it
  uint32_t Id() const { return Usable(headerId) ? headerId : indexId; }
};

// A frame header to write, links set.
struct FrameWrite {
  uint32_t offset = 0;
  SquishFrameHeader header;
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
    chain_ = Walk("message", base_.firstFrame, base_.lastFrame, kSquishFrameMessage);
    chainSound_ = problemCount_ == 0;
    chainFrames_ = static_cast<uint32_t>(chain_.frames.size());
    freeChain_ = Walk("free", base_.firstFreeFrame, base_.lastFreeFrame, kSquishFrameFree);
    // Every frame of both chains (the message chain's first) in the order
    // of their offsets, then of their ends.
    const size_t frames = chain_.frames.size() + freeChain_.frames.size();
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
      maxSpan_ = std::max(maxSpan_, End(now) - now.offset);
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
    named_.assign(chain_.frames.size(), false);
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
      if (inChain < named_.size()) named_[inChain] = true;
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
    for (size_t k = 0; k < chain_.frames.size(); ++k) {
      if (!named_[k]) ++unnamedChainFrames_;
      if (!named_[k])
        Problem([&] {
          return "message frame at " + std::to_string(chain_.frames[k].offset) +
                 " is in no index entry";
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
    // reading those frames and the free chain's again.
    if (unnamedChainFrames_ == 0 || readableOffChain_ == 0) return;
    packCopiesStatus_ = FindPackCopies();
    if (packCopies_.empty()) return;
    result_.problems.insert(
        result_.problems.begin(),
        "a pack was stopped before its end: " + std::to_string(packCopies_.size()) +
            " messages stand twice, once where the index names them and again along the "
            "message chain; check --repair keeps one copy of each, as does the next pack");
  }

  // Rebuilds the index from the message frames (those of the chain and
  // those the index names that a broken chain no longer reaches), in
  // ascending message-id order, each message keeping its id; relinks the
  // chains and sets the counters. Refuses when a message a reader reads now
  // would be lost.
  //
  // A frame is known by its number k: its place in the message chain, or
  // past the chain's end, its place among the frames taken back. Only what
  // a step still needs is kept (an area of a million messages is repaired
  // in little more than the memory its check takes); a frame header is
  // read again where the repair writes it.
  uint16_t Repair() {
    const uint16_t rc = RepairSteps();
    // Until the new index is in place nothing is changed, and no repair
    // line says otherwise.
    if (rc != kDosOk && !changed_) result_.repairs.clear();
    return rc;
  }

  // The first read of the data file that failed, kDosOk for none.
  uint16_t ReadError() const { return readError_; }

 private:
  uint16_t RepairSteps() {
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
    const size_t count = chain_.frames.size();
    auto deletable = [&](size_t k) {
      const uint32_t at = chain_.frames[k].offset;
      return !named_[k] && !chain_.bad[k] && PackCopyOf(at) == nullptr && !DeletedCopy(at);
    };
    size_t deleted = 0;
    for (size_t k = 0; k < count; ++k) {
      if (deletable(k)) ++deleted;
    }
    // The frame offsets the index names, each once.
    const size_t namedOffsets = indexEntries_.size() - sharedFrames_.size();
    const bool finishDelete = DeleteCutShort(namedOffsets, deleted);
    // A chain frame that holds no readable message becomes a free frame.
    freed_.assign(count, false);
    for (size_t k = 0; k < count; ++k) {
      const uint32_t at = chain_.frames[k].offset;
      const uint32_t* copyOf = PackCopyOf(at);
      const bool deletedCopy = DeletedCopy(at);
      const bool bad = chain_.bad[k];
      if (!bad && !(finishDelete && deletable(k)) && copyOf == nullptr && !deletedCopy) continue;
      freed_[k] = true;
      ++freedCount_;
      std::string why = ", whose delete was cut short";
      if (bad) {
        why = ", which holds no readable message";
      } else if (copyOf != nullptr) {
        why = ", a second copy of message " + std::to_string(*copyOf) +
              " left by a pack stopped before its end";
      } else if (deletedCopy) {
        why = ", the other copy of a message deleted after a pack stopped before its end";
      }
      result_.repairs.push_back("frame at " + std::to_string(at) + why + ", made free");
    }
    if (uint16_t rc = TakeBackIndexedFrames()) return rc;

    // Never fewer readable messages than before: each message a reader
    // reads now keeps its frame.
    const size_t readers = std::min<size_t>(base_.messageCount, indexEntries_.size());
    for (size_t i = 0; i < readers; ++i) {
      if (!readable_[i]) continue;
      const SquishIndexEntry& e = indexEntries_[i];
      const size_t k = MessageFrameAt(e.frameOffset);
      if (k != kNone ? !freed_[k] : takenSpans_.count(e.frameOffset) != 0) continue;
      result_.problems.push_back("not repaired: the repair would lose message " +
                                 std::to_string(e.uniqueId) + " (frame at " +
                                 std::to_string(e.frameOffset) +
                                 ", which overlaps another frame); nothing was changed");
      result_.repairs.clear();  // none of them was made
      return kSquishRepairRefused;
    }
    // Ids: the one the message header holds, else the first the index
    // gives the frame, else a new one; only ids that are message numbers.
    // First the index's: ids_ holds, for each message-chain frame, the
    // first usable id of an entry naming it (0 for none).
    ids_.assign(count, 0);
    for (const SquishIndexEntry& e : indexEntries_) {
      if (!Usable(e.uniqueId)) continue;
      const size_t k = MessageFrameAt(e.frameOffset);
      if (k != kNone) {
        if (ids_[k] == 0) ids_[k] = e.uniqueId;
        continue;
      }
      const auto taken = takenSpans_.find(e.frameOffset);
      if (taken != takenSpans_.end() && taken_[taken->second].indexId == 0)
        taken_[taken->second].indexId = e.uniqueId;
    }
    Release(indexEntries_);
    Release(readable_);
    Release(named_);
    Release(sharedFrames_);
    Release(byOffset_);
    Release(takenSpans_);
    // From here on a message-chain frame is known by its offset alone.
    offsets_.reserve(count);
    for (const Span& s : chain_.frames) offsets_.push_back(s.offset);
    Release(chain_.frames);
    if (uint16_t rc = ReadMessageIds()) return rc;
    // (frame, id) of every frame kept; a frame whose id is none or taken by
    // a frame before it gets a new one.
    std::vector<Numbered> rebuilt;
    rebuilt.reserve(count - freedCount_ + taken_.size());
    ForEachKept([&](uint32_t k) {
      const uint32_t id = k < count ? ids_[k] : taken_[k - count].Id();
      rebuilt.push_back(Numbered{k, Usable(id) ? id : 0});
    });
    Release(ids_);
    // Frames come in the order of their numbers: for each id the first
    // frame holding it keeps it.
    std::sort(rebuilt.begin(), rebuilt.end(), [](const Numbered& a, const Numbered& b) {
      return a.id != b.id ? a.id < b.id : a.frame < b.frame;
    });
    std::vector<Numbered> unnumbered;  // with the id each would have had
    size_t numbered = 0;
    for (size_t i = 0; i < rebuilt.size(); ++i) {
      const Numbered n = rebuilt[i];
      if (n.id == 0 || (numbered > 0 && rebuilt[numbered - 1].id == n.id)) {
        unnumbered.push_back(n);
        continue;
      }
      rebuilt[numbered++] = n;
    }
    rebuilt.resize(numbered);
    std::sort(unnumbered.begin(), unnumbered.end(),
              [](const Numbered& a, const Numbered& b) { return a.frame < b.frame; });
    // New ids above every id in use, or, where those run out, the lowest
    // free ones.
    const uint32_t top = rebuilt.empty() ? 0 : rebuilt.back().id;  // at most kHighestId
    const uint32_t start = std::max(top + 1, Usable(base_.nextUniqueId) ? base_.nextUniqueId : 1u);
    const bool fromTop = uint64_t{start} + unnumbered.size() <= uint64_t{kHighestId} + 1;
    uint32_t candidate = fromTop ? start : 1;
    uint32_t highest = top;
    size_t inUse = 0;  // the first numbered frame whose id is not below candidate
    for (const Numbered& n : unnumbered) {
      for (;;) {
        while (inUse < numbered && rebuilt[inUse].id < candidate) ++inUse;
        if (inUse == numbered || rebuilt[inUse].id != candidate) break;
        ++candidate;
      }
      rebuilt.push_back(Numbered{n.frame, candidate});
      highest = std::max(highest, candidate);
      // A message header that held the id it lost keeps telling it.
      if (n.frame < count && fromHeader_[n.frame]) renumbered_.push_back(n);
      result_.repairs.push_back("message frame at " + std::to_string(Offset(n.frame)) +
                                " given the new id " + std::to_string(candidate));
      ++candidate;
    }
    const uint32_t nextId = rebuilt.empty() ? start : std::max(start, highest + 1);
    if (!unnumbered.empty())
      std::sort(rebuilt.begin(), rebuilt.end(),
                [](const Numbered& a, const Numbered& b) { return a.id < b.id; });
    Release(unnumbered);

    // The message chain: kept as it runs when it is sound and holds every
    // message, else linked in index order. The free chain: as it runs, then
    // the frames made free in the order of the message chain.
    std::vector<uint32_t> chain;  // frames, unless kept as it runs
    const bool asItRuns = chainSound_ && freedCount_ == 0 && taken_.empty();
    if (!asItRuns) {
      chain.reserve(rebuilt.size());
      for (const Numbered& e : rebuilt) chain.push_back(e.frame);
    }
    const size_t chainLength = asItRuns ? count : chain.size();
    auto chainFrame = [&](size_t i) { return asItRuns ? static_cast<uint32_t>(i) : chain[i]; };
    // The free chain's frames by place, then those made free (the free
    // chain's length plus their place in the message chain).
    std::vector<uint32_t> freeList;
    freeList.reserve(freeChain_.frames.size() + freedCount_);
    for (size_t j = 0; j < freeChain_.frames.size(); ++j)
      freeList.push_back(static_cast<uint32_t>(j));
    for (size_t k = 0; k < count; ++k) {
      if (freed_[k]) freeList.push_back(static_cast<uint32_t>(freeChain_.frames.size() + k));
    }
    auto freeOffset = [&](uint32_t f) {
      const size_t frees = freeChain_.frames.size();
      return f < frees ? freeChain_.frames[f].offset : offsets_[f - frees];
    };

    SquishBaseHeader fixed = base_;
    fixed.messageCount = static_cast<uint32_t>(rebuilt.size());
    fixed.highestMessage = fixed.messageCount;
    fixed.nextUniqueId = nextId;
    fixed.firstFrame = chainLength == 0 ? 0 : Offset(chainFrame(0));
    fixed.lastFrame = chainLength == 0 ? 0 : Offset(chainFrame(chainLength - 1));
    fixed.firstFreeFrame = freeList.empty() ? 0 : freeOffset(freeList.front());
    fixed.lastFreeFrame = freeList.empty() ? 0 : freeOffset(freeList.back());
    fixed.endOfFile = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>(base_.endOfFile, maxFrameEnd_), dataSize_));
    // Each frame of the chains points at its neighbours, and the last one
    // ends its chain. The frame headers to write are all read first, so
    // that each is written as the check found it but for its links.
    std::vector<FrameWrite> writes;
    for (size_t i = 0; i < chainLength; ++i) {
      const uint32_t k = chainFrame(i);
      const uint32_t prev = i == 0 ? 0 : Offset(chainFrame(i - 1));
      const uint32_t next = i + 1 < chainLength ? Offset(chainFrame(i + 1)) : 0;
      std::optional<Links> was;
      if (k < count) was = WalkedLinks(chain_, k, count, [&](size_t j) { return offsets_[j]; });
      if (uint16_t wrc = NoteLinks(Offset(k), was, prev, next, false, &writes)) return wrc;
    }
    for (size_t i = 0; i < freeList.size(); ++i) {
      const uint32_t f = freeList[i];
      const uint32_t prev = i == 0 ? 0 : freeOffset(freeList[i - 1]);
      const uint32_t next = i + 1 < freeList.size() ? freeOffset(freeList[i + 1]) : 0;
      const bool madeFree = f >= freeChain_.frames.size();
      std::optional<Links> was;
      if (!madeFree) {
        was = WalkedLinks(freeChain_, f, freeChain_.frames.size(),
                          [&](size_t j) { return freeChain_.frames[j].offset; });
      }
      if (uint16_t wrc = NoteLinks(freeOffset(f), was, prev, next, madeFree, &writes)) return wrc;
    }
    Release(chain);
    Release(freeList);

    // Only now, with every frame header it writes read, does the repair
    // change a file: a read that fails stops it before anything is written.
    // Written beside the index and put in its place whole.
    const std::string temp = index_.Name() + ".new";
    Platform& p = CurrentPlatform();
    p.DeleteFile(temp);
    FileHandle h = kNoHandle;
    if (uint16_t rc = p.CreateNewFile(temp, &h)) return rc;
    uint16_t rc = kDosOk;
    std::vector<uint8_t> bytes;
    // (one write at least, of nothing for an empty index)
    for (size_t first = 0; rc == kDosOk && (first == 0 || first < rebuilt.size());
         first += kEntriesPerRead) {
      const size_t n = std::min<size_t>(kEntriesPerRead, rebuilt.size() - first);
      bytes.resize(n * kSquishIndexEntrySize);
      for (size_t i = 0; i < n; ++i) {
        const Numbered& e = rebuilt[first + i];
        Encode(SquishIndexEntry{Offset(e.frame), e.id, NameHash(e.frame)},
               std::span<uint8_t, kSquishIndexEntrySize>(bytes.data() + i * kSquishIndexEntrySize,
                                                         kSquishIndexEntrySize));
      }
      uint32_t written = 0;
      rc = p.WriteAt(h, static_cast<uint32_t>(first * kSquishIndexEntrySize), bytes.data(),
                     static_cast<uint32_t>(bytes.size()), &written);
      if (rc == kDosOk && written < bytes.size()) rc = kDosShortWrite;
    }
    Release(bytes);
    const uint16_t closed = p.CloseFile(h);
    if (rc == kDosOk) rc = closed;
    if (rc == kDosOk) rc = p.ReplaceFile(temp, index_.Name());
    if (rc != kDosOk) {
      p.DeleteFile(temp);
      return rc;
    }
    changed_ = true;
    result_.repairs.push_back(
        "index rebuilt from the message frames in ascending message-id order (" +
        std::to_string(rebuilt.size()) + " entries)");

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

    for (const FrameWrite& w : writes) {
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      Encode(w.header, raw);
      if (uint16_t wrc = data_.Write(w.offset, raw.data(), raw.size())) return wrc;
      result_.repairs.push_back("frame at " + std::to_string(w.offset) + " linked to " +
                                std::to_string(w.header.prevFrame) + " and " +
                                std::to_string(w.header.nextFrame));
    }
    Release(writes);
    // A message header that holds another id than the one its message now
    // has is given that one, so that it reads as the message of its entry.
    for (const Numbered& e : rebuilt) {
      const uint32_t held = HeldId(e);
      if (held == 0 || held == e.id) continue;
      const uint32_t at = Offset(e.frame);
      std::array<uint8_t, 4> id{};
      PutU32(id.data(), e.id);
      if (uint16_t wrc = data_.Write(at + frameSize_ + kUniqueIdField, id.data(), 4)) return wrc;
      result_.repairs.push_back("message header at " + std::to_string(at) + " given its id " +
                                std::to_string(e.id) + " for " + std::to_string(held));
    }
    std::vector<uint8_t> raw = raw_;
    Encode(fixed, std::span<uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
    if (raw != raw_) {
      if (uint16_t wrc = data_.Write(0, raw.data(), static_cast<uint32_t>(raw.size()))) return wrc;
    }
    return kDosOk;
  }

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
    std::vector<SquishMessageAt> chain, indexed;
    for (size_t k = 0; k < chain_.frames.size(); ++k) {
      if (chain_.bad[k] || named_[k]) continue;
      const uint32_t at = chain_.frames[k].offset;
      SquishFrameHeader h;
      if (uint16_t rc = ReadFrameHeader(at, &h)) return rc;
      chain.push_back({at, h.messageLength, h.controlLength});
    }
    if (chain.empty()) return kDosOk;
    // The frames the index names that the chain does not reach, each once,
    // with the id of the first entry naming it.
    std::vector<std::pair<SquishMessageAt, uint32_t>> indexedIds;
    const size_t readers = std::min<size_t>(base_.messageCount, indexEntries_.size());
    for (size_t i = 0; i < readers; ++i) {
      if (!readable_[i] || MessageFrameAt(indexEntries_[i].frameOffset) != kNone) continue;
      Entry e;
      e.entry = indexEntries_[i];
      if (ReadEntry(e) != nullptr) return kDosGeneralFailure;  // it read a moment ago
      const SquishMessageAt frame{e.entry.frameOffset, e.frame.header.messageLength,
                                  e.frame.header.controlLength};
      indexedIds.emplace_back(frame, e.entry.uniqueId);
    }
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
    for (const Span& f : freeChain_.frames) {
      SquishFrameHeader h;
      if (uint16_t rc = ReadFrameHeader(f.offset, &h)) return rc;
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

  // Frame k of a repair: the message chain's, then those taken back.
  uint32_t Offset(uint32_t k) const {
    return k < chainFrames_ ? offsets_[k] : taken_[k - chainFrames_].offset;
  }
  uint32_t NameHash(uint32_t k) const {
    return k < chainFrames_ ? nameHashes_[k] : taken_[k - chainFrames_].nameHash;
  }
  // What the message header of frame `e.frame`, now numbered `e.id`, holds.
  uint32_t HeldId(const Numbered& e) const {
    if (e.frame >= chainFrames_) return taken_[e.frame - chainFrames_].headerId;
    auto byFrame = [](const auto& a, uint32_t k) { return a.first < k; };
    if (!fromHeader_[e.frame]) {
      const auto it = std::lower_bound(highHeld_.begin(), highHeld_.end(), e.frame, byFrame);
      return it != highHeld_.end() && it->first == e.frame ? it->second : 0;
    }
    const auto it =
        std::lower_bound(renumbered_.begin(), renumbered_.end(), e.frame,
                         [](const Numbered& a, uint32_t k) { return a.frame < k; });
    return it != renumbered_.end() && it->frame == e.frame ? it->id : e.id;
  }
  // Calls `f` for each frame a repair keeps, in chain order, then those
  // taken back.
  template <typename F>
  void ForEachKept(F&& f) const {
    for (uint32_t k = 0; k < chainFrames_; ++k) {
      if (!freed_[k]) f(k);
    }
    for (size_t j = 0; j < taken_.size(); ++j) f(static_cast<uint32_t>(chainFrames_ + j));
  }
  // Reads the message headers of the message-chain frames a repair keeps:
  // an id there that is a message number is the frame's (ids_); another
  // one that is not 0 is noted (highHeld_).
  uint16_t ReadMessageIds() {
    nameHashes_.assign(chainFrames_, 0);
    fromHeader_.assign(chainFrames_, false);
    for (uint32_t k = 0; k < chainFrames_; ++k) {
      if (freed_[k]) continue;
      Frame f;
      f.offset = offsets_[k];
      if (!ReadMessageHeader(f)) return kDosGeneralFailure;  // it read in the walk
      nameHashes_[k] = f.nameHash;
      if (Usable(f.headerId)) {
        ids_[k] = f.headerId;
        fromHeader_[k] = true;
      } else if (f.headerId != 0) {
        highHeld_.emplace_back(k, f.headerId);
      }
    }
    return kDosOk;
  }
  // The links of frame k of a walked chain as the walk met them.
  template <typename OffsetOf>
  static Links WalkedLinks(const Chain& chain, size_t k, size_t length, OffsetOf offsetOf) {
    Links l;
    l.prev = k == 0 ? 0 : offsetOf(k - 1);
    l.next = k + 1 < length ? offsetOf(k + 1) : chain.lastNext;
    l.prevKnown = chain.pointsBack[k];
    return l;
  }
  // Notes the header of the frame at `at` for writing when its links are
  // not `prev` and `next` (`was`, where known, saves reading it to tell),
  // or when it is made free.
  uint16_t NoteLinks(uint32_t at, const std::optional<Links>& was, uint32_t prev, uint32_t next,
                     bool madeFree, std::vector<FrameWrite>* writes) {
    bool differs = madeFree;
    if (!differs && was && was->next != next) {
      differs = true;
    } else if (!differs && was && was->prevKnown) {
      if (was->prev == prev) return kDosOk;
      differs = true;
    }
    FrameWrite w{at, {}};
    if (uint16_t rc = ReadFrameHeader(at, &w.header)) return rc;
    if (!differs && w.header.prevFrame == prev && w.header.nextFrame == next) return kDosOk;
    w.header.prevFrame = prev;
    w.header.nextFrame = next;
    if (madeFree) w.header.frameType = kSquishFrameFree;
    writes->push_back(w);
    return kDosOk;
  }
  template <typename T>
  static void Release(T& held) {
    T().swap(held);
  }

  uint64_t End(const Frame& f) const {
    return uint64_t{f.offset} + frameSize_ + f.header.frameLength;
  }
  uint64_t End(const Span& s) const { return uint64_t{s.offset} + frameSize_ + s.length; }
  // Frame k of both chains: the message chain's, then the free chain's.
  const Span& FrameSpan(uint32_t k) const {
    const size_t messages = chain_.frames.size();
    return k < messages ? chain_.frames[k] : freeChain_.frames[k - messages];
  }
  // The place in the message chain of its frame at this offset; kNone when
  // the chain holds none there.
  size_t MessageFrameAt(uint32_t offset) const {
    auto at = std::lower_bound(byOffset_.begin(), byOffset_.end(), offset,
                               [&](uint32_t k, uint32_t v) { return FrameSpan(k).offset < v; });
    for (; at != byOffset_.end() && FrameSpan(*at).offset == offset; ++at) {
      if (*at < chain_.frames.size()) return *at;
    }
    return kNone;
  }
  // The first frame of either chain at or past `offset`, by place in
  // byOffset_.
  size_t FirstFrameFrom(uint64_t offset) const {
    return static_cast<size_t>(
        std::lower_bound(byOffset_.begin(), byOffset_.end(), offset,
                         [&](uint32_t k, uint64_t v) { return FrameSpan(k).offset < v; }) -
        byOffset_.begin());
  }
  bool ChainFrameAt(uint32_t offset) const {
    const size_t at = FirstFrameFrom(offset);
    return at < byOffset_.size() && FrameSpan(byOffset_[at]).offset == offset;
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
    if (progress_ && (done % kProgressEvery == 0 || done == total))
      progress_(done, total);
  }

  // A read of the data file. One that fails (not one the file ends
  // before) is kept: what the check then finds may be the failure's, not
  // the area's, so no repair is made on it.
  uint16_t ReadData(uint32_t at, void* buf, uint32_t count) {
    const uint16_t rc = data_.ReadExact(at, buf, count);
    if (rc != kDosOk && rc != kDosReadPastEnd && readError_ == kDosOk) readError_ = rc;
    return rc;
  }

  uint16_t ReadFrameHeader(uint32_t at, SquishFrameHeader* h) {
    std::array<uint8_t, kSquishFrameHeaderSize> raw{};
    if (uint16_t rc = ReadData(at, raw.data(), raw.size())) return rc;
    *h = DecodeSquishFrameHeader(raw);
    return kDosOk;
  }

  // Reads the message header of a message frame: the id it holds and the
  // addressee's hash. False when it cannot be read.
  bool ReadMessageHeader(Frame& f) {
    std::array<uint8_t, kSquishMessageHeaderSize> mh{};
    if (ReadData(f.offset + frameSize_, mh.data(), mh.size()) != kDosOk) return false;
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
    if (ReadData(at, raw.data(), raw.size()) != kDosOk) return "frame header read";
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
          ReadData(at, raw.data(), raw.size()) != kDosOk)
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

  // Walks one chain; the frames that hold together, in chain order.
  Chain Walk(const char* what, uint32_t first, uint32_t last, uint16_t type) {
    Chain chain;
    std::vector<Span>& spans = chain.frames;
    // Frames passed, a bit for each kLoopMarkShift bytes of the data file.
    std::vector<bool> passed((dataSize_ >> kLoopMarkShift) + 1, false);
    constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max() - 1;
    uint64_t loopStep = kUnknown;
    uint32_t prev = 0;
    const uint64_t expected = base_.messageCount;
    uint32_t at = first;
    // No chain holds more frames than the data file has room for: a walk
    // that passes that many goes round a loop it could not measure (a read
    // of it failed).
    const uint64_t most = dataSize_ / frameSize_ + 1;
    while (at != 0) {
      auto where = [&] { return std::string(what) + " frame at " + std::to_string(at); };
      // After a failed read the check is not complete: the walk ends.
      if (readError_ != kDosOk) break;
      if (spans.size() > most) {
        Problem(where() + " closes a loop");
        break;
      }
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
          ReadData(at, raw.data(), raw.size()) != kDosOk) {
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
      bool bad = false;
      if (type == kSquishFrameMessage) {
        if (const char* why = SquishMessageFrameFault(at, h, frameSize_, dataSize_)) {
          Problem([&] { return where() + ": " + why; });
          bad = true;
        } else if (!ReadMessageHeader(f)) {
          Problem(where() + ": message header read");
          bad = true;
        }
      }
      spans.push_back(Span{at, h.frameLength});
      chain.pointsBack.push_back(h.prevFrame == prev);
      if (type == kSquishFrameMessage) chain.bad.push_back(bad);
      if (type == kSquishFrameMessage && spans.size() <= expected) Progress(spans.size(), expected);
      prev = at;
      at = h.nextFrame;
    }
    const uint32_t reached = spans.empty() ? 0 : spans.back().offset;
    if (reached != last || (spans.empty() && first != 0))
      Problem(std::string(what) + " chain ends at " + std::to_string(reached) +
              ", the base header says " + std::to_string(last));
    chain.lastNext = at;
    return chain;
  }

  // Message frames that the index names but the chain does not reach are
  // taken back, so that a repair loses no message; a frame that overlaps a
  // frame of either chain or one already taken is not.
  uint16_t TakeBackIndexedFrames() {
    for (size_t i = 0; i < indexEntries_.size(); ++i) {
      const uint32_t at = indexEntries_[i].frameOffset;
      if (!readable_[i] || ChainFrameAt(at) || takenSpans_.count(at) != 0) continue;
      Entry e;
      e.entry = indexEntries_[i];
      if (ReadEntry(e) != nullptr) return kDosGeneralFailure;  // it read a moment ago
      const uint64_t end = End(e.frame);  // within the data file, as the entry reads
      // The chains' frames that start before its end, back to the first
      // that could reach it.
      bool overlaps = false;
      for (size_t j = FirstFrameFrom(end); j > 0 && !overlaps; --j) {
        const Span& s = FrameSpan(byOffset_[j - 1]);
        if (uint64_t{s.offset} + maxSpan_ <= at) break;
        overlaps = End(s) > at;
      }
      if (overlaps) continue;
      const auto taken = takenSpans_.lower_bound(static_cast<uint32_t>(end));
      if (taken != takenSpans_.begin() && taken_[std::prev(taken)->second].end > at) continue;
      takenSpans_.emplace(at, static_cast<uint32_t>(taken_.size()));
      taken_.push_back(Taken{at, end, e.frame.headerId, e.frame.nameHash, 0});
      maxFrameEnd_ = std::max(maxFrameEnd_, end);
      result_.repairs.push_back("message frame at " + std::to_string(at) +
                                " taken back into the message chain");
    }
    return kDosOk;
  }

  bool Fail(uint16_t rc) {
    result_.status = rc;
    return false;
  }
  // One line per problem as far as kProblemLines, then only counted: an
  // index of thousands of wrong entries is told by its first ones.
  template <typename Text>
  void Problem(Text&& what) {
    if (++problemCount_ > kProblemLines) return;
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
  Chain chain_, freeChain_;
  // Message-chain frames that an index entry names, by place in the chain.
  std::vector<bool> named_;
  // The frames of both chains (see FrameSpan) in the order of their
  // offsets.
  std::vector<uint32_t> byOffset_;
  // What a repair works out: the message-chain frames it makes free, by
  // place in the chain, and how many; the frames it takes back, with their
  // spans in the data file by offset; what the message headers of the
  // message-chain frames hold (ReadMessageIds).
  std::vector<bool> freed_;
  size_t freedCount_ = 0;
  std::vector<Taken> taken_;
  std::map<uint32_t, uint32_t> takenSpans_;  // offset: place in taken_
  // By place in the message chain: where its frames lie once their spans
  // are no longer needed; the ids they get (from the index, then from
  // their message headers) and whether from the header; the addressees'
  // name hashes.
  std::vector<uint32_t> offsets_, ids_, nameHashes_;
  std::vector<bool> fromHeader_;
  // Message-chain frames whose message header holds an id that is no
  // message number (but 0), with it; frames whose header held the id
  // another frame keeps, with that id; both by place in the chain.
  std::vector<std::pair<uint32_t, uint32_t>> highHeld_;
  std::vector<Numbered> renumbered_;
  uint32_t chainFrames_ = 0;  // message-chain frames
  // The longest frame of both chains, header and all.
  uint64_t maxSpan_ = 0;
  // The message chain walked without a problem.
  bool chainSound_ = false;
  // Chain frames that are second copies of indexed messages left by a pack
  // stopped before its end, with their message's id; whether they could be
  // told (a read failed).
  std::vector<std::pair<uint32_t, uint32_t>> packCopies_;  // ascending offsets
  // Chain frames, with such a pack, whose message was deleted since.
  std::vector<uint32_t> deletedCopies_;
  uint16_t packCopiesStatus_ = kDosOk;
  // Found by CheckAll: message-chain frames that no index entry names, and
  // readable index entries whose frame is not in the message chain.
  size_t unnamedChainFrames_ = 0;
  uint16_t readError_ = kDosOk;  // ReadData
  bool changed_ = false;         // the repair has put its index in place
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
    if (uint16_t failed = checker.ReadError()) {
      // Frames the check could not read are not damage it may mend.
      result.status = failed;
      result.problems.push_back("a read of the data file failed: the check is not complete" +
                                std::string(repair ? " and nothing was repaired" : ""));
    } else if (repair && !result.problems.empty()) {
      if (uint16_t rc = checker.Repair()) result.status = rc;
    }
  }
  if (repair) data.Unlock();
  return result;
}

}  // namespace vantrel
