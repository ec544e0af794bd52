// The simple accessors: names, subject, addresses, date and time texts,
// header fields and attribute flags of the message being built or read.
#include <algorithm>
#include <limits>

#include "jam/jam_message_base.h"

namespace vantrel {

namespace {

// Longer values are cut without an error: a 70-character name keeps its first 65 characters. An
// empty value is stored as it is.
constexpr size_t kNameLimit = 65;
constexpr size_t kSubjectLimit = 100;
constexpr size_t kDateLimit = 8;
constexpr size_t kTimeLimit = 5;

// Sets `to` to at most `limit` characters of `s`, in the memory `to` holds
// already where it is large enough.
void AssignCut(std::string& to, const std::string& s, size_t limit) { to.assign(s, 0, limit); }

}  // namespace

// One string shared by every JamMessageBase object, so GetMsgIdText on one object gives back
// whatever was stored last through another.
std::string JamMessageBase::msgIdValue;

void JamMessageBase::SetDestAddress(const NetAddress& addr) { destAddress = addr; }
void JamMessageBase::SetOrigAddress(const NetAddress& addr) { origAddress = addr; }
// Names, subject and addresses are kept in members beside the fixed header. RewriteHeader writes
// the fixed header alone, so a change made here does not reach an existing message through it.
void JamMessageBase::SetFromName(const std::string& name) { AssignCut(fromName, name, kNameLimit); }
void JamMessageBase::SetToName(const std::string& name) { AssignCut(toName, name, kNameLimit); }
void JamMessageBase::SetSubject(const std::string& s) { AssignCut(subject, s, kSubjectLimit); }
void JamMessageBase::SetCost(uint16_t cost) { header.cost = cost; }
// Message links are unsigned in the header and signed in this interface. The casts undo each
// other: -1 is stored as 4294967295 and GetReplyTo returns -1 again.
void JamMessageBase::SetReplyTo(int32_t number) { header.replyTo = static_cast<uint32_t>(number); }
void JamMessageBase::SetFirstReply(int32_t number) {
  header.firstReply = static_cast<uint32_t>(number);
}
void JamMessageBase::SetNextReply(int32_t number) {
  header.nextReply = static_cast<uint32_t>(number);
}
// Date and time have separate flags, so setting one leaves the other's default standing. An empty
// text also counts as set.
void JamMessageBase::SetDateText(const std::string& date) {
  AssignCut(msgDate, date, kDateLimit);
  dateDefault = false;
}
void JamMessageBase::SetTimeText(const std::string& time) {
  AssignCut(msgTime, time, kTimeLimit);
  timeDefault = false;
}
// The kind goes into a member and leaves the header's type bits alone. GetMailKind reads those
// bits, so it does not report this value by itself. The second flag is needed because 0 is a valid
// kind and could not mean "not chosen".
void JamMessageBase::SetMailKind(uint8_t kind) {
  mailKind = kind;
  mailKindChosen = true;
}
void JamMessageBase::SetEchoFlag(bool on) { echoFlag = on; }

// Changes the header in memory only; RewriteHeader brings it to disk. MergeHeader compares each
// bit with the state as read, so a bit switched on and off again counts as unchanged and keeps its
// value on disk.
void JamMessageBase::JamSetAttribute(uint32_t bit, bool on) {
  if (on) {
    header.attributes |= bit;
  } else {
    header.attributes &= ~bit;
  }
}

void JamMessageBase::SetLocalFlag(bool on) { JamSetAttribute(kJamLocal, on); }
void JamMessageBase::SetHoldFlag(bool on) { JamSetAttribute(kJamHold, on); }
// FindAddresseeNext passes over headers that carry this bit, so a message marked here and
// rewritten no longer turns up in a later scan.
void JamMessageBase::SetReceivedFlag(bool on) { JamSetAttribute(kJamRead, on); }
void JamMessageBase::SetPrivateFlag(bool on) { JamSetAttribute(kJamPrivate, on); }
void JamMessageBase::SetCrashFlag(bool on) { JamSetAttribute(kJamCrash, on); }
void JamMessageBase::SetDirectFlag(bool on) { JamSetAttribute(kJamDirect, on); }
void JamMessageBase::SetKillSentFlag(bool on) { JamSetAttribute(kJamKillSent, on); }
void JamMessageBase::SetSentFlag(bool on) { JamSetAttribute(kJamSent, on); }
void JamMessageBase::SetFileAttachFlag(bool on) { JamSetAttribute(kJamFileAttach, on); }
void JamMessageBase::SetReceiptRequestFlag(bool on) { JamSetAttribute(kJamReceiptRequest, on); }
void JamMessageBase::SetAuditRequestFlag(bool on) { JamSetAttribute(kJamConfirmRequest, on); }
void JamMessageBase::SetIsReceiptFlag(bool /*on*/) {}  // JAM has no bit for it
void JamMessageBase::SetFileRequestFlag(bool on) { JamSetAttribute(kJamFileRequest, on); }

std::string JamMessageBase::GetMsgIdText() { return msgIdValue; }
std::string JamMessageBase::GetFromName() { return fromName; }
std::string JamMessageBase::GetToName() { return toName; }
std::string JamMessageBase::GetSubject() { return subject; }
// Keeps the low 16 bits: a header cost of 65537 is returned as 1, while the header field stays as
// it is.
uint16_t JamMessageBase::GetCost() { return static_cast<uint16_t>(header.cost); }
std::string JamMessageBase::GetDateText() {
  JamDefaultDateTexts();
  return msgDate;
}
std::string JamMessageBase::GetTimeText() {
  JamDefaultDateTexts();
  return msgTime;
}
int32_t JamMessageBase::GetReplyTo() { return static_cast<int32_t>(header.replyTo); }
int32_t JamMessageBase::GetFirstReply() { return static_cast<int32_t>(header.firstReply); }
int32_t JamMessageBase::GetNextReply() { return static_cast<int32_t>(header.nextReply); }
int32_t JamMessageBase::GetMsgNumber() { return static_cast<int32_t>(header.messageNumber); }
void JamMessageBase::GetOrigAddress(NetAddress& addr) { addr = origAddress; }
void JamMessageBase::GetDestAddress(NetAddress& addr) { addr = destAddress; }

bool JamMessageBase::GetLocalFlag() { return JamHasAttribute(kJamLocal); }
bool JamMessageBase::GetHoldFlag() { return JamHasAttribute(kJamHold); }
bool JamMessageBase::GetCrashFlag() { return JamHasAttribute(kJamCrash); }
bool JamMessageBase::GetDirectFlag() { return JamHasAttribute(kJamDirect); }
bool JamMessageBase::GetKillSentFlag() { return JamHasAttribute(kJamKillSent); }
bool JamMessageBase::GetSentFlag() { return JamHasAttribute(kJamSent); }
bool JamMessageBase::GetFileAttachFlag() { return JamHasAttribute(kJamFileAttach); }
bool JamMessageBase::GetReceiptRequestFlag() { return JamHasAttribute(kJamReceiptRequest); }
bool JamMessageBase::GetAuditRequestFlag() { return JamHasAttribute(kJamConfirmRequest); }
bool JamMessageBase::GetIsReceiptFlag() { return false; }
bool JamMessageBase::GetFileRequestFlag() { return JamHasAttribute(kJamFileRequest); }
bool JamMessageBase::GetReceivedFlag() { return JamHasAttribute(kJamRead); }
bool JamMessageBase::GetPrivateFlag() { return JamHasAttribute(kJamPrivate); }
// No setter stands beside this one: DeleteMessage sets the bit, because the index record and the
// counters must change along with it.
bool JamMessageBase::GetDeletedFlag() { return JamHasAttribute(kJamDeleted); }

// The order of the tests decides when several type bits are set: net with echo gives 2, echo with
// local gives 1.
uint8_t JamMessageBase::GetMailKind() {
  // A header of another program may carry none of the type bits.
  if (JamHasAttribute(kJamTypeNet)) return 2;
  if (JamHasAttribute(kJamTypeEcho)) return 1;
  if (JamHasAttribute(kJamTypeLocal)) return 0;
  return kMailKindUnknown;
}
bool JamMessageBase::GetUnscannedFlag() { return true; }

// Answers from the header in memory, whereas SetPosition moves currentNumber. The two agree only
// once the header of that message has been read.
int32_t JamMessageBase::GetPosition() { return GetMsgNumber(); }
// The number is not checked against the area here. Before a change is written, JamHeaderForChange
// compares currentNumber with the number in the header on disk and refuses a mismatch.
void JamMessageBase::SetPosition(int32_t n) {
  currentNumber = n;
  JamForgetWindows();  // the index and the header are read afresh from here on
}
int32_t JamMessageBase::GetTextPosition() { return textPos; }
void JamMessageBase::SetTextPosition(int32_t p) { textPos = p; }

// Taken from the header info in memory; DeleteMessage lowers it by one, but not below zero.
int32_t JamMessageBase::CountMessages() { return static_cast<int32_t>(headerInfo.activeCount); }
int32_t JamMessageBase::GetHighestActiveNumber() {
  return static_cast<int32_t>(headerInfo.activeCount);
}

// The highest number is worked out in 64 bits and may not fit the result. Clamping turns
// 3000000000 into 2147483647, where a bare cast would give a negative number.
int32_t JamMessageBase::GetHighestNumber() {
  const int64_t highest = JamHighest();
  return static_cast<int32_t>(std::clamp<int64_t>(highest, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace vantrel
