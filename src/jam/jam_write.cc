// Building a new message: clearing it, collecting its text in memory and
// turning control lines into subfields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "jam/crc32.h"
#include "jam/jam_message_base.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// A text this long still leaves room for the CR LF a save may add, and for
// a length that readers take as a signed number.
constexpr size_t kTextLimit = 0x7FFFFFFD;

constexpr size_t kControlLineLimit = 255;

bool StartsWith(std::string_view s, const char* prefix) { return s.starts_with(prefix); }

// `s` without `c` at its start (all of them) and, with `bothEnds`, at its
// end.
std::string_view Trimmed(std::string_view s, char c, bool bothEnds) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (bothEnds && !s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The value of a control line from its 1-based character `from` on: leading
// colons removed, then blanks at both ends, then cut to `limit`.
std::string_view KludgeValue(std::string_view line, size_t from, size_t limit) {
  std::string_view value = from - 1 < line.size() ? line.substr(from - 1) : std::string_view();
  value = Trimmed(Trimmed(value, ':', false), ' ', true);
  return value.substr(0, limit);
}

}  // namespace

void JamMessageBase::BeginNewMessage() {
  newText.clear();
  textStatus = kDosOk;
  textPos = 0;
  subfieldsOverflow = false;
  echoFlag = false;
  mailKindChosen = false;
  // A save writes the fixed part and each subfield whole; nothing else of
  // the buffer is stored.
  std::fill(headerBuffer.begin(), headerBuffer.begin() + kJamHeaderFixedSize, 0);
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
  defaultStamp = PackedNow();
  msgDate.clear();
  msgTime.clear();
  dateDefault = true;
  timeDefault = true;
}

void JamMessageBase::JamDefaultDateTexts() {
  if (dateDefault && msgDate.empty()) msgDate = DateText(defaultStamp);
  if (timeDefault && msgTime.empty()) msgTime = TimeText(defaultStamp).substr(0, 5);
}

void JamMessageBase::JamAppendText(const char* from, size_t count) {
  if (textStatus != kDosOk || count == 0) return;  // the text is already lost
  if (count > kTextLimit - newText.size()) {
    textStatus = kJamFileLimit;
    return;
  }
  try {
    newText.append(from, count);
  } catch (const std::bad_alloc&) {
    textStatus = kJamNoMemory;
    return;
  }
  textPos = static_cast<int32_t>(newText.size());
}

void JamMessageBase::WriteChar(char c) {
  if (c == kCR) {
    wrapFlag = false;
  } else if (c != kLF) {
    wrapFlag = true;
  }
  JamAppendText(&c, 1);
}

void JamMessageBase::WriteText(const std::string& s) {
  // The flag follows the last character that is not LF.
  for (size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] != kLF) {
      wrapFlag = s[i - 1] != kCR;
      break;
    }
  }
  JamAppendText(s.data(), s.size());
}

void JamMessageBase::JamAddSubfield(uint16_t id, std::string_view value) {
  const uint64_t size = kJamSubfieldHeadSize + value.size();
  if (header.subfieldLength + size >= kJamSubfieldRoom) {
    // No room: the message can no longer be stored whole.
    subfieldsOverflow = true;
    return;
  }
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
  std::string_view line = std::string_view(kludge).substr(0, kControlLineLimit);
  if (!line.empty() && line[0] == kControlChar) line.remove_prefix(1);
  if (StartsWith(line, "PID")) {
    JamAddSubfield(kJamPid, KludgeValue(line, 4, 40));
  } else if (StartsWith(line, "MSGID")) {
    const std::string_view value = KludgeValue(line, 6, 100);
    JamAddSubfield(kJamMsgId, value);
    header.msgIdCrc = JamStringCrc(value);
  } else if (StartsWith(line, "INTL") || StartsWith(line, "TOPT") || StartsWith(line, "FMPT")) {
    // The addresses are stored as subfields of their own at save time.
  } else if (StartsWith(line, "REPLY")) {
    const std::string_view value = KludgeValue(line, 8, 100);
    JamAddSubfield(kJamReplyId, value);
    header.replyCrc = JamStringCrc(value);
  } else if (StartsWith(line, "PATH")) {
    JamAddSubfield(kJamPath2D, KludgeValue(line, 5, std::string::npos));
  } else {
    JamAddSubfield(kJamFtsKludge, Trimmed(line, ' ', true));
  }
}

}  // namespace vantrel
