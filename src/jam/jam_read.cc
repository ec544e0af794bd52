// Reading a message: its header with the subfields (control lines rebuilt
// for the reader), and its text character by character and line by line.
// Every length and offset taken from the area is bounded before use.
#include <algorithm>
#include <cstring>
#include <limits>

#include "jam/jam_message_base.h"
#include "jam/unix_time.h"
#include "msgbase/line_wrap.h"
#include "support/coding.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr uint32_t kTextWindowSize = 4001;
// The text window starts this many bytes before the one asked for.
constexpr int32_t kTextWindowLead = 80;
constexpr uint16_t kControlLimit = 2000;
constexpr uint32_t kValueMax = 255;

// How many characters of a subfield's value are taken; 0 = not used.
size_t ValueLimit(uint16_t id) {
  switch (id) {
    case kJamOAddress:
    case kJamDAddress: return 128;
    case kJamSenderName:
    case kJamReceiverName: return 65;
    case kJamSubject:
    case kJamEnclosedFile:
    case kJamFileRequestName: return 100;
    case kJamMsgId:
    case kJamReplyId:
    case kJamPid:
    case kJamTrace:
    case kJamFtsKludge:
    case kJamSeenBy2D:
    case kJamPath2D:
    case kJamFlags: return 240;
    default: return 0;
  }
}

// The text a control subfield's value is prefixed with for the reader.
const char* ControlPrefix(uint16_t id) {
  switch (id) {
    case kJamMsgId: return "\x01MSGID: ";
    case kJamReplyId: return "\x01REPLY: ";
    case kJamPid: return "\x01PID: ";
    case kJamTrace: return "\x01Via ";
    case kJamFtsKludge: return "\x01";
    case kJamSeenBy2D: return "SEEN-BY: ";
    case kJamPath2D: return "\x01PATH: ";
    case kJamFlags: return "\x01""FLAGS: ";
    default: return nullptr;
  }
}

// The two digits of the last two decimal places of v.
char TensDigit(uint16_t v) { return static_cast<char>('0' + v / 10 % 10); }
char UnitDigit(uint16_t v) { return static_cast<char>('0' + v % 10); }

}  // namespace

uint16_t JamMessageBase::JamFillHeaderWindow(uint32_t start, uint32_t firstBytes) {
  uint16_t got = 0;
  // Going on from the window (a scan) or back from it, the whole window is
  // read; a first read after a seek (a read by number), or a second one
  // from the same place, needs one header with its subfields only.
  const bool fromWindow =
      headerWindowFill > 0 && start != headerWindowStart &&
      uint64_t{start} <= uint64_t{headerWindowStart} + headerWindowFill + kJamHeaderBufferSize;
  const auto size = static_cast<uint16_t>(
      fromWindow ? headerWindow.size() : std::min<size_t>(firstBytes, headerWindow.size()));
  headerWindowStart = start;
  headerWindowFill = 0;
  SeekChecked(headerFile, start);
  if (!BlockReadRetry(headerFile, headerWindow.data(), size, got)) return LastFileError;
  headerWindowFill = std::min<uint32_t>(got, size);
  headerWindowAtEnd = got < size;
  return kDosOk;
}

namespace {

// The bytes of a header read by number: enough for most headers whole; a
// longer one is read again (JamReadHeaderAt).
constexpr uint32_t kPeekBytes = 1024;

// The bytes of the header at hand that the subfield walk can look at: up
// to a subfield starting below the declared length, with its longest value.
uint64_t HeaderBytesWalked(uint32_t subfieldLength) {
  return std::min<uint64_t>(kJamHeaderBufferSize,
                            uint64_t{kJamHeaderFixedSize} +
                                std::min(subfieldLength, kJamSubfieldRoom - 1) +
                                kJamSubfieldHeadSize + 255);
}

}  // namespace

