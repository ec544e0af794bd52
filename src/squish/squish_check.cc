#include "squish/squish_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "squish/squish_message_base.h"
#include "support/platform.h"

namespace vantrel {

namespace {

struct Frame {
  uint32_t offset = 0;
  SquishFrameHeader header;
  uint32_t nameHash = 0;  // message frames: what the index should hold
};

class Checker {
 public:
  Checker(SquishFile& data, SquishFile& index, AreaCheck& result)
      : data_(data), index_(index), result_(result) {}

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
    std::vector<uint8_t> bytes(indexSize_ / kSquishIndexEntrySize * kSquishIndexEntrySize);
    if (uint16_t rc = index_.ReadExact(0, bytes.data(), static_cast<uint32_t>(bytes.size())))
      return Fail(rc);
    for (size_t at = 0; at < bytes.size(); at += kSquishIndexEntrySize)
      entries_.push_back(DecodeSquishIndexEntry(
          std::span<const uint8_t, kSquishIndexEntrySize>(bytes.data() + at, kSquishIndexEntrySize)));
    return true;
  }

  // Walks one chain; the frames that hold together, in chain order.
  std::vector<Frame> Walk(const char* what, uint32_t first, uint32_t last, uint16_t type) {
    std::vector<Frame> frames;
    std::set<uint32_t> seen;
    uint32_t prev = 0;
    for (uint32_t at = first; at != 0;) {
      const std::string where = std::string(what) + " frame at " + std::to_string(at);
      if (!seen.insert(at).second) {
        Problem(where + " closes a loop");
        break;
      }
      Frame f;
      f.offset = at;
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      if (at < headerLength_ || uint64_t{at} + kSquishFrameHeaderSize > dataSize_ ||
          data_.ReadExact(at, raw.data(), raw.size()) != kDosOk) {
        Problem(where + " lies outside the data file");
        break;
      }
      f.header = DecodeSquishFrameHeader(raw);
      const SquishFrameHeader& h = f.header;
      const uint64_t end = uint64_t{at} + frameSize_ + h.frameLength;
      if (h.frameId != kSquishFrameId) {
        Problem(where + " has no frame id");
        break;
      }
      if (h.frameType != type) {
        Problem(where + " has frame type " + std::to_string(h.frameType));
        break;
      }
      if (end > dataSize_) {
        Problem(where + " reaches past the end of the area");
        break;
      }
      if (h.prevFrame != prev) Problem(where + " does not point back at its previous frame");
      if (type == kSquishFrameMessage) {
        if (h.messageLength < kSquishMessageHeaderSize || h.messageLength > h.frameLength ||
            h.controlLength > h.messageLength - std::min(h.messageLength, kSquishMessageHeaderSize))
          Problem(where + " has lengths that do not fit its frame");
        std::array<uint8_t, kSquishMessageHeaderSize> mh{};
        if (h.frameLength >= kSquishMessageHeaderSize &&
            data_.ReadExact(at + frameSize_, mh.data(), mh.size()) == kDosOk) {
          const SquishMessageHeader m = DecodeSquishMessageHeader(mh);
          f.nameHash = (m.attributes & kSquishReceived) != 0
                           ? 0
                           : SquishNameHash(AsciizToStr(m.to.data(), 35));
        }
      }
      frames.push_back(f);
      prev = at;
      at = h.nextFrame;
    }
    const uint32_t reached = frames.empty() ? 0 : frames.back().offset;
    if (reached != last || (frames.empty() && first != 0))
      Problem(std::string(what) + " chain ends at " + std::to_string(reached) +
              ", the base header says " + std::to_string(last));
    return frames;
  }

