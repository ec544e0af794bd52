// A message area of the *.MSG kind: one directory holding one file per
// message, n.msg, each a 190-byte header and the text. There is no area
// lock: a new message is built in a temporary file of the directory and
// renamed to the next free number, never over an existing file, so other
// programs only ever see whole messages.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "fidomsg/fido_records.h"
#include "fidomsg/message_file.h"
#include "msgbase/message_base.h"

namespace vantrel {

// Status codes of the class.
inline constexpr uint16_t kFidoNoMessageFile = 200;    // the message to read does not exist
inline constexpr uint16_t kFidoNoAreaDir = 500;        // the area directory does not exist
inline constexpr uint16_t kFidoCannotOpenMessage = 1000;
inline constexpr uint16_t kFidoNoTempName = 1001;      // no free name for a temporary file
inline constexpr uint16_t kFidoCannotOpenTemp = 1002;
inline constexpr uint16_t kFidoNothingToSave = 1003;   // no message is being built
inline constexpr uint16_t kFidoAreaFull = 1004;        // the next number would pass 31,999
inline constexpr uint16_t kFidoCreateFailed = 1;       // CreateArea: no directory afterwards

// Window of the message file.
inline constexpr uint16_t kFidoWindowSize = 4000;
// Longest area directory kept; a longer one opens nothing.
inline constexpr size_t kFidoAreaDirLimit = 110;

class FidoMessageBase final : public MessageBase {
 public:
  // Obtains every buffer; throws std::bad_alloc when memory runs out.
  FidoMessageBase();
  // Throws away an unsaved message's temporary file and closes files.
  ~FidoMessageBase() override;

  void Destroy(bool freeObject) override;
  void SetAreaPath(const std::string& path) override;
  uint16_t OpenArea() override;
  uint16_t CloseArea() override;
  uint16_t CreateArea(uint16_t maxMessages, uint16_t keepDays) override;
  bool AreaExists() override;
  // Whether the area directory exists and holds any entry (a message, the
  // last-read file, anything else); an empty one may still become an area.
  bool AreaDirHoldsEntries();
  void SetDestAddress(const NetAddress& addr) override;
  void SetOrigAddress(const NetAddress& addr) override;
  void SetFromName(const std::string& name) override;
  void SetToName(const std::string& name) override;
  void SetSubject(const std::string& subject) override;
  void SetCost(uint16_t cost) override;
  void SetReplyTo(int32_t number) override;
  void SetFirstReply(int32_t number) override;
  void SetDateText(const std::string& date) override;
  void SetTimeText(const std::string& time) override;
  void SetLocalFlag(bool on) override;
  void SetHoldFlag(bool on) override;
  void SetReceivedFlag(bool on) override;
  void SetPrivateFlag(bool on) override;
  void SetCrashFlag(bool on) override;
  void SetDirectFlag(bool on) override;
  void SetKillSentFlag(bool on) override;
  void SetSentFlag(bool on) override;
  void SetFileAttachFlag(bool on) override;
  void SetReceiptRequestFlag(bool on) override;
  void SetAuditRequestFlag(bool on) override;
  void SetIsReceiptFlag(bool on) override;
  void SetFileRequestFlag(bool on) override;
  // The same bytes as WriteChar for each character, in one window write.
  void WriteText(const std::string& s) override;
  void WriteChar(char c) override;
  uint16_t SaveMessage() override;
  char ReadChar() override;
  bool AtTextEnd() override;
  std::string ReadLine(uint16_t maxLen) override;
  std::string GetMsgIdText() override;
  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
  uint16_t GetCost() override;
  std::string GetDateText() override;
  std::string GetTimeText() override;
  int32_t GetReplyTo() override;
  int32_t GetFirstReply() override;
  int32_t GetMsgNumber() override;
  void GetOrigAddress(NetAddress& addr) override;
  void GetDestAddress(NetAddress& addr) override;
  bool GetLocalFlag() override;
  bool GetHoldFlag() override;
  bool GetCrashFlag() override;
  bool GetDirectFlag() override;
  bool GetKillSentFlag() override;
  bool GetSentFlag() override;
  bool GetFileAttachFlag() override;
  bool GetReceiptRequestFlag() override;
  bool GetAuditRequestFlag() override;
  bool GetIsReceiptFlag() override;
  bool GetFileRequestFlag() override;
  bool GetReceivedFlag() override;
  bool GetPrivateFlag() override;
  bool GetDeletedFlag() override;
  bool GetUnscannedFlag() override;
  int32_t GetPosition() override;
  void SetPosition(int32_t n) override;
  void ReadHeader() override;
  void RewindText() override;
  void BeginNewMessage() override;
  void SeekFrom(int32_t n) override;
  void SeekNext() override;
  void SeekPrevious() override;
  bool PositionValid() override;
  void FindAddresseeFirst(const std::string& name, const std::string& alias) override;
  void FindAddresseeNext() override;
  bool FindAddresseeFound() override;
  int32_t GetHighestNumber() override;
  void SetMailKind(uint8_t kind) override;
  // Writes the header changes made since ReadHeader to the file now.
  void RewriteHeader() override;
  void DeleteMessage() override;
  int32_t CountMessages() override;
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t p) override;

