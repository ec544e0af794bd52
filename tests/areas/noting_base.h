// A MessageBase over a real one that notes read faults for chosen
// messages, as a format notes those it meets: for testing what the
// value-type API and the tools make of a message that cannot be read,
// whatever the format itself notices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/message_base.h"

namespace vantrel::testing {

// Wraps a real message base and adds read faults of the test's choosing to those the real one
// notes. Messages, position and text stay with the wrapped base; this object holds the map of
// faults and the notes made from it. A test fills the map, then seeks and reads as usual: the
// seeks step over messages marked kPassedOver, ReadHeader notes the fault of a listed message, and
// Pass brings over what the wrapped base noted itself. Setters, saving and deletion are handed
// straight on, so they act on the real area.
class NotingBase final : public MessageBase {
 public:
  // How a fault shows: noted when the message's header is read (the
  // message is still there), or noted by the seek that passes over it.
  enum class Where { kAtHeader, kPassedOver };
  // Left at its defaults, a fault means a damaged message that can still be reached, noted under
  // its own number when its header is read.
  struct Fault {
    uint16_t code = kMessageDamaged;
    std::string what;
    Where where = Where::kAtHeader;
    // Noted with the message's number, or with 0 as a format that cannot
    // tell it does.
    bool numbered = true;
  };

  // Takes ownership of the base, which must not be null: the calls below use it without a test.
  explicit NotingBase(std::unique_ptr<MessageBase> inner) : inner_(std::move(inner)) {}
  // The faults to note, by message number.
  std::map<int32_t, Fault> faults;