  void CheckAll() {
    messages_ = Walk("message", base_.firstFrame, base_.lastFrame, kSquishFrameMessage);
    free_ = Walk("free", base_.firstFreeFrame, base_.lastFreeFrame, kSquishFrameFree);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const auto* chain : {&messages_, &free_})
      for (const Frame& f : *chain)
        spans.emplace_back(f.offset, uint64_t{f.offset} + frameSize_ + f.header.frameLength);
    std::sort(spans.begin(), spans.end());
    uint64_t maxEnd = headerLength_;
    for (size_t i = 0; i < spans.size(); ++i) {
      if (i > 0 && spans[i].first < spans[i - 1].second)
        Problem("frames at " + std::to_string(spans[i - 1].first) + " and " +
                std::to_string(spans[i].first) + " overlap");
      maxEnd = std::max(maxEnd, spans[i].second);
    }
    maxFrameEnd_ = maxEnd;
    if (base_.endOfFile > dataSize_) Problem("end of file lies beyond the data file");
    if (maxFrameEnd_ > base_.endOfFile) Problem("end of file lies before the end of a frame");
    if (indexSize_ % kSquishIndexEntrySize != 0) Problem("the index file ends in a part entry");
    if (base_.messageCount != entries_.size())
      Problem("message count " + std::to_string(base_.messageCount) + " but the index holds " +
              std::to_string(entries_.size()) + " entries");
    if (messages_.size() != entries_.size())
      Problem("the message chain holds " + std::to_string(messages_.size()) +
              " frames but the index " + std::to_string(entries_.size()) + " entries");
    std::set<uint32_t> ids;
    uint32_t highestId = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const SquishIndexEntry& e = entries_[i];
      const std::string where = "index entry " + std::to_string(i + 1);
      if (i < messages_.size() && e.frameOffset != messages_[i].offset) {
        Problem(where + " points at " + std::to_string(e.frameOffset) + ", the message chain at " +
                std::to_string(messages_[i].offset));
      } else if (i < messages_.size() && e.nameHash != 0 &&
                 (e.nameHash & 0x7FFFFFFFu) != messages_[i].nameHash) {
        Problem(where + " has the name hash of another addressee");
      }
      if (!ids.insert(e.uniqueId).second) Problem(where + " repeats unique id " + std::to_string(e.uniqueId));
      highestId = std::max(highestId, e.uniqueId);
    }
    if (highestId >= base_.nextUniqueId) Problem("next unique id is not above every id in use");
    if (base_.highestMessage != base_.messageCount) Problem("highest message differs from the count");
  }

  // Message frames that the index names but a broken chain no longer
  // reaches are taken back at its end, so that a repair loses no message.
  void TakeBackIndexedFrames() {
    std::set<uint32_t> inChain;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const auto* chain : {&messages_, &free_}) {
      for (const Frame& f : *chain) {
        inChain.insert(f.offset);
        spans.emplace_back(f.offset, uint64_t{f.offset} + frameSize_ + f.header.frameLength);
      }
    }
    for (const SquishIndexEntry& e : entries_) {
      const uint32_t at = e.frameOffset;
      if (inChain.count(at) != 0 || at < headerLength_ ||
          uint64_t{at} + kSquishFrameHeaderSize > dataSize_)
        continue;
      std::array<uint8_t, kSquishFrameHeaderSize> raw{};
      if (data_.ReadExact(at, raw.data(), raw.size()) != kDosOk) continue;
      Frame f;
      f.offset = at;
      f.header = DecodeSquishFrameHeader(raw);
      const SquishFrameHeader& h = f.header;
      const uint64_t end = uint64_t{at} + frameSize_ + h.frameLength;
      if (h.frameId != kSquishFrameId || h.frameType != kSquishFrameMessage || end > dataSize_ ||
          h.messageLength < kSquishMessageHeaderSize || h.messageLength > h.frameLength)
        continue;
      const bool overlaps = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
        return at < span.second && end > span.first;
      });
      if (overlaps) continue;
      std::array<uint8_t, kSquishMessageHeaderSize> mh{};
      if (data_.ReadExact(at + frameSize_, mh.data(), mh.size()) != kDosOk) continue;
      const SquishMessageHeader m = DecodeSquishMessageHeader(mh);
      f.nameHash =
          (m.attributes & kSquishReceived) != 0 ? 0 : SquishNameHash(AsciizToStr(m.to.data(), 35));
      messages_.push_back(f);
      inChain.insert(at);
      spans.emplace_back(at, end);
      maxFrameEnd_ = std::max(maxFrameEnd_, end);
      result_.repairs.push_back("message frame at " + std::to_string(at) +
                                " taken back into the message chain");
    }
  }

  uint16_t Repair() {
    TakeBackIndexedFrames();
    // The index from the message chain, each frame keeping its id when the
    // index named it.
    std::map<uint32_t, uint32_t> idOf;
    std::set<uint32_t> used;
    for (const auto& e : entries_)
      if (used.insert(e.uniqueId).second) idOf.emplace(e.frameOffset, e.uniqueId);
    uint32_t nextId = base_.nextUniqueId;
    for (const auto& e : entries_) nextId = std::max(nextId, e.uniqueId + 1);
    std::vector<uint8_t> bytes(messages_.size() * kSquishIndexEntrySize);
    for (size_t i = 0; i < messages_.size(); ++i) {
      SquishIndexEntry e;
      e.frameOffset = messages_[i].offset;
      auto it = idOf.find(e.frameOffset);
      e.uniqueId = it != idOf.end() ? it->second : nextId++;
      e.nameHash = messages_[i].nameHash;
      Encode(e, std::span<uint8_t, kSquishIndexEntrySize>(bytes.data() + i * kSquishIndexEntrySize,
                                                          kSquishIndexEntrySize));
    }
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
    result_.repairs.push_back("index rewritten from the message chain (" +
                              std::to_string(messages_.size()) + " entries)");
    SquishBaseHeader fixed = base_;
    fixed.messageCount = static_cast<uint32_t>(messages_.size());
    fixed.highestMessage = fixed.messageCount;
    fixed.nextUniqueId = nextId;
    fixed.firstFrame = messages_.empty() ? 0 : messages_.front().offset;
    fixed.lastFrame = messages_.empty() ? 0 : messages_.back().offset;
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
    note("last frame", base_.lastFrame, fixed.lastFrame);
    note("last free frame", base_.lastFreeFrame, fixed.lastFreeFrame);
    note("end of file", base_.endOfFile, fixed.endOfFile);
    // Each frame of the chains points at its neighbours, and the last one
    // ends its chain.
    for (auto* chain : {&messages_, &free_}) {
      for (size_t i = 0; i < chain->size(); ++i) {
        Frame& f = (*chain)[i];
        const uint32_t prev = i == 0 ? 0 : (*chain)[i - 1].offset;
        const uint32_t next = i + 1 < chain->size() ? (*chain)[i + 1].offset : 0;
        if (f.header.prevFrame == prev && f.header.nextFrame == next) continue;
        f.header.prevFrame = prev;
        f.header.nextFrame = next;
        std::array<uint8_t, kSquishFrameHeaderSize> raw{};
        Encode(f.header, raw);
        if (uint16_t wrc = data_.Write(f.offset, raw.data(), raw.size())) return wrc;
        result_.repairs.push_back("frame at " + std::to_string(f.offset) + " linked to " +
                                  std::to_string(prev) + " and " + std::to_string(next));
      }
    }
    std::vector<uint8_t> raw = raw_;
    Encode(fixed, std::span<uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
    if (raw != raw_) {
      if (uint16_t wrc = data_.Write(0, raw.data(), static_cast<uint32_t>(raw.size()))) return wrc;
    }
    return kDosOk;
  }

 private:
  bool Fail(uint16_t rc) {
    result_.status = rc;
    return false;
  }
  void Problem(const std::string& what) { result_.problems.push_back(what); }

  SquishFile& data_;
  SquishFile& index_;
  AreaCheck& result_;
  uint32_t dataSize_ = 0, indexSize_ = 0, headerLength_ = 0, frameSize_ = 0;
  uint64_t maxFrameEnd_ = 0;
  std::vector<uint8_t> raw_;
  SquishBaseHeader base_;
  std::vector<SquishIndexEntry> entries_;
  std::vector<Frame> messages_, free_;
};

}  // namespace

AreaCheck CheckSquishArea(const std::string& areaPath, bool repair) {
  AreaCheck result;
  SquishMessageBase naming;
  naming.SetAreaPath(areaPath);
  const std::string base = naming.BasePath();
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
  Checker checker(data, index, result);
  if (checker.Load()) {
    checker.CheckAll();
    if (repair && !result.problems.empty()) {
      if (uint16_t rc = checker.Repair()) result.status = rc;
    }
  }
  if (repair) data.Unlock();
  return result;
}

}  // namespace vantrel