  // ---- The class's own operations.
  void SetDefaultZone(uint16_t zone);
  // Steps over one LF, then over one ^A, at textPos.
  void SkipLineStart();
  void ParseMsgIdLine(const std::string& line);
  void ParseIntlLine(const std::string& line);
  void ParsePointLine(const std::string& line);
  // Position of "DIR" in a FLAGS line (1-based), 0 when absent.
  uint16_t ParseFlagsLine(const std::string& line);
  void ParseControlLine(const std::string& line);
  bool ParseHeaderDate();
  uint16_t ReadHeaderWord(uint16_t offset);
  uint8_t ReadHeaderByte(uint16_t offset);
  std::string ReadHeaderField(uint16_t offset, uint16_t maxLen);

  // Status of the last BeginNewMessage or ReadHeader (0, 200, 1000, 1001,
  // 1002).
  uint16_t Status() const { return status; }
  // Error of the last file step of an operation without a result.
  uint16_t LastStatus() const { return lastStatus; }
  // Number of the last-read file's entries a user index may address.
  static constexpr int32_t kLastReadUsers = 0x7FFFFFFE / 2;

  // Process-wide: the MSGID of the header read last, and whether a FLAGS
  // line with DIR was seen in it (or set for the message being built).
  static bool directFlag;
  static std::string msgIdText;

 private:
  // ---- The area (fido_area.cc).
  uint16_t RescanDirectory();
  bool MessageExists(int32_t n) const;
  // The first number from `from` on, and the last one up to `from`, that
  // the scan found (within 1..31999); 0 for none.
  int32_t NextMarked(int32_t from) const;
  int32_t PreviousMarked(int32_t from) const;
  void MarkNumber(int32_t n, bool present);
  // The name of message n's file: as the last scan found it written (in
  // another case than the area's own), else the area's own form.
  std::string MessageName(int32_t n) const;
  std::string MessagePath(int32_t n) const { return areaDir + MessageName(n); }
  // The file operations on names of the area directory: through the
  // directory held open by OpenArea, else by path.
  uint16_t CreateInArea(const std::string& name, FileHandle* handle);
  uint16_t OpenInArea(const std::string& name, uint8_t mode, FileHandle* handle, uint32_t* size);
  uint16_t RenameInArea(const std::string& from, const std::string& to);
  // Gives the temporary file the name `name`, never over an existing file.
  uint16_t NameTempFile(const std::string& name);
  void CloseAreaDirectory();
  std::string LastReadPath() const { return areaDir + "lastread"; }

  // ---- Writing (fido_write.cc).
  bool Building() const { return tempOpen; }
  // Writes bytes at pos of the open file and, inside the header, into the
  // header copy; a failure is kept for SaveMessage and in lastStatus.
  void WriteAt(int32_t pos, const std::string& bytes) { WriteAt(pos, bytes.data(), bytes.size()); }
  void WriteAt(int32_t pos, const char* bytes, size_t count);
  // A header field: at most maxChars characters of s, then a NUL.
  void WriteField(int32_t pos, const std::string& s, size_t maxChars);
  void WriteWord(int32_t pos, uint16_t v);
  void SetAttribute(uint16_t bit, bool on);
  // A control line that begins a line of its own.
  void WriteControlLine(const std::string& line);
  // Opens the message file read last again for writing, the same file;
  // false (the cause in lastStatus) when it cannot be had.
  bool OpenForWriting();
  void DiscardTempFile();
  uint16_t CreateTempFile();
  uint16_t StoreTempFile();

  // ---- Reading (fido_read.cc).
  void CloseMessageFile();
  // The byte at pos of the open file, -1 past its end or on a read error.
  int ByteAt(int32_t pos);
  void ScanText();

  MessageFile msgFile;
  // The area directory, held open from OpenArea to CloseArea.
  FileHandle areaHandle = kNoHandle;
  // The temporary file's name within the directory; empty for a file
  // without a name, which goes away by itself unless it is stored.
  std::string tempLeaf;
  int32_t textPos = kFidoHeaderSize;
  std::string tempName;
  bool tempOpen = false;
  bool msgOpen = false;
  uint16_t status = 0;
  std::string areaDir;
  bool areaDirTooLong = false;
  NetAddress destAddr;
  NetAddress origAddr;
  int32_t textStart = kFidoHeaderSize;
  int32_t textEnd = 0;
  int32_t fileEnd = 0;
  uint16_t defaultZone = 1;
  std::string dateText;
  std::string timeText;
  bool atEnd = false;
  int32_t currentNumber = 0;
  std::string scanName1;
  std::string scanName2;
  uint8_t mailKind = 0;
  // One bit per number, set where the scan found its file.
  std::vector<uint64_t> numberMap;
  // The highest number marked in numberMap, -1 until it is looked for.
  int32_t highestMarked = -1;
  // Names the last scan found in another case than FidoFileName gives.
  std::map<int32_t, std::string> otherCaseNames;
  // The number whose file ReadHeader holds open, 0 for none.
  int32_t openNumber = 0;
  // That file is open for reading only, through the held directory.
  bool msgReadOnly = false;
  // The header bytes of the current message (zero where its file is
  // shorter), kept equal to what the setters write.
  std::array<uint8_t, kFidoHeaderSize> headerBytes{};
  // First error met while building the message; such a message is never
  // stored.
  uint16_t writeError = 0;
  // The last character of the text being built, so that a control line
  // is known to start a line without reading the file back.
  char lastTextChar = '\0';
  uint16_t lastStatus = 0;
};

}  // namespace vantrel
