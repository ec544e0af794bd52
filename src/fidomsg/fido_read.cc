// Reading stored messages: the header and its control lines, the text by
// character and by line, moving through the numbers, the addressee search
// and deleting.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "fidomsg/fido_message_base.h"
#include "msgbase/line_wrap.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr size_t kControlLineLimit = 255;
constexpr uint16_t kReadLineLimit = 254;

// Whether the line starts with the keyword (upper case) in any case.
bool StartsWith(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    const char c = line[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != keyword[i]) return false;
  }
  return true;
}

}  // namespace

void FidoMessageBase::CloseMessageFile() {
  if (!msgOpen) return;
  // A header change not yet written back goes to the file now.
  if (msgFile.Close()) {
    msgOpen = false;
    return;
  }
  lastStatus = LastFileError != kDosOk ? LastFileError : kDosGeneralFailure;
  msgFile.Abandon();
  msgOpen = false;
}

int FidoMessageBase::ByteAt(int32_t pos) {
  if (pos < 0 || !msgFile.IsOpen) return -1;
  const int b = msgFile.WindowByte(pos);
  if (b >= 0) return b;
  uint8_t byte = 0;
  uint16_t got = 0;
  if (!msgFile.Seek(pos) || !msgFile.Read(&byte, 1, got)) {
    NoteReadFault(currentNumber, LastFileError != kDosOk ? LastFileError : kDosGeneralFailure, "text");
    return -1;
  }
  if (got != 1) {
    // Past the end of the file is no byte; before the end the file was
    // cut while it was read.
    if (pos < msgFile.FileLen) NoteReadFault(currentNumber, kMessageDamaged, "text past the end of the file");
    return -1;
  }
  return byte;
}

void FidoMessageBase::ReadHeader() {
  directFlag = false;
  CloseMessageFile();
  if (tempOpen) DiscardTempFile();
  wrapFlag = false;
  headerBytes.fill(0);
  atEnd = false;
  fileEnd = 0;
  textEnd = 0;
  textStart = kFidoHeaderSize;
  textPos = kFidoHeaderSize;
  msgIdText.clear();
  status = kDosOk;
  if (currentNumber < kFidoFirstNumber || currentNumber > kFidoLastNumber) {
    status = kFidoNoMessageFile;
  } else {
    // Through the held directory for reading (a flag setter opens the same
    // file again for writing); by path for reading and writing, or for
    // reading only where writing is refused.
    const std::string name = MessageName(currentNumber);
    FileVar f;
    AssignFileChecked(f, name);
    f.recSize = 1;
    uint32_t size = 0;
    msgReadOnly = areaHandle != kNoHandle;
    // Through the held directory the file's first window is read as it is
    // opened.
    const bool loaded = msgReadOnly && !msgFile.IsOpen;
    uint32_t loadedBytes = 0;
    uint16_t rc = kDosOk;
    if (loaded) {
      rc = CurrentPlatform().OpenAndReadFileIn(
          areaHandle, name, kOpenReadDenyNone, msgFile.buffer.data(),
          static_cast<uint32_t>(msgFile.BufSize), &f.handle, &loadedBytes, &size);
    } else {
      rc = OpenInArea(name, msgReadOnly ? kOpenReadDenyNone : kOpenReadWriteDenyNone, &f.handle,
                      &size);
    }
    if (!msgReadOnly && (rc == kDosAccessDenied || rc == kDosWriteProtected)) {
      rc = OpenInArea(name, kOpenReadDenyNone, &f.handle, &size);
    }
    if (rc == kDosFileNotFound || rc == kDosPathNotFound) {
      // Gone since the directory was read: another program deleted it.
      status = kFidoNoMessageFile;
    } else if (rc != kDosOk) {
      status = kFidoCannotOpenMessage;
      NoteReadFault(currentNumber, rc, "message file");
    } else if (size > static_cast<uint32_t>(INT32_MAX)) {
      status = kFidoCannotOpenMessage;
      NoteReadFault(currentNumber, kMessageDamaged, "message file past 2 GiB");
    } else if (loaded ? !msgFile.AdoptLoaded(std::move(f), static_cast<int32_t>(size),
                                             static_cast<uint16_t>(loadedBytes))
                      : !msgFile.Adopt(std::move(f), static_cast<int32_t>(size))) {
      status = kFidoCannotOpenMessage;
      NoteReadFault(currentNumber, LastFileError != kDosOk ? LastFileError : kDosGeneralFailure,
                    "message file");
    } else {
      msgOpen = true;
      openNumber = currentNumber;
      fileEnd = static_cast<int32_t>(size);
      // A file shorter than the header holds only the fields it reaches;
      // the others read as zero, and the message is damaged.
      uint16_t got = 0;
      if (!msgFile.Read(headerBytes.data(), kFidoHeaderSize, got)) {
        status = kFidoCannotOpenMessage;
        NoteReadFault(currentNumber, LastFileError != kDosOk ? LastFileError : kDosGeneralFailure,
                      "header");
        got = 0;
      } else if (got < kFidoHeaderSize) {
        NoteReadFault(currentNumber, kMessageDamaged, "file shorter than its header");
      }
      std::fill(headerBytes.begin() + got, headerBytes.end(), 0);
    }
  }
  destAddr = NetAddress{defaultZone, GetU16(&headerBytes[kFidoDestNetOffset]),
                        GetU16(&headerBytes[kFidoDestNodeOffset]), 0};
  origAddr = NetAddress{defaultZone, GetU16(&headerBytes[kFidoOrigNetOffset]),
                        GetU16(&headerBytes[kFidoOrigNodeOffset]), 0};
  if (status != kDosOk) {
    dateText.clear();
    timeText.clear();
    return;
  }
  if (!ParseHeaderDate()) {
    dateText = "09-06-89";
    timeText = "19:76";
  }
  ScanText();
}

