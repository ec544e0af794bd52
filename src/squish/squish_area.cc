// Construction, the area path, opening, closing and creating the area, the
// area lock, and reading the base header and the index.
#include <algorithm>
#include <array>
#include <new>

#include "squish/squish_message_base.h"
#include "support/platform.h"

namespace vantrel {

namespace {

constexpr uint32_t kIndexChunkEntries = 8192;

std::array<uint8_t, kSquishBaseHeaderMax> RawCopy(const std::vector<uint8_t>& raw) {
  std::array<uint8_t, kSquishBaseHeaderMax> out{};
  std::copy_n(raw.begin(), std::min(raw.size(), out.size()), out.begin());
  return out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

SquishMessageBase::SquishMessageBase() {
  text_.reserve(kSquishTextLimit);
  baseRaw_.assign(kSquishBaseHeaderSize, 0);
}

SquishMessageBase::~SquishMessageBase() = default;

void SquishMessageBase::Destroy(bool /*freeObject*/) {
  // Files are closed without writing anything back; every change was
  // written when it was made.
  if (locked_) dataFile_.Unlock();
  locked_ = false;
  dataFile_.Close();
  indexFile_.Close();
  std::vector<SquishIndexEntry>().swap(index_);
  indexLoaded_ = false;
  std::vector<uint8_t>().swap(readBuffer_);
  std::vector<uint8_t>().swap(window_);
  windowFill_ = 0;
  std::string().swap(text_);
  freeCache_.clear();
}

void SquishMessageBase::SetAreaPath(const std::string& path) {
  basePath_ = SquishBasePath(path);
  // A base path that does not fit is refused when the area is opened or
  // created, never cut to the name of another area.
  pathTooLong_ = basePath_.size() > kSquishBasePathLimit;
}

std::string SquishBasePath(const std::string& path) {
  std::string full = path;
  const bool absolute = (!full.empty() && IsSeparator(full[0])) ||
                        (full.size() >= 2 && full[1] == ':');
  if (!absolute) {
    std::string dir;
    if (CurrentPlatform().GetCurrentDir(&dir) == kDosOk && !dir.empty()) {
      if (!IsSeparator(dir.back())) dir += '/';
      full = dir + full;
    }
  }
  // The extension is cut from the last component only: a directory above
  // may well have a dot in its name.
  const size_t slash = full.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = full.find('.', nameStart);
  if (dot != std::string::npos && dot > nameStart) full.erase(dot);
  return full;
}

uint16_t SquishMessageBase::OpenArea() {
  if (pathTooLong_) return kSquishPathTooLong;
  if (!indexFile_.IsOpen() && indexFile_.Open(FileName(".sqi")) != kDosOk) return kSquishNoIndex;
  uint16_t rc = dataFile_.IsOpen() ? kDosOk : dataFile_.Open(FileName(".sqd"));
  if (rc == kDosOk) rc = ReadBase();
  if (rc == kDosOk) rc = LoadIndex();
  if (rc != kDosOk) {
    dataFile_.Close();
    indexFile_.Close();
  }
  currentPos_ = 0;
  return rc;
}

uint16_t SquishMessageBase::CloseArea() {
  if (locked_) dataFile_.Unlock();
  locked_ = false;
  const uint16_t dataRc = dataFile_.Close();
  const uint16_t indexRc = indexFile_.Close();
  ForgetWindow();
  return dataRc != kDosOk ? dataRc : indexRc;
}

bool SquishMessageBase::AreaExists() { return FileExists(FileName(".sqd")); }

uint16_t SquishMessageBase::CreateArea(uint16_t maxMessages, uint16_t keepDays) {
  if (dataFile_.IsOpen()) return kSquishAreaOpen;
  if (pathTooLong_) return kSquishPathTooLong;
  // An existing area is never written over: its messages would be lost.
  if (FileExists(FileName(".sqd"))) return kSquishAreaExists;
  const size_t slash = basePath_.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) CreateDirPath(basePath_.substr(0, slash + 1));

  // The index and last-read files first: an area whose data file exists
  // opens only with its index.
  for (const char* ext : {".sqi", ".sql"}) {
    if (uint16_t rc = WriteFileStart(FileName(ext), nullptr, 0)) return rc;
  }
  SquishBaseHeader fresh;
  fresh.frameHeaderSize = static_cast<uint16_t>(frameHeaderSize_);
  StrToAsciiz(basePath_, kSquishBaseNameStored, fresh.baseName.data());
  fresh.maxMessages = maxMessages;
  fresh.keepDays = keepDays;
  std::array<uint8_t, kSquishBaseHeaderSize> raw{};
  Encode(fresh, raw);

  return PublishDataFile(raw.data(), kSquishBaseHeaderSize);
}

namespace {

uint16_t WriteWhole(Platform& platform, FileHandle handle, const uint8_t* bytes, uint32_t count) {
  uint32_t written = 0;
  uint16_t rc = platform.WriteAt(handle, 0, bytes, count, &written);
  if (rc == kDosOk && written < count) rc = kDosShortWrite;
  return rc;
}

}  // namespace

uint16_t SquishMessageBase::PublishDataFile(const uint8_t* bytes, uint32_t count) {
  // The data file is written whole before it has its name: a create cut
  // short at any step leaves no data file, so no area, and the next create
  // starts afresh; a data file that is there holds its whole base header.
  Platform& platform = CurrentPlatform();
  const size_t slash = basePath_.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "." : basePath_.substr(0, slash + 1);
  const std::string name =
      (slash == std::string::npos ? basePath_ : basePath_.substr(slash + 1)) + ".sqd";
  FileHandle dirHandle = kNoHandle;
  if (platform.OpenDirectory(dir, &dirHandle) == kDosOk) {
    FileHandle handle = kNoHandle;
    uint16_t rc = platform.CreateUnnamedFileIn(dirHandle, &handle);
    if (rc != kDosInvalidFunction) {
      if (rc == kDosOk) rc = WriteWhole(platform, handle, bytes, count);
      if (rc == kDosOk) {
        rc = platform.LinkFileIn(dirHandle, handle, name);
        if (rc == kDosAccessDenied || rc == kDosFileExists) rc = kSquishAreaExists;
      }
      if (handle != kNoHandle) {
        const uint16_t closeRc = platform.CloseFile(handle);
        if (rc == kDosOk) rc = closeRc;
      }
      platform.CloseFile(dirHandle);
      return rc;
    }
    platform.CloseFile(dirHandle);
  }
  // Where the file system makes no unnamed files: a named one beside the
  // area, renamed into place (a rename never replaces a file).
  const std::string temp = FileName(".sqd.new");
  platform.DeleteFile(temp);  // left by a create cut short
  FileHandle handle = kNoHandle;
  uint16_t rc = platform.CreateNewFile(temp, &handle);
  if (rc != kDosOk) return rc;
  rc = WriteWhole(platform, handle, bytes, count);
  const uint16_t closeRc = platform.CloseFile(handle);
  if (rc == kDosOk) rc = closeRc;
  if (rc == kDosOk) {
    rc = platform.RenameFile(temp, FileName(".sqd"));
    if (rc == kDosAccessDenied || rc == kDosFileExists) rc = kSquishAreaExists;
  }
  if (rc != kDosOk) platform.DeleteFile(temp);
  return rc;
}

uint16_t SquishMessageBase::ReadBase(const std::array<uint8_t, kSquishBaseHeaderMax>* known,
                                     size_t knownLength) {
  std::array<uint8_t, kSquishBaseHeaderMax> raw{};
  uint32_t got = 0;
  uint16_t rc = dataFile_.Read(0, raw.data(), kSquishBaseHeaderMax, &got);
  if (rc != kDosOk) return rc;
  // The size is asked only when the header is not the one known.
  const bool same = known != nullptr && got >= knownLength &&
                    std::equal(raw.begin(), raw.begin() + knownLength, known->begin());
  if (!same) rc = dataFile_.Size(&dataFileSize_);
  if (rc != kDosOk) return rc;
  if (got < 2) return kSquishBadHeader;
  uint32_t length = raw[0] | (uint32_t{raw[1]} << 8);
  if (length == 0) length = headerLength_;
  if (length < kSquishBaseHeaderSize || length > kSquishBaseHeaderMax) return kSquishBadHeader;
  if (got < length) return kSquishBadHeader;
  SquishBaseHeader decoded =
      DecodeSquishBaseHeader(std::span<const uint8_t, kSquishBaseHeaderSize>(raw.data(), 256));
  uint32_t frameSize = decoded.frameHeaderSize == 0 ? frameHeaderSize_ : decoded.frameHeaderSize;
  if (frameSize < kSquishFrameHeaderSize) return kSquishBadHeader;
  headerLength_ = length;
  frameHeaderSize_ = frameSize;
  base_ = decoded;
  baseRaw_.assign(raw.begin(), raw.begin() + length);
  if (!same) {
    // Somebody changed the area: what this object knew of it is gone.
    indexLoaded_ = false;
    freeCacheLoaded_ = false;
    lastFrameKnown_ = false;
  }
  baseKnown_ = true;
  return kDosOk;
}

uint16_t SquishMessageBase::ReadIndexEntries(uint32_t first, uint32_t entries) {
  std::vector<uint8_t> chunk(std::min(entries - first, kIndexChunkEntries) * kSquishIndexEntrySize);
  uint32_t done = first;
  while (done < entries) {
    const uint32_t n = std::min(entries - done, kIndexChunkEntries);
    uint32_t got = 0;
    if (const uint16_t rc = indexFile_.Read(done * kSquishIndexEntrySize, chunk.data(),
                                            n * kSquishIndexEntrySize, &got);
        rc != kDosOk) {
      index_.clear();  // no entry that was not read
      return rc;
    }
    const uint32_t whole = got / kSquishIndexEntrySize;
    for (uint32_t i = 0; i < whole; ++i) {
      const SquishIndexEntry read =
          DecodeSquishIndexEntry(std::span<const uint8_t, kSquishIndexEntrySize>(
              chunk.data() + i * kSquishIndexEntrySize, kSquishIndexEntrySize));
      // The sorted frame offsets hold while every entry names its frame.
      if (indexedFramesKnown_ && index_[done + i].frameOffset != read.frameOffset)
        ForgetIndexedFrames();
      index_[done + i] = read;
    }
    done += whole;
    if (whole < n) break;  // the file shrank meanwhile
  }
  index_.resize(done);
  return kDosOk;
}

uint16_t SquishMessageBase::LoadIndex() {
  indexLoaded_ = false;
  uint16_t rc = indexFile_.Size(&indexFileSize_);
  if (rc != kDosOk) return rc;
  const uint32_t entries = indexFileSize_ / kSquishIndexEntrySize;
  try {
    // Room for the saves to come, so that the first of them does not copy
    // the whole index to grow it.
    index_.reserve(entries + std::max<uint32_t>(entries / 8, 1024));
    index_.resize(entries);
    if (rc = ReadIndexEntries(0, entries); rc != kDosOk) return rc;
    NoteIndexOrder();
  } catch (const std::bad_alloc&) {
    index_.clear();
    return kSquishNoMemory;
  }
  indexLoaded_ = true;
  return kDosOk;
}

uint16_t SquishMessageBase::RefreshIndexFrom(size_t first) {
  const uint32_t entries = indexFileSize_ / kSquishIndexEntrySize;
  if (first > entries || !indexLoaded_) return LoadIndex();
  indexLoaded_ = false;
  try {
    index_.resize(entries);
    if (uint16_t rc = ReadIndexEntries(static_cast<uint32_t>(first), entries); rc != kDosOk) return rc;
  } catch (const std::bad_alloc&) {
    index_.clear();
    return kSquishNoMemory;
  }
  // The entries before `first` kept their order; only the rest is looked at.
  if (indexAscending_) {
    const size_t from = first == 0 ? 0 : first - 1;
    indexAscending_ = std::is_sorted(index_.begin() + static_cast<std::ptrdiff_t>(std::min(from, index_.size())),
                                     index_.end(), [](const auto& a, const auto& b) {
                                       return static_cast<int32_t>(a.uniqueId) < static_cast<int32_t>(b.uniqueId);
                                     });
  }
  indexLoaded_ = true;
  return kDosOk;
}

size_t SquishMessageBase::FindIndexed(uint32_t uniqueId, size_t count) const {
  count = std::min(count, index_.size());
  const auto end = index_.begin() + static_cast<std::ptrdiff_t>(count);
  if (indexAscending_) {
    const auto at = std::lower_bound(index_.begin(), end, static_cast<int32_t>(uniqueId),
                                     [](const SquishIndexEntry& e, int32_t v) {
                                       return static_cast<int32_t>(e.uniqueId) < v;
                                     });
    return at != end && at->uniqueId == uniqueId ? static_cast<size_t>(at - index_.begin()) : count;
  }
  size_t i = 0;
  while (i < count && index_[i].uniqueId != uniqueId) ++i;
  return i;
}

void SquishMessageBase::NoteIndexOrder() {
  indexAscending_ = std::is_sorted(index_.begin(), index_.end(), [](const auto& a, const auto& b) {
    return static_cast<int32_t>(a.uniqueId) < static_cast<int32_t>(b.uniqueId);
  });
}

uint16_t SquishMessageBase::ReloadForReading(bool wholeIndex) {
  ForgetWindow();
  uint16_t rc = kDosOk;
  bool unchanged = false;
  const char* what = "base header read";
  if (!locked_) {
    const std::array<uint8_t, kSquishBaseHeaderMax> known = RawCopy(baseRaw_);
    const size_t knownLength = baseRaw_.size();
    const bool wasKnown = baseKnown_;
    rc = ReadBase(wasKnown ? &known : nullptr, knownLength);
    unchanged = rc == kDosOk && wasKnown && baseRaw_.size() == knownLength &&
                std::equal(baseRaw_.begin(), baseRaw_.end(), known.begin());
    if (unchanged && indexLoaded_ && !wholeIndex) {
      // An entry being added shows in the index file's size first.
      uint32_t size = 0;
      rc = indexFile_.Size(&size);
      if (rc == kDosOk && size == indexFileSize_) return kDosOk;
      what = "index read";
    }
  } else {
    unchanged = true;
  }
  if (rc == kDosOk && !(locked_ && indexLoaded_ && unchanged)) {
    rc = LoadIndex();
    what = "index read";
  }
  if (rc != kDosOk) {
    lastStatus_ = rc;
    NoteAreaFault(rc, what);
  }
  return rc;
}

void SquishMessageBase::NoteAreaFault(uint16_t rc, const char* what) {
  // The area as a whole, not one message of it: number 0.
  if (rc == kSquishBadHeader) {
    NoteReadFault(0, kMessageDamaged, "base header");
  } else if (rc == kSquishNoMemory) {
    NoteReadFault(0, kDosNotEnoughMemory, std::string("no memory for the ") + what);
  } else {
    NoteReadFault(0, rc, what);
  }
}

uint16_t SquishMessageBase::CheckBaseForWriting() {
  const SquishBaseHeader& b = base_;
  auto inArea = [&](uint32_t offset) { return offset >= headerLength_ && offset < b.endOfFile; };
  if (b.endOfFile < headerLength_ || b.endOfFile > dataFileSize_) return kSquishDamaged;
  if ((b.firstFrame == 0) != (b.lastFrame == 0)) return kSquishDamaged;
  if (b.firstFrame != 0 && (!inArea(b.firstFrame) || !inArea(b.lastFrame))) return kSquishDamaged;
  if ((b.firstFreeFrame == 0) != (b.lastFreeFrame == 0)) return kSquishDamaged;
  if (b.firstFreeFrame != 0 && (!inArea(b.firstFreeFrame) || !inArea(b.lastFreeFrame)))
    return kSquishDamaged;
  if (b.messageCount > indexFileSize_ / kSquishIndexEntrySize) return kSquishDamaged;
  if (b.messageCount != 0 && b.firstFrame == 0) return kSquishDamaged;
  return kDosOk;
}

bool SquishMessageBase::LockArea() {
  if (locked_) return true;
  if (!dataFile_.IsOpen()) {
    lastStatus_ = kDosInvalidHandle;
    return false;
  }
  if (uint16_t rc = dataFile_.Lock()) {
    lastStatus_ = rc == kDosLockViolation ? kSquishLockFailed : rc;
    return false;
  }
  // Every change of the chains or the index by any program shows in the
  // base header. When it holds the bytes this object last read or wrote,
  // what this object knows of the area (index, sizes, the last frame's
  // header, the free frames) is still so; otherwise it is asked again.
  const uint32_t knownDataSize = dataFileSize_;
  const std::array<uint8_t, kSquishBaseHeaderMax> known = RawCopy(baseRaw_);
  const size_t knownLength = baseRaw_.size();
  uint16_t rc = ReadBase(baseKnown_ ? &known : nullptr, knownLength);
  const bool unchanged = rc == kDosOk && baseKnown_ && baseRaw_.size() == knownLength &&
                         std::equal(baseRaw_.begin(), baseRaw_.end(), known.begin());
  if (rc == kDosOk && !unchanged) rc = indexFile_.Size(&indexFileSize_);
  if (rc != kDosOk) {
    dataFile_.Unlock();
    lastStatus_ = rc;
    baseKnown_ = false;
    return false;
  }
  if (unchanged) dataFileSize_ = knownDataSize;
  ForgetWindow();
  locked_ = true;
  return true;
}

bool SquishMessageBase::UnlockArea() {
  if (!locked_) return false;
  locked_ = false;
  const uint16_t rc = dataFile_.Unlock();
  if (rc != kDosOk) lastStatus_ = rc;
  return rc == kDosOk;
}

uint16_t SquishMessageBase::WriteBase() {
  std::vector<uint8_t> raw = baseRaw_;
  Encode(base_, std::span<uint8_t, kSquishBaseHeaderSize>(raw.data(), kSquishBaseHeaderSize));
  if (raw == baseRaw_) return kDosOk;
  uint16_t rc = PatchBytes(dataFile_, 0, raw.data(), static_cast<uint32_t>(raw.size()),
                           baseRaw_.data());
  if (rc == kDosOk) {
    baseRaw_ = std::move(raw);
    baseKnown_ = true;
  }
  return rc;
}

}  // namespace vantrel
