// How a JAM pack keeps the area whole at every moment.
//
// The index names headers by their offset in the header file and each
// header names its text by its offset in the text file, so the three files
// cannot change one by one with every message moving. Instead every step
// changes one file, and every file as it stands after any step holds what
// the other two point at:
//
//   1. the kept texts are appended to the text file, and copies of the kept
//      headers, naming those appended texts, to the header file (nothing
//      points at either yet);
//   2. new files are built beside the old ones: an index naming the
//      appended headers, a text file holding the kept texts at its start and
//      again at the offsets of step 1 (the gap between is a hole), a header
//      file holding the header info and the kept headers (naming the texts
//      at the start) at its start and the copies of step 1 at their offsets,
//      and the final index naming the headers at the start;
//   3. they are put in place one at a time: the first index, the text file,
//      the header file (locked before it is in place), the final index;
//   4. the header and text files are cut after their first parts, and the
//      header info stored with the modification counter raised.
//
// A pack stopped anywhere (a failed write, a full disk, a kill) leaves an
// area in which every message reads as before under its number; what is not
// yet given back is unreferenced space a later pack gives back. The
// index keeps one record per message number ever given (a deleted one reads
// 0xFFFFFFFF), so numbers and the base number stay, and the last-read file
// is not touched.
//
// The area lock (byte 0 of the header file) is held from the first read to
// the end, on the old header file and on the new one before it is put in
// place, so that a program that locks waits for the whole pack. A program
// that opened the old files before the pack and reads without the lock
// goes on reading the old files, whole and unchanged, until it opens the
// area again. The old header file's signature is cleared just before its
// lock is released: a program that took the lock on the old file while the
// pack ran finds it no JAM area when it reads the header info again, instead
// of storing a message into a file that is no longer the area's.
#include "jam/jam_pack.h"

#include <algorithm>
#include <array>
#include <vector>

#include "jam/jam_records.h"
#include "jam/jam_status.h"
#include "msgbase/message_base.h"
#include "msgbase/pack_files.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/file_build.h"

namespace vantrel {

namespace {

constexpr uint32_t kTextOffsetField = 60;

constexpr uint32_t kIndexChunk = 8192;  // records read or written at a time

// A message that stays: its index record and where its header and text are
// now. Where they go follows from the order (each pass sums the lengths),
// so that a million messages take 24 MB.
struct Kept {
  uint32_t record = 0;
  uint32_t toCrc = 0;
  uint32_t headerOffset = 0;
  uint32_t headerLength = 0;
  uint32_t textOffset = 0;
  uint32_t textLength = 0;
};

class JamPacker {
 public:
  JamPacker(const std::string& base, bool dryRun, const ProgressSink& progress)
      : base_(base), dryRun_(dryRun), steps_(progress) {}
  ~JamPacker();
  PackResult Run();
  // The header file held was replaced by another pack before the lock was had.
  bool Replaced() const { return replaced_; }

 private:
  uint16_t Survey();
  uint16_t AppendCopies();
  uint16_t BuildIndex(PackFile& f, bool final);
  uint16_t BuildText();
  uint16_t BuildHeaders();
  uint16_t Header(const Kept& k, uint32_t textOffset, std::vector<uint8_t>& raw);
  uint16_t Fail(uint16_t code, std::string what = "");