void FidoMessageBase::ScanText() {
  // The text ends at its first NUL or at the end of the file; every line
  // ended by CR that is a control line (^A first, after at most one LF) is
  // handed to the control-line parsers. Other lines are only passed over.
  enum class LineState { kStart, kAfterLf, kControl, kPlain };
  LineState state = LineState::kStart;
  std::string line;
  int32_t pos = kFidoHeaderSize;
  while (pos < fileEnd && textEnd == 0) {
    // A read that fails (noted) ends the text where reading stopped.
    if (ByteAt(pos) < 0) break;
    // The bytes from pos that the window holds, up to the end of the file
    // and up to the first NUL among them.
    const int32_t offset = pos - msgFile.WindowStart;
    int32_t run = std::min<int32_t>(msgFile.WindowLen - offset, fileEnd - pos);
    const uint8_t* bytes = msgFile.buffer.data() + offset;
    if (const void* nul = std::memchr(bytes, 0, static_cast<size_t>(run))) {
      run = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - bytes);
      textEnd = pos + run;
    }
    int32_t i = 0;
    while (i < run) {
      if (state == LineState::kStart || state == LineState::kAfterLf) {
        const uint8_t b = bytes[i];
        if (b == kCR) {
          state = LineState::kStart;
          ++i;
        } else if (state == LineState::kStart && b == kLF) {
          state = LineState::kAfterLf;
          ++i;
        } else {
          state = b == kControlChar ? LineState::kControl : LineState::kPlain;
        }
        continue;
      }
      // The rest of the line, up to its CR or the end of the run.
      const void* cr = std::memchr(bytes + i, kCR, static_cast<size_t>(run - i));
      const int32_t stop =
          cr != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(cr) - bytes) : run;
      if (state == LineState::kControl) {
        const size_t room = kControlLineLimit - std::min(line.size(), kControlLineLimit);
        line.append(reinterpret_cast<const char*>(bytes + i),
                    std::min(static_cast<size_t>(stop - i), room));
      }
      i = stop;
      if (cr == nullptr) break;
      if (state == LineState::kControl) ParseControlLine(line);
      line.clear();
      state = LineState::kStart;
      ++i;
    }
    pos += run;
  }
  if (textEnd == 0) textEnd = std::max<int32_t>(std::min(pos, fileEnd), 0);
  fileEnd = textEnd;
  textStart = kFidoHeaderSize;
  textPos = kFidoHeaderSize;
  atEnd = false;
  wrapFlag = false;
}

