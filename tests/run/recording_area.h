// A message area for tests that stores nothing: it keeps the text written
// and, in order, every step that builds a new message (control lines,
// header setters), so a test sees exactly what a writer hands an area.
#pragma once

#include <string>
#include <vector>

#include "msgbase/message_base.h"

namespace vantrel::run::testing {

// Works for code that writes messages, not for code that reads them back. Setters that matter to
// the tests append a "name:value" entry to calls, while the ones with empty bodies leave no trace
// there. Getters return fixed values and do not reflect earlier setters: GetLocalFlag stays false
// after SetLocalFlag(true).
class RecordingArea : public MessageBase {
 public:
  // Entries stay in call order across messages, so a test can compare the whole sequence. Each
  // "begin" marks where the next message starts.
  std::vector<std::string> calls;  // "begin", "kludge:...", "from:...", ...
  // Kept apart from calls, so the order between a character and a header step is not recorded.
  // BeginNewMessage does not clear it: the texts of two messages run together.
  std::string text;                // the characters written, lines with CR

  // The control line goes to calls alone, so text holds only what arrives through WriteChar.
  void WriteKludge(const std::string& line) override { calls.push_back("kludge:" + line); }
  void SetEchoFlag(bool on) override { calls.push_back(Flag("echo", on)); }

  void Destroy(bool /*freeObject*/) override { }
  void SetAreaPath(const std::string& /*path*/) override { }
  // Opening, closing, creating and saving report 0, the value callers take as success, so a writer
  // carries on to its end without an area on disk.
  uint16_t OpenArea() override { return 0; }
  uint16_t CloseArea() override { return 0; }
  uint16_t CreateArea(uint16_t /*maxMessages*/, uint16_t /*keepDays*/) override { return 0; }
  bool AreaExists() override { return false; }
  void SetDestAddress(const NetAddress& a) override { calls.push_back("dest:" + FormatAddressFull(a)); }
  void SetOrigAddress(const NetAddress& a) override { calls.push_back("orig:" + FormatAddressFull(a)); }
  void SetFromName(const std::string& name) override { calls.push_back("from:" + name); }
  void SetToName(const std::string& name) override { calls.push_back("to:" + name); }
  void SetSubject(const std::string& subject) override { calls.push_back("subject:" + subject); }
  void SetReplyTo(int32_t /*number*/) override { }
  void SetFirstReply(int32_t /*number*/) override { }
  void SetDateText(const std::string& date) override { calls.push_back("date:" + date); }
  void SetTimeText(const std::string& time) override { calls.push_back("time:" + time); }
  void SetLocalFlag(bool on) override { calls.push_back(Flag("local", on)); }
  // Not recorded: a test that needs to see this flag, or another setter with an empty body, must
  // first make it append to calls.
  void SetHoldFlag(bool /*on*/) override { }
  void SetReceivedFlag(bool /*on*/) override { }
  void SetPrivateFlag(bool on) override { calls.push_back(Flag("private", on)); }
  void SetCrashFlag(bool /*on*/) override { }
  void SetDirectFlag(bool /*on*/) override { }
  void SetKillSentFlag(bool /*on*/) override { }
  void SetSentFlag(bool /*on*/) override { }
  void SetFileAttachFlag(bool /*on*/) override { }
  void SetReceiptRequestFlag(bool /*on*/) override { }
  void SetAuditRequestFlag(bool /*on*/) override { }
  void SetIsReceiptFlag(bool /*on*/) override { }
  void SetFileRequestFlag(bool /*on*/) override { }
  void WriteChar(char c) override { text += c; }
  uint16_t SaveMessage() override { return 0; }
  char ReadChar() override { return '\0'; }
  // Stays false while ReadChar keeps giving a zero character, so a loop that reads until the end
  // of the text would not stop on this area.
  bool AtTextEnd() override { return false; }
  std::string ReadLine(uint16_t /*maxLen*/) override { return {}; }
  std::string GetFromName() override { return {}; }
  std::string GetToName() override { return {}; }
  std::string GetSubject() override { return {}; }
  std::string GetDateText() override { return {}; }
  std::string GetTimeText() override { return {}; }
  int32_t GetReplyTo() override { return 0; }
  int32_t GetFirstReply() override { return 0; }
  int32_t GetMsgNumber() override { return 0; }
  // Leaves the caller's address as it was, so the caller must have given it a value beforehand.
  void GetOrigAddress(NetAddress& /*addr*/) override { }
  void GetDestAddress(NetAddress& /*addr*/) override { }
  bool GetLocalFlag() override { return false; }
  bool GetHoldFlag() override { return false; }
  bool GetCrashFlag() override { return false; }
  bool GetDirectFlag() override { return false; }
  bool GetKillSentFlag() override { return false; }
  bool GetSentFlag() override { return false; }
  bool GetFileAttachFlag() override { return false; }
  bool GetReceiptRequestFlag() override { return false; }
  bool GetAuditRequestFlag() override { return false; }
  bool GetIsReceiptFlag() override { return false; }
  bool GetFileRequestFlag() override { return false; }
  bool GetReceivedFlag() override { return false; }
  bool GetPrivateFlag() override { return false; }
  bool GetDeletedFlag() override { return false; }
  bool GetUnscannedFlag() override { return false; }
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t /*n*/) override { }
  void ReadHeader() override { }
  void RewindText() override { }
  void BeginNewMessage() override { calls.push_back("begin"); }
  void SeekFrom(int32_t /*n*/) override { }
  void SeekNext() override { }
  void SeekPrevious() override { }
  // With no valid position, a loop that walks the messages while this is true ends before its
  // first step. FindAddresseeFound does the same for a search by name.
  bool PositionValid() override { return false; }
  void FindAddresseeFirst(const std::string& /*name*/, const std::string& /*alias*/) override { }
  void FindAddresseeNext() override { }
  bool FindAddresseeFound() override { return false; }
  int32_t GetHighestNumber() override { return 0; }
  // std::to_string takes the uint8_t as an integer, so kind 2 is recorded as "mailkind:2" and not
  // as a character with that code.
  void SetMailKind(uint8_t kind) override { calls.push_back("mailkind:" + std::to_string(kind)); }
  void RewriteHeader() override { }
  void DeleteMessage() override { }
  // Stays 0 however many messages were begun or saved; count the "begin" entries in calls instead.
  int32_t CountMessages() override { return 0; }
  int32_t GetLastRead(int32_t /*user*/) override { return 0; }
  void SetLastRead(int32_t /*user*/, int32_t /*number*/) override { }
  int32_t GetTextPosition() override { return 0; }
  void SetTextPosition(int32_t /*p*/) override { }

 private:
  // Records both states, so clearing a flag is as visible as setting it: Flag("echo", true) gives
  // "echo:1" and Flag("echo", false) gives "echo:0". The parentheses are needed because + binds
  // tighter than the conditional operator.
  static std::string Flag(const char* name, bool on) {
    return std::string(name) + (on ? ":1" : ":0");
  }
};

}  // namespace vantrel::run::testing
