// How a Squish pack keeps the area whole at every moment.
//
// The index and the message chain of the base header both name frames by
// their offset in the data file. The frames cannot move in one step, so
// every step changes one file, and the frames every file names are there:
//
//   1. copies of the message frames, linked among themselves and cut to
//      their messages, are appended to the data file (nothing points at
//      them yet), and the end of the area in the base header is moved
//      behind them, so that a message stored while the pack is stopped
//      after the next step goes behind the copies, not over them;
//   2. new files are built beside the old ones: an index naming those
//      copies, a data file holding the base header (chain on the copies, no
//      free frames), the frames of the packed area at its start and the
//      copies again at their offsets (the gap between is a hole), and the
//      final index naming the frames at the start;
//   3. they are put in place one at a time: the first index, the data file
//      (locked before it is in place), the final index;
//   4. the base header is stored with the chain on the frames at the start,
//      and the data file cut after them.
//
// Between the two index steps and their base header the index and the
// chain name two copies of the same frames, both whole: every message
// reads as before, by the index and along the chain alike. A pack stopped
// anywhere (a failed write, a full disk, a kill) leaves an area in which
// every message reads as before under its number and unique id; what is not
// yet given back is space behind the end of the area or frames nothing
// names, which a later pack gives back.
//
// The area lock (byte 0 of the data file) is held from the first read to
// the end, on the old data file and on the new one before it is put in
// place. A program that opened the old files before the pack and reads
// without the lock goes on reading the old files, whole, until it opens the
// area again. The old data file's base header is made unreadable (its length
// field set to 1) just before its lock is released: a program that took the
// lock on the old file while the pack ran finds no Squish area when it reads
// the base header again, instead of storing a message into a file that is
// no longer the area's.
#include "squish/squish_pack.h"

#include <algorithm>
#include <array>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/pack_files.h"
#include "squish/squish_records.h"
#include "squish/squish_status.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/file_build.h"

namespace vantrel {

namespace {

constexpr uint32_t kIndexChunk = 8192;  // entries read or written at a time

// A message, with its index entry: where its frame is now and what the new
// frame holds. Where the new frame goes follows from the order (each pass
// sums the lengths), so that a million messages take 20 MB.
struct Kept {
  uint32_t offset = 0;   // its frame now
  uint32_t length = 0;   // message length: what the new frame holds
  uint32_t control = 0;  // control length
  uint32_t uniqueId = 0;
  uint32_t nameHash = 0;
};

class SquishPacker {
 public:
  SquishPacker(const std::string& base, bool dryRun, const ProgressSink& progress)
      : base_(base), dryRun_(dryRun), steps_(progress) {}
  ~SquishPacker();
  PackResult Run();
  // The data file held was replaced by another pack before the lock was had.
  bool Replaced() const { return replaced_; }

 private:
  uint16_t Survey();
  uint16_t WriteFrames(FileHandle to, uint32_t first, FileHandle from, uint32_t from0, bool mid);
  uint16_t BuildIndex(PackFile& f, uint32_t first);
  std::vector<uint8_t> BaseHeader(uint32_t first, uint32_t endOfFile) const;
  uint16_t Fail(uint16_t code, std::string what = "");