bool FidoMessageBase::ParseHeaderDate() {
  const char* field = reinterpret_cast<const char*>(&headerBytes[kFidoDateOffset]);
  std::optional<FidoDateTexts> texts =
      ParseFidoHeaderDate(std::string_view(field, strnlen(field, kFidoDateSize)));
  if (!texts) return false;
  dateText = texts->date;
  timeText = texts->time;
  return true;
}

void FidoMessageBase::SkipLineStart() {
  if (ByteAt(textPos) == kLF) ++textPos;
  if (ByteAt(textPos) == kControlChar) ++textPos;
}

void FidoMessageBase::ParseControlLine(const std::string& text) {
  std::string_view line = text;
  if (!line.empty() && line[0] == kLF) line.remove_prefix(1);
  if (line.empty() || line[0] != kControlChar) return;
  line.remove_prefix(1);
  // Only a line of one of the keywords read here is looked at further (a
  // PID, a SEEN-BY or a tosser's own lines are passed over).
  if (!StartsWith(line, "INTL") && !StartsWith(line, "TOPT") && !StartsWith(line, "FMPT") &&
      !StartsWith(line, "FLAGS") && !StartsWith(line, "MSGID:")) {
    return;
  }
  const std::string keyword(line);
  ParseIntlLine(keyword);
  ParsePointLine(keyword);
  ParseFlagsLine(keyword);
  ParseMsgIdLine(keyword);
}

void FidoMessageBase::ParseIntlLine(const std::string& line) {
  if (!StartsWith(line, "INTL")) return;
  auto zoneOf = [](const std::string& word) {
    const std::string w = TrimChar(word, ' ');
    return static_cast<uint16_t>(StrToLong(w.substr(0, w.find(':'))));
  };
  destAddr.zone = zoneOf(ExtractWord(line, 2));
  origAddr.zone = zoneOf(ExtractWord(line, 3));
}

void FidoMessageBase::ParsePointLine(const std::string& line) {
  const bool to = StartsWith(line, "TOPT");
  if (!to && !StartsWith(line, "FMPT")) return;
  const std::string word = TrimChar(ExtractWord(line, 2), ' ');
  if (word.empty() || word.size() > 5) return;
  for (char c : word) {
    if (c < '0' || c > '9') return;
  }
  const int32_t point = StrToLong(word);
  if (point > 0xFFFF) return;
  (to ? destAddr : origAddr).point = static_cast<uint16_t>(point);
}

uint16_t FidoMessageBase::ParseFlagsLine(const std::string& line) {
  if (!StartsWith(line, "FLAGS")) return 0;
  const size_t at = UpperCase(line).find("DIR");
  if (at == std::string::npos) return 0;
  directFlag = true;
  return static_cast<uint16_t>(at + 1);
}

void FidoMessageBase::ParseMsgIdLine(const std::string& line) {
  if (!StartsWith(line, "MSGID:")) return;
  msgIdText = TrimChar(ExtractWord(line, 2), ' ') + " " + TrimChar(ExtractWord(line, 3), ' ');
}

uint16_t FidoMessageBase::ReadHeaderWord(uint16_t offset) {
  if (offset + 2u > kFidoHeaderSize) return 0;
  return GetU16(&headerBytes[offset]);
}

uint8_t FidoMessageBase::ReadHeaderByte(uint16_t offset) {
  return offset < kFidoHeaderSize ? headerBytes[offset] : 0;
}

std::string FidoMessageBase::ReadHeaderField(uint16_t offset, uint16_t maxLen) {
  if (offset >= kFidoHeaderSize) return std::string();
  const size_t room = std::min<size_t>(maxLen, kFidoHeaderSize - offset);
  return AsciizToStr(&headerBytes[offset], static_cast<uint8_t>(std::min<size_t>(room, 255)));
}

