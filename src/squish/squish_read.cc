// The reading side: moving through the messages in index order, reading a
// message's header, control information and text, and the addressee search.
// Every count, length and offset read from the files is checked before use.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "msgbase/line_wrap.h"
#include "squish/squish_message_base.h"

namespace vantrel {

namespace {

constexpr uint32_t kWindowSize = 65536;
// The window read where reading does not go on from the last window (a
// read by number, the first read of a scan): enough for most messages.
constexpr uint32_t kFirstWindowSize = 4096;

}  // namespace

uint16_t SquishMessageBase::ReadData(uint32_t offset, uint8_t* buf, uint32_t count,
                                     uint32_t* got) {
  *got = 0;
  if (count > kWindowSize / 2) return dataFile_.Read(offset, buf, count, got);
  const uint64_t end = uint64_t{offset} + count;
  if (windowFill_ == 0 || offset < windowStart_ || end > uint64_t{windowStart_} + windowFill_) {
    // Nothing in the window reaches that far: refill it from here. A short
    // window at the end of the file is filled again next time. Reading on
    // from the window fills all of it, else only the start.
    const bool goingOn = windowFill_ != 0 && offset >= windowStart_ &&
                         offset <= uint64_t{windowStart_} + windowFill_ + kFirstWindowSize;
    const uint32_t want = goingOn ? kWindowSize : std::max(kFirstWindowSize, count);
    if (window_.size() < kWindowSize) window_.resize(kWindowSize);
    windowFill_ = 0;
    uint32_t filled = 0;
    if (uint16_t rc = dataFile_.Read(offset, window_.data(), want, &filled)) return rc;
    windowStart_ = offset;
    windowFill_ = filled;
  }
  const uint32_t from = offset - windowStart_;
  const uint32_t n = std::min(count, windowFill_ - std::min(from, windowFill_));
  if (n > 0) std::memcpy(buf, window_.data() + from, n);  // an empty body has no buffer
  *got = n;
  return kDosOk;
}

void SquishMessageBase::ClearRead() {
  header_ = SquishMessageHeader();
  frame_ = SquishFrameHeader();
  frame_.frameId = 0;
  headerAsRead_ = header_;
  readBytes_ = 0;
  controlBytes_ = 0;
  readPos_ = 1;
  atTextEnd_ = true;
}

void SquishMessageBase::SeekFrom(int32_t n) {
  lastStatus_ = kDosOk;
  ReloadForReading();
  currentPos_ = 1;
  const int64_t count = MessageCount();
  if (IndexIdsAscending()) {
    // The first entry whose id is n or more, found by halves.
    const auto end = index_.begin() + count;
    const auto at = std::lower_bound(index_.begin(), end, n, [](const SquishIndexEntry& e, int32_t v) {
      return static_cast<int32_t>(e.uniqueId) < v;
    });
    currentPos_ = (at - index_.begin()) + 1;
    return;
  }
  while (currentPos_ <= count &&
         static_cast<int32_t>(index_[static_cast<size_t>(currentPos_ - 1)].uniqueId) < n)
    ++currentPos_;
}

void SquishMessageBase::SetPosition(int32_t n) { SeekFrom(n); }
void SquishMessageBase::SeekNext() { ++currentPos_; }
void SquishMessageBase::SeekPrevious() { currentPos_ = currentPos_ < 2 ? 0 : currentPos_ - 1; }
bool SquishMessageBase::PositionValid() { return GetMsgNumber() >= 0; }

int32_t SquishMessageBase::GetMsgNumber() {
  if (EnsureIndex() != kDosOk || !PositionInIndex()) return -1;
  return static_cast<int32_t>(index_[static_cast<size_t>(currentPos_ - 1)].uniqueId);
}

int32_t SquishMessageBase::GetPosition() { return GetMsgNumber(); }

int32_t SquishMessageBase::GetSequenceNumber() {
  return static_cast<int32_t>(std::clamp<int64_t>(currentPos_, INT32_MIN, INT32_MAX));
}

int64_t SquishMessageBase::CurrentFrameOffset() {
  if (EnsureIndex() != kDosOk || !PositionInIndex()) return -1;
  return index_[static_cast<size_t>(currentPos_ - 1)].frameOffset;
}

uint32_t SquishMessageBase::CurrentIndexHash() {
  if (EnsureIndex() != kDosOk || !PositionInIndex()) return 0;
  return index_[static_cast<size_t>(currentPos_ - 1)].nameHash;
}

int32_t SquishMessageBase::HighestIndexedId() {
  if (EnsureIndex() != kDosOk) return 0;
  int32_t highest = 0;
  for (uint32_t i = 0; i < MessageCount(); ++i)
    highest = std::max(highest, static_cast<int32_t>(index_[i].uniqueId));
  return highest;
}

int32_t SquishMessageBase::GetHighestNumber() {
  return static_cast<int32_t>(base_.nextUniqueId - 1);
}

int32_t SquishMessageBase::GetHighestActiveNumber() { return CountMessages(); }

int32_t SquishMessageBase::CountMessages() {
  std::array<uint8_t, kSquishBaseHeaderSize> raw{};
  if (ReadFileStart(FileName(".sqd"), raw.data(), kSquishBaseHeaderSize) != kDosOk) return 0;
  const uint32_t count = DecodeSquishBaseHeader(raw).messageCount;
  return count > INT32_MAX ? 0 : static_cast<int32_t>(count);
}

void SquishMessageBase::ReadHeader() {
  lastStatus_ = kDosOk;
  ClearRead();
  headerRead_ = false;
  const int64_t offset = CurrentFrameOffset();
  if (offset < 0) return;
  currentFrameOffset_ = static_cast<uint32_t>(offset);
  currentUniqueId_ = index_[static_cast<size_t>(currentPos_ - 1)].uniqueId;
  const uint32_t at = currentFrameOffset_;
  auto damaged = [&] {
    ClearRead();
    lastStatus_ = kSquishDamaged;
  };
  if (at < headerLength_) return damaged();
  std::array<uint8_t, kSquishFrameHeaderSize> rawFrame{};
  std::array<uint8_t, kSquishMessageHeaderSize> rawHeader{};
  uint32_t got = 0;
  uint16_t rc = ReadData(at, rawFrame.data(), kSquishFrameHeaderSize, &got);
  if (rc != kDosOk) {
    lastStatus_ = rc;
    return;
  }
  if (got < kSquishFrameHeaderSize) return damaged();
  SquishFrameHeader f = DecodeSquishFrameHeader(rawFrame);
  // The frame must lie inside the file; a frame past the size known so far
  // makes the size be asked again (another program may have appended).
  const uint64_t frameEnd = uint64_t{at} + frameHeaderSize_ + f.frameLength;
  if (frameEnd > dataFileSize_) dataFile_.Size(&dataFileSize_);
  // A frame that is no message frame (a delete cut short marks it free
  // before the index lets it go) holds no message to show.
  if (f.frameId != kSquishFrameId || f.frameType != kSquishFrameMessage ||
      f.messageLength < kSquishMessageHeaderSize ||
      frameEnd > dataFileSize_ || f.frameLength < kSquishMessageHeaderSize)
    return damaged();
  if (f.messageLength > f.frameLength) {
    f.messageLength = f.frameLength;
    lastStatus_ = kSquishDamaged;
  }
  if (f.controlLength > f.messageLength - kSquishMessageHeaderSize) {
    f.controlLength = f.messageLength - kSquishMessageHeaderSize;
    lastStatus_ = kSquishDamaged;
  }
  rc = ReadData(at + frameHeaderSize_, rawHeader.data(), kSquishMessageHeaderSize, &got);
  if (rc != kDosOk) {
    lastStatus_ = rc;
    return;
  }
  if (got < kSquishMessageHeaderSize) return damaged();
  frame_ = f;
  header_ = DecodeSquishMessageHeader(rawHeader);
  headerAsRead_ = header_;
  headerRead_ = true;
}

void SquishMessageBase::RewindText() {
  wrapFlag = false;
  readPos_ = 1;
  readBytes_ = 0;
  controlBytes_ = 0;
  atTextEnd_ = false;
  if (!headerRead_ || frame_.frameId != kSquishFrameId) {
    atTextEnd_ = true;
    return;
  }
  const uint32_t body = frame_.messageLength - kSquishMessageHeaderSize;
  try {
    if (readBuffer_.size() < body) readBuffer_.resize(body);
  } catch (const std::bad_alloc&) {
    lastStatus_ = kSquishNoMemory;
    atTextEnd_ = true;
    return;
  }
  uint32_t got = 0;
  const uint16_t rc = ReadData(currentFrameOffset_ + frameHeaderSize_ + kSquishMessageHeaderSize,
                               readBuffer_.data(), body, &got);
  if (rc != kDosOk) lastStatus_ = rc;
  readBytes_ = got;
  controlBytes_ = std::min(frame_.controlLength, got);
  readPos_ = controlBytes_ + 1;
}

std::vector<std::string> SquishMessageBase::GetControlLines() {
  std::vector<std::string> lines;
  if (!headerRead_ || frame_.controlLength == 0) return lines;
  std::string control(frame_.controlLength, '\0');
  uint32_t got = 0;
  if (ReadData(currentFrameOffset_ + frameHeaderSize_ + kSquishMessageHeaderSize,
               reinterpret_cast<uint8_t*>(control.data()), frame_.controlLength, &got) != kDosOk)
    return lines;
  control.resize(got);
  // Each line starts with 0x01; the area ends with a NUL or two.
  size_t at = 0;
  while (at < control.size()) {
    size_t next = control.find(kControlChar, at + 1);
    if (next == std::string::npos) next = control.size();
    std::string line = control.substr(at, next - at);
    if (!line.empty() && line[0] == kControlChar) line.erase(0, 1);
    const size_t nul = line.find('\0');
    if (nul != std::string::npos) line.erase(nul);
    if (!line.empty()) lines.push_back(line);
    at = next;
  }
  return lines;
}

char SquishMessageBase::ReadChar() {
  const uint32_t i = readPos_ - 1;
  if (readPos_ == 0 || i >= readBytes_ || readBuffer_[i] == 0) {
    atTextEnd_ = true;
    return '\0';
  }
  ++readPos_;
  return static_cast<char>(readBuffer_[i]);
}

bool SquishMessageBase::AtTextEnd() { return atTextEnd_; }

std::string SquishMessageBase::ReadLine(uint16_t maxLen) {
  // A width of 0 would never take a character: every line holds at least one.
  const size_t width = maxLen == 0 ? 1 : maxLen;
  LineWrapper wrapper({width, false, true}, wrapFlag);
  // The text is the buffer up to its first NUL; i is the 0-based position
  // of the next character.
  const uint8_t* buf = readBuffer_.data();
  const uint32_t end = readBytes_;
  uint32_t i = readPos_ == 0 ? end : readPos_ - 1;
  // Taken in spans of the line's width and the byte after it, so that
  // finding the NUL never looks past the line.
  const auto span = static_cast<uint32_t>(width + 1);
  while (!wrapper.Finished()) {
    if (i >= end) {
      wrapper.EndOfText(i);
      break;
    }
    const uint32_t stop = i + std::min(span, end - i);
    const auto* nul = static_cast<const uint8_t*>(std::memchr(buf + i, 0, stop - i));
    const uint32_t textStop = nul != nullptr ? static_cast<uint32_t>(nul - buf) : stop;
    i += static_cast<uint32_t>(wrapper.Take(std::span<const uint8_t>(buf + i, textStop - i), i));
    if (!wrapper.Finished() && nul != nullptr) wrapper.EndOfText(i);
  }
  if (wrapper.MetTextEnd()) atTextEnd_ = true;
  readPos_ = static_cast<uint32_t>(wrapper.NextPos()) + 1;
  wrapFlag = wrapper.Wrapped();
  return wrapper.TakeLine();
}

int32_t SquishMessageBase::GetTextPosition() { return static_cast<int32_t>(readPos_); }

void SquishMessageBase::SetTextPosition(int32_t p) {
  readPos_ = p < 1 ? 1 : static_cast<uint32_t>(p);
  atTextEnd_ = false;
}

std::string SquishMessageBase::GetFromName() { return AsciizToStr(header_.from.data(), 35); }
std::string SquishMessageBase::GetToName() { return AsciizToStr(header_.to.data(), 35); }
std::string SquishMessageBase::GetSubject() { return AsciizToStr(header_.subject.data(), 72); }
std::string SquishMessageBase::GetDateText() {
  return DateText(SquishUnstamp(header_.dateWritten));
}
std::string SquishMessageBase::GetTimeText() {
  return TimeText(SquishUnstamp(header_.dateWritten));
}
int32_t SquishMessageBase::GetReplyTo() { return static_cast<int32_t>(header_.replyTo); }
int32_t SquishMessageBase::GetFirstReply() { return static_cast<int32_t>(header_.replies[0]); }
void SquishMessageBase::GetOrigAddress(NetAddress& addr) { addr = header_.origAddress; }
void SquishMessageBase::GetDestAddress(NetAddress& addr) { addr = header_.destAddress; }
bool SquishMessageBase::GetLocalFlag() { return HasAttribute(kSquishLocal); }
bool SquishMessageBase::GetHoldFlag() { return HasAttribute(kSquishHold); }
bool SquishMessageBase::GetCrashFlag() { return HasAttribute(kSquishCrash); }
bool SquishMessageBase::GetDirectFlag() { return false; }
bool SquishMessageBase::GetKillSentFlag() { return HasAttribute(kSquishKillSent); }
bool SquishMessageBase::GetSentFlag() { return HasAttribute(kSquishSent); }
bool SquishMessageBase::GetFileAttachFlag() { return HasAttribute(kSquishFileAttach); }
bool SquishMessageBase::GetReceiptRequestFlag() { return HasAttribute(kSquishReceiptRequest); }
bool SquishMessageBase::GetAuditRequestFlag() { return HasAttribute(kSquishAuditRequest); }
bool SquishMessageBase::GetIsReceiptFlag() { return HasAttribute(kSquishIsReceipt); }
bool SquishMessageBase::GetFileRequestFlag() { return HasAttribute(kSquishFileRequest); }
bool SquishMessageBase::GetReceivedFlag() { return HasAttribute(kSquishReceived); }
bool SquishMessageBase::GetPrivateFlag() { return HasAttribute(kSquishPrivate); }
bool SquishMessageBase::GetDeletedFlag() { return false; }
bool SquishMessageBase::GetUnscannedFlag() { return !HasAttribute(kSquishScanned); }

void SquishMessageBase::FindAddresseeFirst(const std::string& name, const std::string& alias) {
  lastStatus_ = kDosOk;
  ReloadForReading(true);
  currentPos_ = 0;
  searchName1_ = UpperCase(name.substr(0, 35));
  searchName2_ = UpperCase(alias.substr(0, 35));
  searchHash1_ = SquishNameHash(name);
  searchHash2_ = SquishNameHash(alias);
  FindAddresseeNext();
}

void SquishMessageBase::FindAddresseeNext() {
  ++currentPos_;
  const int64_t count = MessageCount();
  while (currentPos_ <= count) {
    // Another program may mark a received message by bit 31 of its hash.
    const uint32_t hash = index_[static_cast<size_t>(currentPos_ - 1)].nameHash;
    if (hash == searchHash1_ || hash == searchHash2_) {
      ReadHeader();
      const std::string to = UpperCase(GetToName());
      if (headerRead_ && (to == searchName1_ || to == searchName2_) && !GetReceivedFlag()) return;
    }
    ++currentPos_;
  }
}

bool SquishMessageBase::FindAddresseeFound() { return PositionInIndex(); }

}  // namespace vantrel