  void Destroy(bool freeObject) override { inner_->Destroy(freeObject); }
  // Reads the real header first, because the message number used for the lookup is asked of the
  // wrapped base afterwards. Faults of the real format are taken over before the chosen one is
  // added, so they come first. The note is made again at each read of the same header.
  void ReadHeader() override {
    inner_->ReadHeader();
    Pass();
    const int32_t number = inner_->GetMsgNumber();
    // Without a valid position there is no message to blame, whatever number the wrapped base
    // gives. The where of the fault is not looked at, so a kPassedOver message reached by
    // SetPosition is noted here as well. A fault for message 3 with numbered false is noted under
    // 0.
    if (auto it = faults.find(number); it != faults.end() && inner_->PositionValid()) {
      NoteReadFault(it->second.numbered ? number : 0, it->second.code, it->second.what);
    }
  }
  // With messages 1 to 3 and a kPassedOver fault on 2, a seek that lands on 2 notes the fault and
  // goes on to 3.
  void SeekFrom(int32_t n) override {
    inner_->SeekFrom(n);
    PassOver();
  }
  void SeekNext() override {
    inner_->SeekNext();
    PassOver();
  }
  // Has a loop of its own because PassOver only moves forward: stepping back from 3 onto a skipped
  // 2 would return to 3, and a backward walk would never get past it. Here the walk goes on to 1,
  // or to an invalid position if nothing is left.
  void SeekPrevious() override {
    inner_->SeekPrevious();
    while (inner_->PositionValid()) {
      // The wrapped base is read directly, not through this object's ReadHeader, so a kAtHeader
      // fault is not noted by a mere seek.
      inner_->ReadHeader();
      if (!Skipped(inner_->GetMsgNumber())) break;
      inner_->SeekPrevious();
    }
    Pass();
  }
  // Reading text can meet faults too, so they are taken over after each character. The character
  // is held in c meanwhile, so that Pass runs after the read and before the return.
  char ReadChar() override {
    const char c = inner_->ReadChar();
    Pass();
    return c;
  }
  // From here to GetMailKind the calls are only handed on, without Pass. A fault the wrapped base
  // notes during one of them stays there until the next seek, ReadHeader or ReadChar on this
  // object fetches it.
  void SetAreaPath(const std::string& path) override { inner_->SetAreaPath(path); }
  uint16_t OpenArea() override { return inner_->OpenArea(); }
  uint16_t CloseArea() override { return inner_->CloseArea(); }
  uint16_t CreateArea(uint16_t maxMessages, uint16_t keepDays) override { return inner_->CreateArea(maxMessages, keepDays); }
  bool AreaExists() override { return inner_->AreaExists(); }
  bool LockArea() override { return inner_->LockArea(); }
  bool UnlockArea() override { return inner_->UnlockArea(); }
  void SetDestAddress(const NetAddress& addr) override { inner_->SetDestAddress(addr); }
  void SetOrigAddress(const NetAddress& addr) override { inner_->SetOrigAddress(addr); }
  void SetFromName(const std::string& name) override { inner_->SetFromName(name); }
  void SetToName(const std::string& name) override { inner_->SetToName(name); }
  void SetSubject(const std::string& subject) override { inner_->SetSubject(subject); }
  void SetCost(uint16_t cost) override { inner_->SetCost(cost); }
  void SetReplyTo(int32_t number) override { inner_->SetReplyTo(number); }
  void SetFirstReply(int32_t number) override { inner_->SetFirstReply(number); }
  void SetDateText(const std::string& date) override { inner_->SetDateText(date); }
  void SetTimeText(const std::string& time) override { inner_->SetTimeText(time); }
  void SetLocalFlag(bool on) override { inner_->SetLocalFlag(on); }
  void SetHoldFlag(bool on) override { inner_->SetHoldFlag(on); }
  void SetReceivedFlag(bool on) override { inner_->SetReceivedFlag(on); }
  void SetPrivateFlag(bool on) override { inner_->SetPrivateFlag(on); }
  void SetCrashFlag(bool on) override { inner_->SetCrashFlag(on); }
  void SetDirectFlag(bool on) override { inner_->SetDirectFlag(on); }
  void SetKillSentFlag(bool on) override { inner_->SetKillSentFlag(on); }
  void SetSentFlag(bool on) override { inner_->SetSentFlag(on); }
  void SetFileAttachFlag(bool on) override { inner_->SetFileAttachFlag(on); }
  void SetReceiptRequestFlag(bool on) override { inner_->SetReceiptRequestFlag(on); }
  void SetAuditRequestFlag(bool on) override { inner_->SetAuditRequestFlag(on); }
  void SetIsReceiptFlag(bool on) override { inner_->SetIsReceiptFlag(on); }
  void SetFileRequestFlag(bool on) override { inner_->SetFileRequestFlag(on); }
  void WriteText(const std::string& s) override { inner_->WriteText(s); }
  void WriteChar(char c) override { inner_->WriteChar(c); }
  void WriteLine(const std::string& s) override { inner_->WriteLine(s); }
  void WriteKludge(const std::string& line) override { inner_->WriteKludge(line); }
  uint16_t SaveMessage() override { return inner_->SaveMessage(); }
  bool AtTextEnd() override { return inner_->AtTextEnd(); }
  std::string ReadLine(uint16_t maxLen) override { return inner_->ReadLine(maxLen); }
  std::string GetMsgIdText() override { return inner_->GetMsgIdText(); }
  std::string ReadTextLine(uint16_t maxLen) override { return inner_->ReadTextLine(maxLen); }
  bool LineWasWrapped() override { return inner_->LineWasWrapped(); }
  std::string GetFromName() override { return inner_->GetFromName(); }
  std::string GetToName() override { return inner_->GetToName(); }
  std::string GetSubject() override { return inner_->GetSubject(); }
  uint16_t GetCost() override { return inner_->GetCost(); }
  std::string GetDateText() override { return inner_->GetDateText(); }
  std::string GetTimeText() override { return inner_->GetTimeText(); }
  int32_t GetReplyTo() override { return inner_->GetReplyTo(); }
  int32_t GetFirstReply() override { return inner_->GetFirstReply(); }
  int32_t GetNextReply() override { return inner_->GetNextReply(); }
  void SetNextReply(int32_t number) override { inner_->SetNextReply(number); }
  int32_t GetMsgNumber() override { return inner_->GetMsgNumber(); }
  void GetOrigAddress(NetAddress& addr) override { inner_->GetOrigAddress(addr); }
  void GetDestAddress(NetAddress& addr) override { inner_->GetDestAddress(addr); }
  bool GetLocalFlag() override { return inner_->GetLocalFlag(); }
  bool GetHoldFlag() override { return inner_->GetHoldFlag(); }
  bool GetCrashFlag() override { return inner_->GetCrashFlag(); }
  bool GetDirectFlag() override { return inner_->GetDirectFlag(); }
  bool GetKillSentFlag() override { return inner_->GetKillSentFlag(); }
  bool GetSentFlag() override { return inner_->GetSentFlag(); }
  bool GetFileAttachFlag() override { return inner_->GetFileAttachFlag(); }
  bool GetReceiptRequestFlag() override { return inner_->GetReceiptRequestFlag(); }
  bool GetAuditRequestFlag() override { return inner_->GetAuditRequestFlag(); }
  bool GetIsReceiptFlag() override { return inner_->GetIsReceiptFlag(); }
  bool GetFileRequestFlag() override { return inner_->GetFileRequestFlag(); }
  bool GetReceivedFlag() override { return inner_->GetReceivedFlag(); }
  bool GetPrivateFlag() override { return inner_->GetPrivateFlag(); }
  bool GetDeletedFlag() override { return inner_->GetDeletedFlag(); }
  bool GetUnscannedFlag() override { return inner_->GetUnscannedFlag(); }
  int32_t GetPosition() override { return inner_->GetPosition(); }
  // Goes to the exact position asked for and does not skip: unlike the seeks, it can leave the
  // caller on a kPassedOver message.
  void SetPosition(int32_t n) override { inner_->SetPosition(n); }
  void RewindText() override { inner_->RewindText(); }
  void BeginNewMessage() override { inner_->BeginNewMessage(); }
  bool PositionValid() override { return inner_->PositionValid(); }
  // The search runs inside the wrapped base, which knows nothing of the seeks above, so it neither
  // skips nor notes a kPassedOver message.
  void FindAddresseeFirst(const std::string& name, const std::string& alias) override { inner_->FindAddresseeFirst(name, alias); }
  void FindAddresseeNext() override { inner_->FindAddresseeNext(); }
  bool FindAddresseeFound() override { return inner_->FindAddresseeFound(); }
  int32_t GetHighestNumber() override { return inner_->GetHighestNumber(); }
  void SetMailKind(uint8_t kind) override { inner_->SetMailKind(kind); }
  uint16_t ReservedQuery() override { return inner_->ReservedQuery(); }
  void RewriteHeader() override { inner_->RewriteHeader(); }
  void DeleteMessage() override { inner_->DeleteMessage(); }
  void SetEchoFlag(bool on) override { inner_->SetEchoFlag(on); }
  int32_t CountMessages() override { return inner_->CountMessages(); }
  int32_t GetLastRead(int32_t user) override { return inner_->GetLastRead(user); }
  void SetLastRead(int32_t user, int32_t number) override { inner_->SetLastRead(user, number); }
  int32_t GetSequenceNumber() override { return inner_->GetSequenceNumber(); }
  int32_t GetTextPosition() override { return inner_->GetTextPosition(); }
  void SetTextPosition(int32_t p) override { inner_->SetTextPosition(p); }
  int32_t GetHighestActiveNumber() override { return inner_->GetHighestActiveNumber(); }
  std::vector<std::string> GetControlLines() override { return inner_->GetControlLines(); }
  uint8_t GetMailKind() override { return inner_->GetMailKind(); }