std::string FidoMessageBase::GetFromName() { return ReadHeaderField(kFidoFromOffset, 35); }
std::string FidoMessageBase::GetToName() { return ReadHeaderField(kFidoToOffset, 35); }
std::string FidoMessageBase::GetSubject() { return ReadHeaderField(kFidoSubjectOffset, 71); }
uint16_t FidoMessageBase::GetCost() { return ReadHeaderWord(kFidoCostOffset); }
int32_t FidoMessageBase::GetReplyTo() { return ReadHeaderWord(kFidoReplyToOffset); }
int32_t FidoMessageBase::GetFirstReply() { return ReadHeaderWord(kFidoNextReplyOffset); }
std::string FidoMessageBase::GetDateText() { return dateText; }
std::string FidoMessageBase::GetTimeText() { return timeText; }
std::string FidoMessageBase::GetMsgIdText() { return msgIdText; }
int32_t FidoMessageBase::GetMsgNumber() { return currentNumber; }
int32_t FidoMessageBase::GetPosition() { return currentNumber; }
void FidoMessageBase::SetPosition(int32_t n) { currentNumber = n; }
void FidoMessageBase::GetOrigAddress(NetAddress& addr) { addr = origAddr; }
void FidoMessageBase::GetDestAddress(NetAddress& addr) { addr = destAddr; }

namespace {
bool HasBit(const std::array<uint8_t, kFidoHeaderSize>& h, uint16_t bit) {
  return (GetU16(&h[kFidoAttributeOffset]) & bit) != 0;
}
}  // namespace

bool FidoMessageBase::GetLocalFlag() { return HasBit(headerBytes, kFidoLocal); }
bool FidoMessageBase::GetHoldFlag() { return HasBit(headerBytes, kFidoHold); }
bool FidoMessageBase::GetCrashFlag() { return HasBit(headerBytes, kFidoCrash); }
bool FidoMessageBase::GetDirectFlag() { return directFlag; }
bool FidoMessageBase::GetKillSentFlag() { return HasBit(headerBytes, kFidoKillSent); }
bool FidoMessageBase::GetSentFlag() { return HasBit(headerBytes, kFidoSent); }
bool FidoMessageBase::GetFileAttachFlag() { return HasBit(headerBytes, kFidoFileAttach); }
bool FidoMessageBase::GetReceiptRequestFlag() { return HasBit(headerBytes, kFidoReceiptRequest); }
bool FidoMessageBase::GetAuditRequestFlag() { return HasBit(headerBytes, kFidoAuditRequest); }
bool FidoMessageBase::GetIsReceiptFlag() { return HasBit(headerBytes, kFidoIsReceipt); }
bool FidoMessageBase::GetFileRequestFlag() { return HasBit(headerBytes, kFidoFileRequest); }
bool FidoMessageBase::GetReceivedFlag() { return HasBit(headerBytes, kFidoReceived); }
bool FidoMessageBase::GetPrivateFlag() { return HasBit(headerBytes, kFidoPrivate); }
bool FidoMessageBase::GetDeletedFlag() {
  if (currentNumber < kFidoFirstNumber || currentNumber > kFidoLastNumber) return true;
  // Its file, open since ReadHeader, was there when it was read.
  if (msgOpen && openNumber == currentNumber) return false;
  if (areaHandle != kNoHandle) {
    FileHandle handle = kNoHandle;
    uint32_t size = 0;
    const uint16_t rc =
        CurrentPlatform().OpenFileIn(areaHandle, MessageName(currentNumber), kOpenReadDenyNone, &handle, &size);
    if (rc == kDosOk) CurrentPlatform().CloseFile(handle);
    if (rc == kDosOk) return false;
    if (rc == kDosFileNotFound || rc == kDosPathNotFound) return true;
  }
  return !FileExists(MessagePath(currentNumber));
}
bool FidoMessageBase::GetUnscannedFlag() { return true; }

void FidoMessageBase::RewindText() {
  textStart = kFidoHeaderSize;
  textPos = kFidoHeaderSize;
  atEnd = false;
  wrapFlag = false;
}

char FidoMessageBase::ReadChar() {
  const int b = textPos < fileEnd ? ByteAt(textPos) : -1;
  if (b <= 0) {
    atEnd = true;
    return '\0';
  }
  ++textPos;
  return static_cast<char>(b);
}

bool FidoMessageBase::AtTextEnd() { return atEnd; }

