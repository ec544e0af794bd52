// The abstract message area. Every storage format (JAM, Squish, *.MSG)
// implements these operations; callers reach an area only through this
// class. Status results are 0 for success, otherwise a DOS error code or a
// code of the format's own. Nothing is thrown.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export.h"
#include "net_address.h"

namespace vantrel {

inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kControlChar = '\x01';
// The status of a message whose stored form does not fit the format (a
// header without its signature, a text past the end of its file, an index
// entry that points at no frame of that message): DOS "invalid data".
inline constexpr uint16_t kMessageDamaged = 13;
// What GetMailKind answers for a message whose format records no kind.
inline constexpr uint8_t kMailKindUnknown = 0xFF;

// A message that could not be read whole: an I/O error, or what was read
// does not fit the format.
struct ReadFault {
  // The number of the message, 0 where it cannot be told.
  int32_t number = 0;
  // The DOS code of the read that failed, or kMessageDamaged.
  uint16_t code = 0;
  // What is wrong, in a few words ("header signature", "text past the end
  // of the .jdt file").
  std::string what;
};

class VANTREL_EXPORT MessageBase {
 public:
  MessageBase() = default;
  virtual ~MessageBase() = default;
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Releases the implementation's buffers. Ownership of the object itself
  // stays with its std::unique_ptr, so freeObject only tells whether the
  // object is about to go away.
  virtual void Destroy(bool freeObject) = 0;
  virtual void SetAreaPath(const std::string& path) = 0;
  virtual uint16_t OpenArea() = 0;
  virtual uint16_t CloseArea() = 0;
  virtual uint16_t CreateArea(uint16_t maxMessages, uint16_t keepDays) = 0;
  virtual bool AreaExists() = 0;
  virtual bool LockArea() { return true; }
  virtual bool UnlockArea() { return true; }
  virtual void SetDestAddress(const NetAddress& addr) = 0;
  virtual void SetOrigAddress(const NetAddress& addr) = 0;
  virtual void SetFromName(const std::string& name) = 0;
  virtual void SetToName(const std::string& name) = 0;
  virtual void SetSubject(const std::string& subject) = 0;
  virtual void SetCost(uint16_t /*cost*/) {}
  virtual void SetReplyTo(int32_t number) = 0;
  virtual void SetFirstReply(int32_t number) = 0;
  virtual void SetDateText(const std::string& date) = 0;
  virtual void SetTimeText(const std::string& time) = 0;
  virtual void SetLocalFlag(bool on) = 0;
  virtual void SetHoldFlag(bool on) = 0;
  virtual void SetReceivedFlag(bool on) = 0;
  virtual void SetPrivateFlag(bool on) = 0;
  virtual void SetCrashFlag(bool on) = 0;
  virtual void SetDirectFlag(bool on) = 0;
  virtual void SetKillSentFlag(bool on) = 0;
  virtual void SetSentFlag(bool on) = 0;
  virtual void SetFileAttachFlag(bool on) = 0;
  virtual void SetReceiptRequestFlag(bool on) = 0;
  virtual void SetAuditRequestFlag(bool on) = 0;
  virtual void SetIsReceiptFlag(bool on) = 0;
  virtual void SetFileRequestFlag(bool on) = 0;
  // WriteChar for each character of s; no line end.
  virtual void WriteText(const std::string& s);
  virtual void WriteChar(char c) = 0;
  // WriteText(s), then WriteChar(CR).
  virtual void WriteLine(const std::string& s);
  // Adds a control line; by default it becomes an ordinary text line.
  virtual void WriteKludge(const std::string& line) { WriteLine(line); }
  virtual uint16_t SaveMessage() = 0;
  virtual char ReadChar() = 0;
  virtual bool AtTextEnd() = 0;
  virtual std::string ReadLine(uint16_t maxLen) = 0;
  virtual std::string GetMsgIdText() { return std::string(); }
  // Like ReadLine, but passes over control lines.
  virtual std::string ReadTextLine(uint16_t maxLen);
  virtual bool LineWasWrapped() { return wrapFlag; }
  virtual std::string GetFromName() = 0;
  virtual std::string GetToName() = 0;
  virtual std::string GetSubject() = 0;
  virtual uint16_t GetCost() { return 0; }
  virtual std::string GetDateText() = 0;
  virtual std::string GetTimeText() = 0;
  virtual int32_t GetReplyTo() = 0;
  virtual int32_t GetFirstReply() = 0;
  virtual int32_t GetNextReply() { return 0; }
  virtual void SetNextReply(int32_t /*number*/) {}
  virtual int32_t GetMsgNumber() = 0;
  virtual void GetOrigAddress(NetAddress& addr) = 0;
  virtual void GetDestAddress(NetAddress& addr) = 0;
  virtual bool GetLocalFlag() = 0;
  virtual bool GetHoldFlag() = 0;
  virtual bool GetCrashFlag() = 0;
  virtual bool GetDirectFlag() = 0;
  virtual bool GetKillSentFlag() = 0;
  virtual bool GetSentFlag() = 0;
  virtual bool GetFileAttachFlag() = 0;
  virtual bool GetReceiptRequestFlag() = 0;
  virtual bool GetAuditRequestFlag() = 0;
  virtual bool GetIsReceiptFlag() = 0;
  virtual bool GetFileRequestFlag() = 0;
  virtual bool GetReceivedFlag() = 0;
  virtual bool GetPrivateFlag() = 0;
  virtual bool GetDeletedFlag() = 0;
  virtual bool GetUnscannedFlag() = 0;
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t n) = 0;
  virtual void ReadHeader() = 0;
  virtual void RewindText() = 0;
  virtual void BeginNewMessage() = 0;
  virtual void SeekFrom(int32_t n) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrevious() = 0;
  virtual bool PositionValid() = 0;
  virtual void FindAddresseeFirst(const std::string& name, const std::string& alias) = 0;
  virtual void FindAddresseeNext() = 0;
  virtual bool FindAddresseeFound() = 0;
  virtual int32_t GetHighestNumber() = 0;
  virtual void SetMailKind(uint8_t kind) = 0;
  virtual uint16_t ReservedQuery() { return 0; }
  virtual void RewriteHeader() = 0;
  virtual void DeleteMessage() = 0;
  virtual void SetEchoFlag(bool /*on*/) {}
  virtual int32_t CountMessages() = 0;
  virtual int32_t GetLastRead(int32_t user) = 0;
  virtual void SetLastRead(int32_t user, int32_t number) = 0;
  virtual int32_t GetSequenceNumber() { return GetMsgNumber(); }
  virtual int32_t GetTextPosition() = 0;
  virtual void SetTextPosition(int32_t p) = 0;
  // Number of the highest existing message, 0 when there is none.
  virtual int32_t GetHighestActiveNumber();
  // Control lines that the current message keeps apart from its text, in
  // stored order and without their leading 0x01; none by default.
  virtual std::vector<std::string> GetControlLines() { return {}; }
  // The kind of the current message as its format records it (the values
  // of SetMailKind: 0 local, 1 echomail, 2 netmail); kMailKindUnknown where
  // the format keeps none or the message carries none.
  virtual uint8_t GetMailKind() { return kMailKindUnknown; }

  // The faults met by every read since the last TakeReadFaults: headers,
  // index entries, frames and texts, those of messages a seek passed over
  // among them. The cursor operations keep their results (a seek passes over
  // a message it cannot read, a text read ends); this is where a caller
  // learns what they could not read.
  std::vector<ReadFault> TakeReadFaults() {
    readFaultKeys_.clear();
    return std::exchange(readFaults_, {});
  }
  bool HasReadFaults() const { return !readFaults_.empty(); }

 protected:
  // Kept for TakeReadFaults; the same fault noted again for the same
  // message is kept once.
  void NoteReadFault(int32_t number, uint16_t code, std::string what);

  // True when the last text line written or read did not end with CR.
  bool wrapFlag = false;

 private:
  std::vector<ReadFault> readFaults_;
  // The faults kept, for finding one noted again without a search.
  std::set<std::tuple<int32_t, uint16_t, std::string>> readFaultKeys_;
};

}  // namespace vantrel