uint16_t JamMessageBase::JamPeekHeader(uint32_t offset, JamMessageHeader& out) {
  auto inWindow = [&] {
    return offset >= headerWindowStart &&
           uint64_t{offset} + kJamHeaderFixedSize <= uint64_t{headerWindowStart} + headerWindowFill;
  };
  if (!inWindow()) {
    // Stepping backwards, the window ends just after the whole header, so
    // that the headers before it are in it as well.
    uint32_t start = offset;
    if (headerWindowFill > 0 && offset < headerWindowStart) {
      const uint64_t end = uint64_t{offset} + kJamHeaderBufferSize;
      start = end > headerWindow.size() ? static_cast<uint32_t>(end - headerWindow.size()) : 0;
    }
    if (const uint16_t rc = JamFillHeaderWindow(start, kPeekBytes); rc != kDosOk) return rc;
    if (!inWindow() && start != offset) {
      // Not whole in a window placed for stepping backwards: read from the
      // header itself, which tells whether the file holds it.
      if (const uint16_t rc = JamFillHeaderWindow(offset, kPeekBytes); rc != kDosOk) return rc;
    }
    if (!inWindow()) return kMessageDamaged;
  }
  out = DecodeJamMessageHeader(std::span<const uint8_t, kJamHeaderFixedSize>(
      headerWindow.data() + (offset - headerWindowStart), kJamHeaderFixedSize));
  return kDosOk;
}

bool JamMessageBase::JamFileReaches(FileVar& file, uint32_t& known, uint64_t end, const char* sizeWhat) {
  if (end <= known) return true;
  uint16_t rc = kDosOk;
  const uint32_t size = FileSizeOf(file, &rc);
  if (rc != kDosOk) {
    JamNoteFault(rc, sizeWhat);
    return true;  // the fault is noted; nothing more is known
  }
  known = size;
  return end <= known;
}

void JamMessageBase::JamCheckHeaderRead(uint32_t offset) {
  if (int64_t{header.messageNumber} != currentNumber) JamNoteFault(kMessageDamaged, "header number");
  // The subfields the header claims, within what a reader takes of them,
  // and all of them in the file.
  // The read itself shows the ones a reader takes; the file's size is
  // asked only of subfields longer than that.
  const uint64_t claimed = kJamHeaderFixedSize + uint64_t{std::min(header.subfieldLength, kJamSubfieldRoom)};
  bool subfieldsCut = headerBytes < claimed;
  if (!subfieldsCut && header.subfieldLength > kJamSubfieldRoom) {
    subfieldsCut = !JamFileReaches(headerFile, headerFileKnown,
                                   uint64_t{offset} + kJamHeaderFixedSize + header.subfieldLength,
                                   "size of the .jhr file");
  }
  if (subfieldsCut) JamNoteFault(kMessageDamaged, "subfields past the end of the .jhr file");
  const uint64_t textEndAt = uint64_t{header.textOffset} + header.textLength;
  if (textEndAt > std::numeric_limits<int32_t>::max() ||
      !JamFileReaches(textFile, textFileKnown, textEndAt, "size of the .jdt file")) {
    JamNoteFault(kMessageDamaged, "text past the end of the .jdt file");
  }
}

uint16_t JamMessageBase::JamReadHeaderAt(uint32_t offset) {
  // The bytes a direct read of 4076 bytes at offset would give, taken from
  // the header window when it holds them: all 4076 or all the subfield walk
  // can look at, or, when the window reached the end of the file, a whole
  // header up to that end.
  const uint64_t start = headerWindowStart;
  const uint64_t end = start + headerWindowFill;
  uint64_t take = 0;
  if (offset >= start && offset + uint64_t{kJamHeaderBufferSize} <= end) {
    take = kJamHeaderBufferSize;
  } else if (offset >= start && offset + uint64_t{kJamHeaderFixedSize} <= end) {
    const uint32_t subfields = GetU32(headerWindow.data() + (offset - start) + 8);
    if (offset + HeaderBytesWalked(subfields) <= end) {
      take = HeaderBytesWalked(subfields);
    } else if (headerWindowAtEnd &&
               offset + kJamHeaderFixedSize + uint64_t{std::min(subfields, kJamSubfieldRoom)} <=
                   end) {
      take = end - offset;
    }
  }
  if (take == 0) {
    if (const uint16_t rc = JamFillHeaderWindow(offset, kJamHeaderBufferSize); rc != kDosOk) {
      headerBytes = 0;
      return rc;
    }
    take = std::min(headerWindowFill, kJamHeaderBufferSize);
  }
  const uint8_t* from = headerWindow.data() + (offset - headerWindowStart);
  // The subfield walk never looks further than a subfield starting below
  // the declared length and its longest value; the rest need not be copied.
  if (take >= kJamHeaderFixedSize) take = std::min(take, HeaderBytesWalked(GetU32(from + 8)));
  std::copy(from, from + take, headerBuffer.begin());
  headerBytes = static_cast<uint32_t>(take);
  // A header cut short by the end of the file reads as zeros, never as
  // what an earlier header left in the buffer.
  if (headerBytes < kJamHeaderFixedSize) {
    std::fill(headerBuffer.begin() + headerBytes, headerBuffer.begin() + kJamHeaderFixedSize, 0);
  }
  header = DecodeJamMessageHeader(
      std::span<const uint8_t, kJamHeaderFixedSize>(headerBuffer.data(), kJamHeaderFixedSize));
  headerAsRead = header;
  return kDosOk;
}