  std::string base_;
  bool dryRun_;
  PackSteps steps_;
  PackResult result_;
  PackFile sqd_, sqi_;
  PackFile newIndex_, newData_, finalIndex_;
  bool locked_ = false, newLocked_ = false, dataReplaced_ = false, appended_ = false;
  bool endMoved_ = false;  // the old base header's end of the area is behind the copies
  bool replaced_ = false;
  uint32_t dataSize_ = 0, indexSize_ = 0;
  uint32_t headerLength_ = kSquishBaseHeaderSize, frameHeaderSize_ = kSquishFrameHeaderSize;
  std::vector<uint8_t> baseRaw_;
  SquishBaseHeader baseHeader_;
  std::vector<Kept> kept_;
  uint32_t keptBytes_ = 0;
  std::vector<uint8_t> scratch_;
};

SquishPacker::~SquishPacker() {
  if (newLocked_) UnlockRange(newData_.var, 0, 1);
  if (locked_) UnlockRange(sqd_.var, 0, 1);
  for (PackFile* f : {&newIndex_, &newData_, &finalIndex_}) f->Discard();
}

uint16_t SquishPacker::Fail(uint16_t code, std::string what) {
  if (appended_) {
    // The base header as it was first, so that its end of the area never
    // lies behind the end of the file.
    if (endMoved_ && WriteExactAt(sqd_.h(), 0, baseRaw_.data(),
                                  static_cast<uint32_t>(baseRaw_.size())) == kDosOk) {
      endMoved_ = false;
    }
    if (!endMoved_) CurrentPlatform().Truncate(sqd_.h(), dataSize_);
    appended_ = false;
  }
  result_.what = std::move(what);
  return code;
}

uint16_t SquishPacker::Survey() {
  Platform& p = CurrentPlatform();
  if (uint16_t rc = p.FileSize(sqd_.h(), &dataSize_)) return rc;
  if (uint16_t rc = p.FileSize(sqi_.h(), &indexSize_)) return rc;
  if (dataSize_ < kSquishBaseHeaderSize) return kSquishBadHeader;
  std::array<uint8_t, kSquishBaseHeaderMax> raw{};
  const uint32_t head = std::min(dataSize_, kSquishBaseHeaderMax);
  if (uint16_t rc = ReadExactAt(sqd_.h(), 0, raw.data(), head)) return rc;
  headerLength_ = GetU16(raw.data());
  if (headerLength_ < kSquishBaseHeaderSize || headerLength_ > head) {
    // Made unreadable by another pack that replaced this file while this one
    // waited for the lock: the area is to be opened again.
    replaced_ = locked_ && headerLength_ == 1;
    return kSquishBadHeader;
  }
  baseRaw_.assign(raw.begin(), raw.begin() + headerLength_);
  baseHeader_ = DecodeSquishBaseHeader(
      std::span<const uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
  if (baseHeader_.frameHeaderSize != 0) frameHeaderSize_ = baseHeader_.frameHeaderSize;
  if (frameHeaderSize_ < kSquishFrameHeaderSize) return kSquishBadHeader;
  const uint32_t count = baseHeader_.messageCount;
  if (indexSize_ / kSquishIndexEntrySize != count || indexSize_ % kSquishIndexEntrySize != 0) {
    return Fail(kSquishDamaged, "the index holds " + std::to_string(indexSize_ / 12) +
                                    " entries, the base header counts " + std::to_string(count));
  }
  std::vector<uint8_t> rawIndex(kIndexChunk * kSquishIndexEntrySize);
  kept_.resize(count);
  steps_.Begin(count);
  std::vector<uint8_t> frame(frameHeaderSize_);
  for (uint32_t i = 0; i < count; ++i) {
    steps_.Step();
    if (i % kIndexChunk == 0) {
      const uint32_t chunk = std::min(kIndexChunk, count - i) * kSquishIndexEntrySize;
      if (uint16_t rc = ReadExactAt(sqi_.h(), i * kSquishIndexEntrySize, rawIndex.data(), chunk)) {
        return rc;
      }
    }
    const SquishIndexEntry entry =
        DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize>(
            rawIndex.data() + (i % kIndexChunk) * kSquishIndexEntrySize, kSquishIndexEntrySize));
    const std::string what = "message " + std::to_string(i + 1) + ": ";
    const uint32_t at = entry.frameOffset;
    if (at < headerLength_ || uint64_t{at} + frameHeaderSize_ > dataSize_) {
      return Fail(kSquishDamaged, what + "the index points past the data file");
    }
    if (uint16_t rc = ReadExactAt(sqd_.h(), at, frame.data(), frameHeaderSize_)) {
      return Fail(rc, what + "frame header unreadable");
    }
    const SquishFrameHeader fh = DecodeSquishFrameHeader(
        std::span<const uint8_t, kSquishFrameHeaderSize>(frame.data(), kSquishFrameHeaderSize));
    if (fh.frameId != kSquishFrameId || fh.frameType != kSquishFrameMessage) {
      return Fail(kSquishDamaged, what + "the index names no message frame");
    }
    if (fh.messageLength > fh.frameLength || fh.messageLength < kSquishMessageHeaderSize ||
        uint64_t{at} + frameHeaderSize_ + fh.messageLength > dataSize_) {
      return Fail(kSquishDamaged, what + "message past the end of its frame");
    }
    Kept& k = kept_[i];
    k.offset = at;
    k.length = fh.messageLength;
    k.control = fh.controlLength;
    k.uniqueId = entry.uniqueId;
    k.nameHash = entry.nameHash;
    if (uint64_t{dataSize_} + keptBytes_ + frameHeaderSize_ + k.length > 0xFFFFFFFFu) {
      return Fail(kSquishDamaged, "no room to build the packed file within 4 GiB");
    }
    keptBytes_ += frameHeaderSize_ + k.length;
  }
  // The free frames: deleted messages whose space the pack gives back.
  uint64_t free = 0;
  const uint64_t most = dataSize_ / frameHeaderSize_;
  for (uint32_t at = baseHeader_.firstFreeFrame; at != 0 && free < most; ++free) {
    if (uint64_t{at} + frameHeaderSize_ > dataSize_ ||
        ReadExactAt(sqd_.h(), at, frame.data(), frameHeaderSize_) != kDosOk) {
      break;
    }
    at = DecodeSquishFrameHeader(
             std::span<const uint8_t, kSquishFrameHeaderSize>(frame.data(), kSquishFrameHeaderSize))
             .nextFrame;
  }
  result_.deletedRemoved = free;
  result_.messages = count;
  result_.bytesBefore = uint64_t{dataSize_} + indexSize_;
  result_.bytesAfter = uint64_t{headerLength_} + keptBytes_ + indexSize_;
  return kDosOk;
}

// Writes the kept frames into `to` from offset `first` on, linked among
// themselves, taking each from `from`: the frames where they are now
// (`mid` false: from0 unused) or their copies at `from0` (`mid` true).
uint16_t SquishPacker::WriteFrames(FileHandle to, uint32_t first, FileHandle from, uint32_t from0,
                                   bool mid) {
  std::vector<uint8_t> head(frameHeaderSize_);
  uint32_t newFrame = 0, previous = 0;
  for (size_t i = 0; i < kept_.size(); ++i) {
    const Kept& k = kept_[i];
    const uint32_t source = mid ? from0 + newFrame : k.offset;
    if (uint16_t rc = ReadExactAt(from, source, head.data(), frameHeaderSize_)) return rc;
    const uint32_t at = first + newFrame;
    newFrame += frameHeaderSize_ + k.length;
    SquishFrameHeader fh;
    fh.nextFrame = i + 1 < kept_.size() ? first + newFrame : 0;
    fh.prevFrame = i > 0 ? previous : 0;
    previous = at;
    fh.frameLength = k.length;
    fh.messageLength = k.length;
    fh.controlLength = k.control;
    fh.frameType = kSquishFrameMessage;
    Encode(fh, std::span<uint8_t, kSquishFrameHeaderSize>(head.data(), kSquishFrameHeaderSize));
    if (uint16_t rc = WriteExactAt(to, at, head.data(), frameHeaderSize_)) return rc;
    if (uint16_t rc = CopyBytes(from, source + frameHeaderSize_, to, at + frameHeaderSize_,
                                k.length, scratch_)) {
      return rc;
    }
    steps_.Step();
  }
  return kDosOk;
}

uint16_t SquishPacker::BuildIndex(PackFile& f, uint32_t first) {
  std::vector<uint8_t> raw(kIndexChunk * kSquishIndexEntrySize);
  uint32_t at = first;
  for (size_t i = 0; i < kept_.size(); ++i) {
    const SquishIndexEntry e{at, kept_[i].uniqueId, kept_[i].nameHash};
    at += frameHeaderSize_ + kept_[i].length;
    Encode(e, std::span<uint8_t, kSquishIndexEntrySize>(
                  raw.data() + (i % kIndexChunk) * kSquishIndexEntrySize, kSquishIndexEntrySize));
    if ((i + 1) % kIndexChunk == 0 || i + 1 == kept_.size()) {
      const size_t start = i / kIndexChunk * kIndexChunk;
      const uint32_t bytes = static_cast<uint32_t>((i - start + 1) * kSquishIndexEntrySize);
      if (uint16_t rc = WriteExactAt(f.h(), static_cast<uint32_t>(start * kSquishIndexEntrySize),
                                     raw.data(), bytes)) {
        return rc;
      }
    }
  }
  return kDosOk;
}

// The base header as read, with the chain on the kept frames from `first`
// on, no free frames and the end of the area at `endOfFile`.
std::vector<uint8_t> SquishPacker::BaseHeader(uint32_t first, uint32_t endOfFile) const {
  SquishBaseHeader h = baseHeader_;
  h.firstFrame = kept_.empty() ? 0 : first;
  h.lastFrame = kept_.empty() ? 0 : first + keptBytes_ - frameHeaderSize_ - kept_.back().length;
  h.firstFreeFrame = 0;
  h.lastFreeFrame = 0;
  h.endOfFile = endOfFile;
  std::vector<uint8_t> raw = baseRaw_;
  Encode(h, std::span<uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
  return raw;
}

PackResult SquishPacker::Run() {
  Platform& p = CurrentPlatform();
  uint16_t rc = sqd_.Open(base_ + ".sqd", dryRun_);
  if (rc == kDosOk) {
    rc = sqi_.Open(base_ + ".sqi", dryRun_);
    if (rc == kDosFileNotFound) rc = kSquishNoIndex;
  }
  // A dry run reads without the lock, as any reader does.
  if (rc == kDosOk && !dryRun_) {
    rc = LockRangeRetry(sqd_.var, 0, 1);
    locked_ = rc == kDosOk;
  }
  if (rc == kDosOk) rc = Survey();
  if (rc != kDosOk || dryRun_ || result_.bytesAfter >= result_.bytesBefore) {
    result_.status = rc;
    return result_;
  }
  const uint32_t mid = dataSize_;
  const uint32_t first = headerLength_;
  // The copying counts as a second stage: each message twice.
  steps_.Begin(uint64_t{kept_.size()} * 2, 2);
  // Step 1.
  appended_ = true;
  rc = WriteFrames(sqd_.h(), mid, sqd_.h(), 0, false);
  if (rc == kDosOk) {
    SquishBaseHeader h = baseHeader_;
    h.endOfFile = mid + keptBytes_;
    std::vector<uint8_t> head = baseRaw_;
    Encode(h, std::span<uint8_t, kSquishBaseHeaderSize>(head.data(), kSquishBaseHeaderSize));
    endMoved_ = true;
    rc = WriteExactAt(sqd_.h(), 0, head.data(), static_cast<uint32_t>(head.size()));
  }
  // The index put in place next names these copies: they and the end of
  // the area behind them are on the disk before it is.
  if (rc == kDosOk) rc = p.FlushFile(sqd_.h());
  // Step 2.
  if (rc == kDosOk) rc = newIndex_.Create(base_ + ".sqi.pack");
  if (rc == kDosOk) rc = BuildIndex(newIndex_, mid);
  if (rc == kDosOk) rc = finalIndex_.Create(base_ + ".sqi.packed");
  if (rc == kDosOk) rc = BuildIndex(finalIndex_, first);
  if (rc == kDosOk) rc = newData_.Create(base_ + ".sqd.pack");
  if (rc == kDosOk) {
    const std::vector<uint8_t> head = BaseHeader(mid, mid + keptBytes_);
    rc = WriteExactAt(newData_.h(), 0, head.data(), static_cast<uint32_t>(head.size()));
  }
  if (rc == kDosOk) rc = WriteFrames(newData_.h(), first, sqd_.h(), mid, true);
  if (rc == kDosOk) rc = CopyBytes(sqd_.h(), mid, newData_.h(), mid, keptBytes_, scratch_);
  if (rc == kDosOk) {
    rc = LockRangeRetry(newData_.var, 0, 1);
    newLocked_ = rc == kDosOk;
  }
  if (rc == kDosOk) rc = CloseFile(newIndex_.var);
  if (rc == kDosOk) rc = CloseFile(finalIndex_.var);
  // Flushed now, so that putting it in place right after the first index
  // is quick: the time the index and the chain name different copies.
  if (rc == kDosOk) rc = p.FlushFile(newData_.h());
  if (rc == kDosOk) rc = p.ReplaceFile(newIndex_.name, sqi_.name);
  if (rc != kDosOk) {
    result_.status = Fail(rc);
    return result_;
  }
  // Step 3: from here every state reads the same messages.
  newIndex_.built = false;
  appended_ = false;
  rc = p.ReplaceFile(newData_.name, sqd_.name);
  if (rc == kDosOk) {
    newData_.built = false;
    dataReplaced_ = true;
    rc = p.ReplaceFile(finalIndex_.name, sqi_.name);
  }
  // Step 4.
  if (rc == kDosOk) {
    finalIndex_.built = false;
    const std::vector<uint8_t> head = BaseHeader(first, first + keptBytes_);
    rc = WriteExactAt(newData_.h(), 0, head.data(), static_cast<uint32_t>(head.size()));
  }
  // The header naming the frames at the start is on the disk before the
  // copies behind them are cut away.
  if (rc == kDosOk) rc = p.FlushFile(newData_.h());
  if (rc == kDosOk) rc = p.Truncate(newData_.h(), first + keptBytes_);
  if (dataReplaced_) {
    const std::array<uint8_t, 2> unreadable = {1, 0};
    WriteExactAt(sqd_.h(), 0, unreadable.data(), static_cast<uint32_t>(unreadable.size()));
  }
  result_.status = rc;
  return result_;
}

}  // namespace

PackResult PackSquishArea(const std::string& path, bool dryRun, const ProgressSink& progress) {
  return PackRetried<SquishPacker>(path, dryRun, progress, kSquishNoMemory);
}

uint16_t SquishStoredLimits(const std::string& path, StoredLimits* limits) {
  *limits = StoredLimits{};
  std::array<uint8_t, kSquishBaseHeaderSize> raw{};
  const uint16_t rc = ReadFileStart(path + ".sqd", raw.data(), kSquishBaseHeaderSize);
  if (rc != kDosOk) return rc;
  const SquishBaseHeader h = DecodeSquishBaseHeader(raw);
  limits->maxMessages = h.maxMessages;
  limits->keepDays = h.keepDays;
  limits->skipCount = h.skipCount;
  return kDosOk;
}

}  // namespace vantrel