  std::string base_;
  bool dryRun_;
  PackSteps steps_;
  PackResult result_;
  PackFile jhr_, jdt_, jdx_;
  PackFile newIndex_, newText_, newHeaders_, finalIndex_;
  bool locked_ = false, newLocked_ = false;
  uint32_t headerSize_ = 0, textSize_ = 0, indexSize_ = 0;
  std::array<uint8_t, kJamHeaderInfoSize> info_{};
  std::vector<Kept> kept_;
  uint32_t keptHeaders_ = 0, keptTexts_ = 0;
  bool appended_ = false;
  bool headersReplaced_ = false;
  bool replaced_ = false;
  std::vector<uint8_t> scratch_;
};

JamPacker::~JamPacker() {
  if (newLocked_) UnlockRange(newHeaders_.var, 0, 1);
  if (locked_) UnlockRange(jhr_.var, 0, 1);
  for (PackFile* f : {&newIndex_, &newText_, &newHeaders_, &finalIndex_}) f->Discard();
}

uint16_t JamPacker::Fail(uint16_t code, std::string what) {
  if (appended_) {
    // The copies appended in place are taken back; where that fails too
    // they stay as space nothing points at.
    CurrentPlatform().Truncate(jdt_.h(), textSize_);
    CurrentPlatform().Truncate(jhr_.h(), headerSize_);
    appended_ = false;
  }
  result_.what = std::move(what);
  return code;
}

// Reads the header info and the index, and every header the index names.
uint16_t JamPacker::Survey() {
  Platform& p = CurrentPlatform();
  for (auto [file, size] : {std::pair{&jhr_, &headerSize_}, std::pair{&jdt_, &textSize_},
                            std::pair{&jdx_, &indexSize_}}) {
    if (uint16_t rc = p.FileSize(file->h(), size)) return rc;
  }
  if (headerSize_ < kJamHeaderInfoSize) return kJamNotAnArea;
  if (uint16_t rc = ReadExactAt(jhr_.h(), 0, info_.data(), kJamHeaderInfoSize)) return rc;
  if (!std::equal(kJamSignature.begin(), kJamSignature.end(), info_.begin())) {
    // Cleared by another pack that replaced this file while this one waited
    // for the lock: the area is to be opened again.
    replaced_ =
        locked_ && std::all_of(info_.begin(), info_.begin() + 4, [](uint8_t b) { return b == 0; });
    return kJamNotAnArea;
  }
  const JamHeaderInfo info = DecodeJamHeaderInfo(info_);
  if (indexSize_ % kJamIndexRecordSize != 0) {
    return Fail(kMessageDamaged, "the index file is not a whole number of records");
  }
  std::vector<uint8_t> raw(kIndexChunk * kJamIndexRecordSize);
  const uint32_t records = indexSize_ / kJamIndexRecordSize;
  steps_.Begin(records);
  kept_.reserve(records);
  std::array<uint8_t, kJamHeaderFixedSize> fixed{};
  for (uint32_t i = 0; i < records; ++i) {
    if (i % kIndexChunk == 0) {
      const uint32_t chunk = std::min(kIndexChunk, records - i) * kJamIndexRecordSize;
      if (uint16_t rc = ReadExactAt(jdx_.h(), i * kJamIndexRecordSize, raw.data(), chunk)) {
        return rc;
      }
    }
    steps_.Step();
    const JamIndexRecord rec = DecodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize>(
        raw.data() + (i % kIndexChunk) * kJamIndexRecordSize, kJamIndexRecordSize));
    if (!rec.HoldsMessage()) continue;
    const std::string what = "message " + std::to_string(uint64_t{info.baseNumber} + i) + ": ";
    if (uint64_t{rec.headerOffset} + kJamHeaderFixedSize > headerSize_ ||
        rec.headerOffset < kJamHeaderInfoSize) {
      return Fail(kMessageDamaged, what + "the index points past the header file");
    }
    if (uint16_t rc = ReadExactAt(jhr_.h(), rec.headerOffset, fixed.data(), kJamHeaderFixedSize)) {
      return Fail(rc, what + "header unreadable");
    }
    const JamMessageHeader header = DecodeJamMessageHeader(fixed);
    if (header.signature != kJamSignature) return Fail(kMessageDamaged, what + "header signature");
    if ((header.attributes & kJamDeleted) != 0) {
      // Deleted in its header while the index still names it: it goes.
      ++result_.deletedRemoved;
      continue;
    }
    if (uint64_t{rec.headerOffset} + kJamHeaderFixedSize + header.subfieldLength > headerSize_) {
      return Fail(kMessageDamaged, what + "subfields past the end of the header file");
    }
    if (uint64_t{header.textOffset} + header.textLength > textSize_) {
      return Fail(kMessageDamaged, what + "text past the end of the text file");
    }
    Kept k;
    k.record = i;
    k.toCrc = rec.toCrc;
    k.headerOffset = rec.headerOffset;
    k.headerLength = kJamHeaderFixedSize + header.subfieldLength;
    k.textOffset = header.textOffset;
    k.textLength = header.textLength;
    if (uint64_t{headerSize_} + keptHeaders_ + k.headerLength > 0xFFFFFFFFu ||
        uint64_t{textSize_} + keptTexts_ + k.textLength > 0xFFFFFFFFu) {
      return Fail(kJamFileLimit, "no room to build the packed files within 4 GiB");
    }
    keptHeaders_ += k.headerLength;
    keptTexts_ += k.textLength;
    kept_.push_back(k);
  }
  // The headers of the file that no index record names as a message: those
  // deleted, and those of saves that never finished.
  uint64_t headers = 0;
  for (uint32_t at = kJamHeaderInfoSize; uint64_t{at} + kJamHeaderFixedSize <= headerSize_;) {
    if (ReadExactAt(jhr_.h(), at, fixed.data(), kJamHeaderFixedSize) != kDosOk) break;
    const JamMessageHeader header = DecodeJamMessageHeader(fixed);
    if (header.signature != kJamSignature) break;
    ++headers;
    const uint64_t next = uint64_t{at} + kJamHeaderFixedSize + header.subfieldLength;
    if (next > headerSize_) break;
    at = static_cast<uint32_t>(next);
  }
  const uint64_t unnamed = headers > kept_.size() + result_.deletedRemoved
                               ? headers - kept_.size() - result_.deletedRemoved
                               : 0;
  result_.deletedRemoved += unnamed;
  result_.messages = kept_.size();
  result_.bytesBefore = uint64_t{headerSize_} + textSize_ + indexSize_;
  result_.bytesAfter = uint64_t{kJamHeaderInfoSize} + keptHeaders_ + keptTexts_ + indexSize_;
  return kDosOk;
}

// The stored bytes of a kept header with its text offset set to `textOffset`.
uint16_t JamPacker::Header(const Kept& k, uint32_t textOffset, std::vector<uint8_t>& raw) {
  raw.resize(k.headerLength);
  if (uint16_t rc = ReadExactAt(jhr_.h(), k.headerOffset, raw.data(), k.headerLength)) return rc;
  PutU32(raw.data() + kTextOffsetField, textOffset);
  return kDosOk;
}

// Step 1: the kept texts and headers appended to the files in place.
uint16_t JamPacker::AppendCopies() {
  appended_ = true;
  std::vector<uint8_t> raw;
  uint32_t newHeader = 0, newText = 0;
  for (const Kept& k : kept_) {
    if (uint16_t rc = CopyBytes(jdt_.h(), k.textOffset, jdt_.h(), textSize_ + newText, k.textLength,
                                scratch_)) {
      return Fail(rc);
    }
    if (uint16_t rc = Header(k, textSize_ + newText, raw)) return Fail(rc);
    if (uint16_t rc = WriteExactAt(jhr_.h(), headerSize_ + newHeader, raw.data(), k.headerLength)) {
      return Fail(rc);
    }
    newHeader += k.headerLength;
    newText += k.textLength;
    steps_.Step();
  }
  // The index put in place next names these copies: they are on the disk
  // before it is.
  if (uint16_t rc = CurrentPlatform().FlushFile(jdt_.h())) return Fail(rc);
  if (uint16_t rc = CurrentPlatform().FlushFile(jhr_.h())) return Fail(rc);
  return kDosOk;
}

uint16_t JamPacker::BuildIndex(PackFile& f, bool final) {
  std::vector<uint8_t> raw(kIndexChunk * kJamIndexRecordSize);
  const uint32_t records = indexSize_ / kJamIndexRecordSize;
  uint32_t at = final ? kJamHeaderInfoSize : headerSize_;
  size_t next = 0;
  for (uint32_t i = 0; i < records; ++i) {
    JamIndexRecord rec;  // deleted: 0xFFFFFFFF twice
    if (next < kept_.size() && kept_[next].record == i) {
      rec.toCrc = kept_[next].toCrc;
      rec.headerOffset = at;
      at += kept_[next].headerLength;
      ++next;
    }
    Encode(rec, std::span<uint8_t, kJamIndexRecordSize>(
                    raw.data() + (i % kIndexChunk) * kJamIndexRecordSize, kJamIndexRecordSize));
    if ((i + 1) % kIndexChunk == 0 || i + 1 == records) {
      const uint32_t first = i / kIndexChunk * kIndexChunk;
      const uint32_t count = (i - first + 1) * kJamIndexRecordSize;
      if (uint16_t rc = WriteExactAt(f.h(), first * kJamIndexRecordSize, raw.data(), count)) {
        return rc;
      }
    }
  }
  return kDosOk;
}

uint16_t JamPacker::BuildText() {
  if (uint16_t rc = CopyBytes(jdt_.h(), textSize_, newText_.h(), 0, keptTexts_, scratch_)) {
    return rc;
  }
  return CopyBytes(jdt_.h(), textSize_, newText_.h(), textSize_, keptTexts_, scratch_);
}

uint16_t JamPacker::BuildHeaders() {
  if (uint16_t rc = WriteExactAt(newHeaders_.h(), 0, info_.data(), kJamHeaderInfoSize)) return rc;
  std::vector<uint8_t> raw;
  uint32_t newHeader = 0, newText = 0;
  for (const Kept& k : kept_) {
    raw.resize(k.headerLength);
    if (uint16_t rc = ReadExactAt(jhr_.h(), headerSize_ + newHeader, raw.data(), k.headerLength)) {
      return rc;
    }
    PutU32(raw.data() + kTextOffsetField, newText);
    if (uint16_t rc = WriteExactAt(newHeaders_.h(), kJamHeaderInfoSize + newHeader, raw.data(),
                                   k.headerLength)) {
      return rc;
    }
    newHeader += k.headerLength;
    newText += k.textLength;
    steps_.Step();
  }
  return CopyBytes(jhr_.h(), headerSize_, newHeaders_.h(), headerSize_, keptHeaders_, scratch_);
}

PackResult JamPacker::Run() {
  Platform& p = CurrentPlatform();
  uint16_t rc = jhr_.Open(base_ + ".jhr", dryRun_);
  if (rc == kDosOk) rc = jdt_.Open(base_ + ".jdt", dryRun_);
  if (rc == kDosOk) rc = jdx_.Open(base_ + ".jdx", dryRun_);
  // A dry run reads without the lock, as any reader does.
  if (rc == kDosOk && !dryRun_) {
    rc = LockRangeRetry(jhr_.var, 0, 1);
    locked_ = rc == kDosOk;
  }
  if (rc == kDosOk) rc = Survey();
  if (rc != kDosOk || dryRun_ || result_.bytesAfter >= result_.bytesBefore) {
    result_.status = rc;
    return result_;
  }
  // The copying counts as a second stage: each kept message twice.
  steps_.Begin(uint64_t{kept_.size()} * 2, 2);
  rc = AppendCopies();
  // Step 2: the new files, built whole before any is put in place.
  if (rc == kDosOk) rc = newIndex_.Create(base_ + ".jdx.pack");
  if (rc == kDosOk) rc = BuildIndex(newIndex_, false);
  if (rc == kDosOk) rc = finalIndex_.Create(base_ + ".jdx.packed");
  if (rc == kDosOk) rc = BuildIndex(finalIndex_, true);
  if (rc == kDosOk) rc = newText_.Create(base_ + ".jdt.pack");
  if (rc == kDosOk) rc = BuildText();
  if (rc == kDosOk) rc = newHeaders_.Create(base_ + ".jhr.pack");
  if (rc == kDosOk) rc = BuildHeaders();
  if (rc == kDosOk) {
    rc = LockRangeRetry(newHeaders_.var, 0, 1);
    newLocked_ = rc == kDosOk;
  }
  if (rc == kDosOk) rc = CloseFile(newIndex_.var);
  if (rc == kDosOk) rc = CloseFile(finalIndex_.var);
  // Flushed now, so that the files go into place one right after another.
  if (rc == kDosOk) rc = p.FlushFile(newText_.h());
  if (rc == kDosOk) rc = p.FlushFile(newHeaders_.h());
  if (rc != kDosOk) {
    result_.status = Fail(rc);
    return result_;
  }
  // Step 3. Until the first file is in place the old area stands as it was
  // (the copies appended are taken back on failure); after it every state
  // reads the same messages.
  rc = p.ReplaceFile(newIndex_.name, jdx_.name);
  if (rc != kDosOk) {
    result_.status = Fail(rc);
    return result_;
  }
  newIndex_.built = false;
  appended_ = false;
  rc = p.ReplaceFile(newText_.name, jdt_.name);
  if (rc == kDosOk) newText_.built = false;
  if (rc == kDosOk) rc = p.ReplaceFile(newHeaders_.name, jhr_.name);
  if (rc == kDosOk) {
    newHeaders_.built = false;
    headersReplaced_ = true;
  }
  if (rc == kDosOk) rc = p.ReplaceFile(finalIndex_.name, jdx_.name);
  if (rc == kDosOk) finalIndex_.built = false;
  // Step 4: the space given back, the counters stored.
  if (rc == kDosOk) rc = p.Truncate(newHeaders_.h(), kJamHeaderInfoSize + keptHeaders_);
  if (rc == kDosOk) rc = p.Truncate(newText_.h(), keptTexts_);
  if (rc == kDosOk) {
    JamHeaderInfo info = DecodeJamHeaderInfo(info_);
    ++info.modCounter;
    info.activeCount = static_cast<uint32_t>(kept_.size());
    Encode(info, info_);
    rc = WriteExactAt(newHeaders_.h(), 0, info_.data(), kJamHeaderInfoSize);
  }
  if (headersReplaced_) {
    const std::array<uint8_t, 4> cleared{};
    WriteExactAt(jhr_.h(), 0, cleared.data(), static_cast<uint32_t>(cleared.size()));
  }
  result_.status = rc;
  return result_;
}

}  // namespace

PackResult PackJamArea(const std::string& path, bool dryRun, const ProgressSink& progress) {
  return PackRetried<JamPacker>(path, dryRun, progress, kJamNoMemory);
}

}  // namespace vantrel