void JamMessageBase::JamAddControlLine(const char* prefix, const char* value, size_t length) {
  // Characters past the buffer's limit are dropped, the CR included.
  auto put = [&](const char* from, size_t count) {
    const size_t room = kControlLimit + 1 - std::min<size_t>(controlLength, kControlLimit + 1);
    const size_t n = std::min(count, room);
    std::memcpy(controlBuffer.data() + controlLength, from, n);
    controlLength = static_cast<uint16_t>(controlLength + n);
  };
  put(prefix, std::strlen(prefix));
  put(value, length);
  put(&kCR, 1);
}

void JamMessageBase::JamWalkSubfields(int only) {
  const uint64_t avail = headerBytes > kJamHeaderFixedSize ? headerBytes - kJamHeaderFixedSize : 0;
  const uint8_t* area = headerBuffer.data() + kJamHeaderFixedSize;
  // p counts from 1 and addresses byte p - 1 of the subfield area.
  uint64_t p = 1;
  while (p < kJamSubfieldRoom && p <= header.subfieldLength) {
    const uint64_t at = p - 1;
    if (at + kJamSubfieldHeadSize > avail) break;
    const JamSubfield sub = DecodeJamSubfield(
        std::span<const uint8_t, kJamSubfieldHeadSize>(area + at, kJamSubfieldHeadSize));
    // A value longer than 255 bytes (a long SEEN-BY or PATH of another
    // program) is cut to its first 255; the walk goes on by its full length.
    const size_t length =
        std::min<size_t>(std::min<uint32_t>(sub.dataLength, kValueMax), ValueLimit(sub.id));
    if (at + kJamSubfieldHeadSize + length > avail) break;
    p += kJamSubfieldHeadSize + uint64_t{sub.dataLength};
    if (only >= 0 && sub.id != only) continue;
    // The value goes straight into the field it sets, whose room is kept
    // from message to message.
    const char* value = reinterpret_cast<const char*>(area + at + kJamSubfieldHeadSize);
    switch (sub.id) {
      case kJamOAddress: JamTakeAddress(origParsed, value, length, origAddress); break;
      case kJamDAddress: JamTakeAddress(destParsed, value, length, destAddress); break;
      case kJamSenderName: fromName.assign(value, length); break;
      case kJamReceiverName: toName.assign(value, length); break;
      case kJamSubject: subject.assign(value, length); break;
      case kJamEnclosedFile:
        if (GetFileAttachFlag()) subject.assign(value, length);
        break;
      case kJamFileRequestName:
        if (GetFileRequestFlag()) subject.assign(value, length);
        break;
      default:
        if (const char* prefix = ControlPrefix(sub.id)) {
          JamAddControlLine(prefix, value, length);
          if (sub.id == kJamMsgId) msgIdValue.assign(value, length);
        }
        break;
    }
  }
}

void JamMessageBase::JamTakeAddress(JamParsedAddress& memo, const char* value, size_t length,
                                    NetAddress& addr) {
  // Messages one after the other often carry the same address: a text
  // equal to the one parsed last gives what it gave then.
  if (!memo.known || memo.text.size() != length || memo.text.compare(0, length, value, length) != 0) {
    memo.text.assign(value, length);
    memo.addr = NetAddress{};
    ParseAddress(memo.text, NetAddress{}, memo.addr);
    memo.known = true;
  }
  addr = memo.addr;
}