 private:
  // The faults the real format noted, kept with those of this object.
  void Pass() {
    // Number, code and text are handed over as they are; a fault the format noted under 0 stays
    // under 0.
    for (ReadFault& f : inner_->TakeReadFaults()) NoteReadFault(f.number, f.code, f.what);
  }
  // Tells whether the seeks must step over this message, and notes its fault in the same call, so
  // it should be asked once per message passed. A message without a fault, or with a kAtHeader
  // one, answers false and leaves no note.
  bool Skipped(int32_t number) {
    auto it = faults.find(number);
    if (it == faults.end() || it->second.where != Where::kPassedOver) return false;
    NoteReadFault(number, it->second.code, it->second.what);
    return true;
  }
  // Moves forward from where the wrapped base stands until a message is not skipped or the
  // position is no longer valid. Several skipped messages in a row each leave a note, in the order
  // they are passed. It must run after the real seek, since it tests the message landed on first.
  void PassOver() {
    while (inner_->PositionValid()) {
      inner_->ReadHeader();
      if (!Skipped(inner_->GetMsgNumber())) break;
      inner_->SeekNext();
    }
    // Runs once the walk is over, so faults the format noted on the way follow the chosen ones,
    // the reverse of ReadHeader.
    Pass();
  }

  // Owned here, and the sole holder of the position: this class keeps no copy that could fall out
  // of step.
  std::unique_ptr<MessageBase> inner_;
};

}  // namespace vantrel::testing