std::string FidoMessageBase::ReadLine(uint16_t maxLen) {
  // At least one character per line, so that every call moves on; a full
  // line is cut at once, without looking at what follows it.
  LineWrapper wrapper({std::clamp<size_t>(maxLen, 1, kReadLineLimit), true, false}, wrapFlag);
  wrapFlag = true;
  if (textPos >= fileEnd || textPos < 0) {
    atEnd = true;
    return std::string();
  }
  // A look-ahead of at most 255 bytes of the text: straight from the window
  // when it holds all of them, else byte by byte up to a read that fails.
  const int32_t entry = textPos;
  const int32_t blockLen = std::min<int32_t>(fileEnd - textPos, 255);
  std::array<uint8_t, 255> copy{};
  std::span<const uint8_t> block;
  bool readFailed = false;
  if (ByteAt(entry) >= 0 && msgFile.WindowByte(entry + blockLen - 1) >= 0) {
    block = std::span<const uint8_t>(msgFile.buffer.data() + (entry - msgFile.WindowStart),
                                     static_cast<size_t>(blockLen));
  } else {
    int32_t got = 0;
    for (; got < blockLen; ++got) {
      const int b = ByteAt(entry + got);
      if (b < 0) {
        readFailed = true;
        break;
      }
      copy[static_cast<size_t>(got)] = static_cast<uint8_t>(b);
    }
    block = std::span<const uint8_t>(copy.data(), static_cast<size_t>(got));
  }
  const size_t taken = wrapper.Take(block, entry);
  if (!wrapper.Finished()) {
    // The block is used up, or reading stopped: the line is what it holds.
    if (readFailed) atEnd = true;
    wrapper.EndOfText(entry + static_cast<int64_t>(taken));
  }
  textPos = static_cast<int32_t>(wrapper.NextPos());
  wrapFlag = wrapper.Wrapped();
  return wrapper.TakeLine();
}

int32_t FidoMessageBase::GetTextPosition() { return textPos; }
void FidoMessageBase::SetTextPosition(int32_t p) { textPos = p; }

void FidoMessageBase::SeekFrom(int32_t n) {
  currentNumber = n <= kFidoFirstNumber ? 0 : std::min(n, kFidoLastNumber + 1) - 1;
  SeekNext();
}

void FidoMessageBase::SeekNext() { currentNumber = NextMarked(std::max(currentNumber, 0) + 1); }

void FidoMessageBase::SeekPrevious() {
  currentNumber = PreviousMarked(std::min(currentNumber, kFidoLastNumber + 1) - 1);
}

bool FidoMessageBase::PositionValid() { return currentNumber != 0; }
bool FidoMessageBase::FindAddresseeFound() { return currentNumber != 0; }

void FidoMessageBase::FindAddresseeFirst(const std::string& name, const std::string& alias) {
  scanName1 = UpperCase(name.substr(0, 35));
  scanName2 = UpperCase(alias.substr(0, 35));
  currentNumber = 0;
  FindAddresseeNext();
}

void FidoMessageBase::FindAddresseeNext() {
  SeekFrom(currentNumber + 1);
  while (currentNumber != 0) {
    ReadHeader();
    const std::string to = UpperCase(GetToName());
    // An empty search name stands for no one, not for an empty addressee.
    const bool named = (!scanName1.empty() && to == scanName1) || (!scanName2.empty() && to == scanName2);
    if (named && status == kDosOk && !GetReceivedFlag()) return;
    SeekNext();
  }
}

void FidoMessageBase::DeleteMessage() {
  CloseMessageFile();
  if (currentNumber < kFidoFirstNumber || currentNumber > kFidoLastNumber) {
    lastStatus = kDosFileNotFound;
    return;
  }
  lastStatus = areaHandle != kNoHandle
                   ? CurrentPlatform().DeleteFileIn(areaHandle, MessageName(currentNumber))
                   : EraseFile(MessagePath(currentNumber));
  MarkNumber(currentNumber, false);
}

void FidoMessageBase::RewriteHeader() {
  if (!msgOpen || !msgFile.Dirty) return;
  if (!msgFile.FlushWindow()) lastStatus = LastFileError != kDosOk ? LastFileError : kDosGeneralFailure;
}

}  // namespace vantrel