void JamMessageBase::ReadHeader() {
  lastStatus = kDosOk;
  msgIdValue.clear();
  wrapFlag = false;
  fromName.clear();
  toName.clear();
  subject.clear();
  controlLength = 0;
  // A message without address subfields has no addresses, whatever the
  // message read before it had.
  origAddress = NetAddress{};
  destAddress = NetAddress{};
  if (!PositionValid()) return;
  int64_t record = 0;
  lastStatus = JamLocateIndex(record);
  if (lastStatus != kDosOk) {
    JamNoteFault(lastStatus, "index record");
    return;
  }
  const JamIndexRecord* rec = JamCurrentRecord();
  if (rec == nullptr) {
    lastStatus = kDosReadPastEnd;
    JamNoteFault(kMessageDamaged, "index record past the end of the .jdx file");
    return;
  }
  if (!rec->HoldsMessage()) {
    // A deleted record points at no header: the message read is empty,
    // with no number, and counts as deleted.
    std::fill(headerBuffer.begin(), headerBuffer.begin() + kJamHeaderFixedSize, 0);
    header = JamMessageHeader{};
    header.attributes = kJamDeleted;
    headerAsRead = header;
    headerBytes = 0;
    return;
  }
  // What is not a whole header of this area reads as no header at all:
  // the fault says what is wrong.
  auto damaged = [&](const char* what) {
    JamNoteFault(kMessageDamaged, what);
    lastStatus = kMessageDamaged;
    std::fill(headerBuffer.begin(), headerBuffer.begin() + kJamHeaderFixedSize, 0);
    header = JamMessageHeader{};
    headerAsRead = header;
    headerBytes = 0;
  };
  if (rec->headerOffset < kJamHeaderInfoSize) {
    damaged("header offset inside the header info");
    return;
  }
  const uint32_t offset = rec->headerOffset;
  lastStatus = JamReadHeaderAt(offset);
  if (lastStatus != kDosOk) {
    JamNoteFault(lastStatus, "header");
    return;
  }
  if (headerBytes < kJamHeaderFixedSize) {
    damaged("header past the end of the .jhr file");
    return;
  }
  if (header.signature != kJamSignature) {
    damaged("header signature");
    return;
  }
  // A header marked deleted is no message: what it points at no longer
  // needs to be there.
  if ((header.attributes & kJamDeleted) == 0) JamCheckHeaderRead(offset);
  DateTimeRec written;
  UnixToDateTime(header.dateWritten, written);
  // MM-DD-YY and HH:MM, as the date masks "MM-DD-YY" and "HH:II" give them.
  char date[9] = {TensDigit(written.month), UnitDigit(written.month), '-',
                  TensDigit(written.day),   UnitDigit(written.day),   '-',
                  TensDigit(written.year),  UnitDigit(written.year),  '\0'};
  char time[6] = {TensDigit(written.hour),   UnitDigit(written.hour), ':',
                  TensDigit(written.minute), UnitDigit(written.minute), '\0'};
  msgDate.assign(date, 8);
  msgTime.assign(time, 5);
  JamWalkSubfields(-1);
}

