// Building a new message: clearing it, collecting its text (spilling a long
// text to a temporary file) and turning control lines into subfields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// Characters the text buffer takes while a message is built.
constexpr int32_t kTextBufferRoom = 4000;
// A text that can no longer be saved whole (its spill file is gone).
constexpr uint16_t kTextIncomplete = kDosInvalidHandle;
// DOS "cannot make directory entry": no spill file could be created.
constexpr uint16_t kDosCannotMake = 82;

constexpr size_t kControlLineLimit = 255;

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value of a control line from its 1-based character `from` on: leading
// colons removed, then blanks at both ends, then cut to `limit`.
std::string KludgeValue(const std::string& line, size_t from, size_t limit) {
  std::string value = from - 1 < line.size() ? line.substr(from - 1) : std::string();
  value = TrimChar(TrimLeftChar(value, ':'), ' ');
  if (value.size() > limit) value.resize(limit);
  return value;
}

}  // namespace

void JamMessageBase::JamDiscardSpill() {
  if (spillFile.IsOpen()) {
    uint16_t rc = CloseFile(spillFile);
    if (rc != kDosOk) lastStatus = rc;
  }
  if (!spillName.empty()) {
    uint16_t rc = EraseFile(spillName);
    if (rc != kDosOk) lastStatus = rc;
    spillName.clear();
  }
}

void JamMessageBase::BeginNewMessage() {
  JamDiscardSpill();
  spillStatus = kDosOk;
  textWindowStart = 0;
  textPos = 0;
  // The text buffer now holds the message being built, not text-file bytes.
  textWindowFill = 0;
  std::fill(headerBuffer.begin(), headerBuffer.end(), 0);
  header = JamMessageHeader{};
  headerAsRead.reset();
  header.msgIdCrc = kJamNoCrc;
  header.replyCrc = kJamNoCrc;
  header.passwordCrc = kJamNoCrc;
  headerBytes = 0;
  toName.clear();
  fromName.clear();
  subject.clear();
  origAddress = NetAddress{};
  destAddress = NetAddress{};
  const DosDateTime now = PackedNow();
  msgDate = DateText(now);
  msgTime = TimeText(now).substr(0, 5);
}

void JamMessageBase::WriteChar(char c) {
  if (c == kCR) {
    wrapFlag = false;
  } else if (c != kLF) {
    wrapFlag = true;
  }
  if (spillStatus != kDosOk) return;  // the text is already lost
  const int64_t used = static_cast<int64_t>(textPos) - textWindowStart;
  const bool building = textWindowStart == 0 || (textWindowStart > 0 && spillFile.IsOpen());
  if (!building || used < 0 || used > kTextBufferRoom || textPos == INT32_MAX) {
    // Not a message under construction (nothing begun, or its spilled
    // text already went into the area): never store outside the buffer.
    spillStatus = kTextIncomplete;
    return;
  }
  if (used == kTextBufferRoom) {
    if (!spillFile.IsOpen()) {
      spillName = UniqueFileName(std::string());
      if (spillName.empty()) {
        spillStatus = kDosCannotMake;
        lastStatus = spillStatus;
        return;
      }
      AssignFileChecked(spillFile, spillName);
      const uint16_t rc = OpenTempFile(spillFile, 1);
      if (rc != kDosOk) {
        spillStatus = rc;
        lastStatus = rc;
        return;
      }
    }
    SeekChecked(spillFile, static_cast<uint32_t>(textWindowStart));
    if (!BlockWriteRetry(spillFile, textBuffer.data(), static_cast<uint16_t>(used))) {
      spillStatus = LastFileError;
      lastStatus = spillStatus;
      return;
    }
    lastStatus = kDosOk;
    textWindowStart = static_cast<int32_t>(spillFile.position);
  }
  textBuffer[static_cast<size_t>(textPos - textWindowStart)] = static_cast<uint8_t>(c);
  ++textPos;
}

int32_t JamMessageBase::JamTextRoom() const {
  if (spillStatus != kDosOk) return 0;
  const int64_t used = static_cast<int64_t>(textPos) - textWindowStart;
  const bool building = textWindowStart == 0 || (textWindowStart > 0 && spillFile.IsOpen());
  if (!building || used < 0 || used >= kTextBufferRoom) return 0;
  return static_cast<int32_t>(
      std::min<int64_t>(kTextBufferRoom - used, int64_t{INT32_MAX} - 1 - textPos));
}

void JamMessageBase::WriteText(const std::string& s) {
  const char* from = s.data();
  const char* const end = from + s.size();
  while (from < end) {
    const int32_t room = JamTextRoom();
    if (room <= 0) {
      WriteChar(*from++);
      continue;
    }
    const auto count = static_cast<int32_t>(std::min<ptrdiff_t>(room, end - from));
    std::memcpy(textBuffer.data() + (textPos - textWindowStart), from, static_cast<size_t>(count));
    textPos += count;
    // The flag follows the last character of the run that is not LF.
    for (const char* p = from + count; p > from; --p) {
      if (p[-1] != kLF) {
        wrapFlag = p[-1] != kCR;
        break;
      }
    }
    from += count;
  }
}

void JamMessageBase::JamAddSubfield(uint16_t id, const std::string& value) {
  const uint64_t size = kJamSubfieldHeadSize + value.size();
  if (header.subfieldLength + size >= kJamSubfieldRoom) return;  // no room: dropped
  uint8_t* p = headerBuffer.data() + kJamHeaderFixedSize + header.subfieldLength;
  JamSubfield sub;
  sub.id = id;
  sub.dataLength = static_cast<uint32_t>(value.size());
  Encode(sub, std::span<uint8_t, kJamSubfieldHeadSize>(p, kJamSubfieldHeadSize));
  std::copy(value.begin(), value.end(), p + kJamSubfieldHeadSize);
  header.subfieldLength += static_cast<uint32_t>(size);
}

void JamMessageBase::WriteKludge(const std::string& kludge) {
  // A control line is one text of at most 255 characters, its character 1
  // included: every value then has a length that readers take as it is.
  std::string line = kludge.substr(0, kControlLineLimit);
  if (!line.empty() && line[0] == kControlChar) line.erase(0, 1);
  if (StartsWith(line, "PID")) {
    JamAddSubfield(kJamPid, KludgeValue(line, 4, 40));
  } else if (StartsWith(line, "MSGID")) {
    const std::string value = KludgeValue(line, 6, 100);
    JamAddSubfield(kJamMsgId, value);
    header.msgIdCrc = JamStringCrc(value);
  } else if (StartsWith(line, "INTL") || StartsWith(line, "TOPT") || StartsWith(line, "FMPT")) {
    // The addresses are stored as subfields of their own at save time.
  } else if (StartsWith(line, "REPLY")) {
    const std::string value = KludgeValue(line, 8, 100);
    JamAddSubfield(kJamReplyId, value);
    header.replyCrc = JamStringCrc(value);
  } else if (StartsWith(line, "PATH")) {
    JamAddSubfield(kJamPath2D, KludgeValue(line, 5, std::string::npos));
  } else {
    JamAddSubfield(kJamFtsKludge, TrimChar(line, ' '));
  }
}

}  // namespace vantrel
