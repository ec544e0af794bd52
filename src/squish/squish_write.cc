// Building a new message: the header fields, the attribute bits and the
// text, which is kept in memory until it is saved.
#include <algorithm>

#include "squish/squish_message_base.h"

namespace vantrel {

namespace {

// At most size - 1 characters and a NUL; the rest of the field zero.
template <size_t N>
void PutName(std::array<uint8_t, N>& field, const std::string& s, uint8_t size) {
  // Clearing the whole field first keeps the tail of a longer earlier name from staying behind the
  // new text and its NUL.
  field.fill(0);
  StrToAsciiz(s, size, field.data());
}

}  // namespace

// Must run before the setters and text writers below: it replaces the whole header and empties the
// text, date and time, so a value set earlier is lost. It also drops textCut_, which otherwise
// stays set from the message before.
void SquishMessageBase::BeginNewMessage() {
  header_ = SquishMessageHeader();
  frame_ = SquishFrameHeader();
  frame_.frameId = 0;
  headerRead_ = false;
  text_.clear();
  textCut_ = false;
  dateText_.clear();
  timeText_.clear();
}

void SquishMessageBase::SetDestAddress(const NetAddress& addr) { header_.destAddress = addr; }
void SquishMessageBase::SetOrigAddress(const NetAddress& addr) { header_.origAddress = addr; }
void SquishMessageBase::SetFromName(const std::string& name) { PutName(header_.from, name, 35); }
void SquishMessageBase::SetToName(const std::string& name) { PutName(header_.to, name, 35); }
void SquishMessageBase::SetSubject(const std::string& subject) { PutName(header_.subject, subject, 72); }
// The number is stored as its 32-bit pattern, so a negative one comes back as a large unsigned
// value: -1 becomes 0xFFFFFFFF.
void SquishMessageBase::SetReplyTo(int32_t number) {
  header_.replyTo = static_cast<uint32_t>(number);
}
// Writes slot 0 of the reply list and leaves the other slots as they are.
void SquishMessageBase::SetFirstReply(int32_t number) {
  header_.replies[0] = static_cast<uint32_t>(number);
}
// Keeps at most the first 8 characters; a shorter text is stored whole, without padding.
void SquishMessageBase::SetDateText(const std::string& date) { dateText_ = date.substr(0, 8); }
void SquishMessageBase::SetTimeText(const std::string& time) { timeText_ = time.substr(0, 8); }

// Takes a mask, not a bit number, and leaves the attribute bits outside it unchanged.
void SquishMessageBase::SetAttribute(uint32_t bit, bool on) {
  if (on) {
    header_.attributes |= bit;
  } else {
    header_.attributes &= ~bit;
  }
}

void SquishMessageBase::SetLocalFlag(bool on) { SetAttribute(kSquishLocal, on); }
void SquishMessageBase::SetHoldFlag(bool on) { SetAttribute(kSquishHold, on); }
void SquishMessageBase::SetReceivedFlag(bool on) { SetAttribute(kSquishReceived, on); }
void SquishMessageBase::SetPrivateFlag(bool on) { SetAttribute(kSquishPrivate, on); }
void SquishMessageBase::SetCrashFlag(bool on) { SetAttribute(kSquishCrash, on); }
// Accepted but without effect: no attribute bit changes.
void SquishMessageBase::SetDirectFlag(bool /*on*/) {}
void SquishMessageBase::SetKillSentFlag(bool on) { SetAttribute(kSquishKillSent, on); }
void SquishMessageBase::SetSentFlag(bool on) { SetAttribute(kSquishSent, on); }
void SquishMessageBase::SetFileAttachFlag(bool on) { SetAttribute(kSquishFileAttach, on); }
void SquishMessageBase::SetReceiptRequestFlag(bool on) { SetAttribute(kSquishReceiptRequest, on); }
void SquishMessageBase::SetAuditRequestFlag(bool on) { SetAttribute(kSquishAuditRequest, on); }
void SquishMessageBase::SetIsReceiptFlag(bool on) { SetAttribute(kSquishIsReceipt, on); }
void SquishMessageBase::SetFileRequestFlag(bool on) { SetAttribute(kSquishFileRequest, on); }
// An echo message is not yet scanned out; any other message counts as
// scanned already.
void SquishMessageBase::SetEchoFlag(bool on) { SetAttribute(kSquishScanned, !on); }
void SquishMessageBase::SetMailKind(uint8_t /*kind*/) {}

// Characters past the limit are dropped, and textCut_ remembers that the text is incomplete.
void SquishMessageBase::WriteChar(char c) {
  if (text_.size() < kSquishTextLimit) {
    text_.push_back(c);
  } else {
    textCut_ = true;
  }
}

void SquishMessageBase::WriteText(const std::string& s) {
  // The min keeps the unsigned subtraction from wrapping. With 33990 characters held, room is 10:
  // a string of 25 adds its first 10 and sets textCut_, while one of exactly 10 fits without
  // setting it.
  const size_t room = kSquishTextLimit - std::min<size_t>(text_.size(), kSquishTextLimit);
  text_.append(s, 0, std::min(room, s.size()));
  if (s.size() > room) textCut_ = true;
}

}  // namespace vantrel