namespace {

// Where the current message's text begins, kept within the positions a
// 32-bit text position can hold.
int32_t TextStart(const JamMessageHeader& header) {
  return static_cast<int32_t>(
      std::min<uint32_t>(header.textOffset, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void JamMessageBase::RewindText() {
  wrapFlag = false;
  const int32_t start = TextStart(header);
  textEnd = static_cast<int32_t>(std::min<int64_t>(
      int64_t{start} + header.textLength - 1, std::numeric_limits<int32_t>::max() - 1));
  textPos = controlLength > 0 ? -static_cast<int32_t>(controlLength) : start;
}

inline char JamMessageBase::JamTakeChar() {
  const int64_t at = int64_t{textPos} - textWindowStart;
  if (textPos >= 0 && at >= 0 && at < textWindowFill && textPos < std::numeric_limits<int32_t>::max()) {
    ++textPos;
    return static_cast<char>(textBuffer[static_cast<size_t>(at)]);
  }
  return JamReadCharSlow();
}

inline bool JamMessageBase::JamAtTextEnd() const {
  return textPos >= 0 && (textPos > textEnd || textPos < TextStart(header));
}

char JamMessageBase::ReadChar() { return JamTakeChar(); }

bool JamMessageBase::AtTextEnd() { return JamAtTextEnd(); }

void JamMessageBase::JamFillTextWindow() {
  // Going on from the window (texts read one after the other) the whole
  // window is read; after a jump (a message read by number), what is left
  // of this text.
  const bool fromWindow =
      textWindowFill > 0 && textPos >= textWindowStart &&
      int64_t{textPos} <= int64_t{textWindowStart} + textWindowFill + kTextWindowSize;
  textWindowStart = std::max(textPos - kTextWindowLead, 0);
  uint32_t size = kTextWindowSize;
  if (!fromWindow && textPos <= textEnd) {
    size = static_cast<uint32_t>(std::min<int64_t>(size, int64_t{textEnd} + 1 - textWindowStart));
  }
  uint16_t got = 0;
  SeekChecked(textFile, static_cast<uint32_t>(textWindowStart));
  lastStatus = BlockReadRetry(textFile, textBuffer.data(), static_cast<uint16_t>(size), got)
                   ? kDosOk
                   : LastFileError;
  textWindowFill = std::min<uint16_t>(got, static_cast<uint16_t>(size));
  if (lastStatus != kDosOk) JamNoteFault(lastStatus, "text");
}

void JamMessageBase::JamTextCutShort() {
  // The text file ends before the text does: a NUL is its last character.
  textEnd = std::min(textEnd, textPos);
  if (lastStatus == kDosOk) JamNoteFault(kMessageDamaged, "text past the end of the .jdt file");
}

char JamMessageBase::JamReadCharSlow() {
  const int32_t start = TextStart(header);
  if (textPos < 0) {
    if (textPos < -static_cast<int32_t>(controlLength)) textPos = -static_cast<int32_t>(controlLength);
    if (textPos < 0) {
      const char c = static_cast<char>(controlBuffer[static_cast<size_t>(controlLength + textPos)]);
      ++textPos;
      if (textPos == 0) textPos = start;
      return c;
    }
    textPos = start;
  }
  if (textPos == std::numeric_limits<int32_t>::max()) return 0;
  if (textPos < textWindowStart || int64_t{textPos} >= int64_t{textWindowStart} + textWindowFill) {
    JamFillTextWindow();
  }
  const int32_t at = textPos - textWindowStart;
  char c = 0;
  if (at < textWindowFill) {
    c = static_cast<char>(textBuffer[static_cast<size_t>(at)]);
  } else {
    JamTextCutShort();
  }
  ++textPos;
  return c;
}

std::span<const uint8_t> JamMessageBase::JamTextSpan() {
  const int32_t start = TextStart(header);
  if (textPos < 0) {
    if (textPos < -static_cast<int32_t>(controlLength)) textPos = -static_cast<int32_t>(controlLength);
    if (textPos < 0) {
      return std::span<const uint8_t>(controlBuffer.data() + (controlLength + textPos),
                                      static_cast<size_t>(-textPos));
    }
    textPos = start;
  }
  if (JamAtTextEnd()) return {};
  if (textPos < textWindowStart || int64_t{textPos} >= int64_t{textWindowStart} + textWindowFill) {
    JamFillTextWindow();
  }
  const int32_t at = textPos - textWindowStart;
  if (at >= textWindowFill) {
    static constexpr uint8_t kNul = 0;
    JamTextCutShort();
    return std::span<const uint8_t>(&kNul, 1);
  }
  const int64_t count = std::min<int64_t>(textWindowFill - at, int64_t{textEnd} + 1 - textPos);
  return std::span<const uint8_t>(textBuffer.data() + at, static_cast<size_t>(count));
}

std::string JamMessageBase::ReadLine(uint16_t maxLen) {
  LineWrapper wrapper({std::clamp<size_t>(maxLen, 1, 255), true, true}, wrapFlag);
  // The control lines and the text run on into each other: the position
  // after the last control character is the text's start.
  const int32_t start = TextStart(header);
  auto position = [start](int64_t p) { return p == 0 ? start : static_cast<int32_t>(p); };
  while (!wrapper.Finished()) {
    const std::span<const uint8_t> bytes = JamTextSpan();
    if (bytes.empty()) {
      wrapper.EndOfText(textPos);
      break;
    }
    const int32_t at = textPos;
    textPos = position(int64_t{at} + static_cast<int64_t>(wrapper.Take(bytes, at)));
  }
  textPos = position(wrapper.NextPos());
  wrapFlag = wrapper.Wrapped();
  return wrapper.TakeLine();
}

}  // namespace vantrel
