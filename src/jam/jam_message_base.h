// A message area in the JAM format: four files sharing the base path
// (.jhr headers, .jdt texts, .jdx index, .jlr last-read records), shared
// with tossers, readers and gateways at the same moment. Changes to the area
// run under a one-byte region lock on offset 0 of the header file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jam/function_ref.h"
#include "jam/jam_records.h"
#include "jam/jam_status.h"
#include "msgbase/message_base.h"
#include "support/file_access.h"

namespace vantrel {

class JamMessageBase final : public MessageBase {
 public:
  // Obtains every buffer; throws std::bad_alloc when memory runs out, so
  // that no object exists then.
  JamMessageBase();
  // Stores the counters of saves still waiting for the release of a lock
  // held when the object goes away.
  ~JamMessageBase() override;
  JamMessageBase(const JamMessageBase&) = delete;
  JamMessageBase& operator=(const JamMessageBase&) = delete;

  void Destroy(bool freeObject) override;
  void SetAreaPath(const std::string& path) override;
  uint16_t OpenArea() override;
  uint16_t CloseArea() override;
  uint16_t CreateArea(uint16_t maxMessages, uint16_t keepDays) override;
  bool AreaExists() override;
  // The area lock, nested. Saves made while the caller holds it append
  // their text, header and index record at once and raise the counters in
  // memory; the outermost UnlockArea (or CloseArea) stores the header info
  // once for all of them. When that store fails it answers false (the code
  // in LastStatus) and every save made under the lock is taken back.
  bool LockArea() override;
  bool UnlockArea() override;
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
  // Appends the characters at once; the result is the same as writing
  // each character with WriteChar.
  void WriteText(const std::string& s) override;
  void WriteChar(char c) override;
  void WriteKludge(const std::string& line) override;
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
  int32_t GetNextReply() override;
  void SetNextReply(int32_t number) override;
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
  uint8_t GetMailKind() override;
  void SetEchoFlag(bool on) override;
  void RewriteHeader() override;
  void DeleteMessage() override;
  int32_t CountMessages() override;
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t p) override;
  int32_t GetHighestActiveNumber() override;

  // I/O error number of the last file step of an operation without a result;
  // after ReadHeader of a header that is not one of this area's (no
  // signature, an offset outside the header file), kMessageDamaged. Every
  // message that cannot be read whole is also kept as a read fault.
  uint16_t LastStatus() const { return lastStatus; }

 private:
  // Opens the three area files with the given mode; on failure none stays
  // open.
  uint16_t JamOpenFiles(uint8_t mode);

  // ---- Writing (jam_write.cc, jam_save.cc).
  void JamAddSubfield(uint16_t id, std::string_view value);
  // Appends characters to the text being built; a text that cannot grow
  // any more is marked lost (textStatus).
  void JamAppendText(const char* from, size_t count);
  uint16_t JamWriteText(uint32_t textSize);
  // The sizes of the area files when a save began, in their records.
  struct JamAppendSizes {
    uint32_t textSize = 0;
    uint32_t indexCount = 0;
    uint32_t headerFileSize = 0;
  };
  // Appends text, header and index record at the ends of the files; sizes
  // gets the sizes they had before.
  uint16_t JamAppendMessage(JamAppendSizes& sizes);
  // Cuts the three files back to the sizes a save began with.
  void JamTakeBack(const JamAppendSizes& sizes);
  // Writes headerInfo to the header file when it differs from what the
  // file holds (always when `force`); the DOS code.
  uint16_t JamStoreHeaderInfo(bool force);

  // ---- Reading (jam_index.cc, jam_read.cc, jam_search.cc).
  int64_t JamBase() const { return headerInfo.baseNumber; }
  // Number of records in the index file plus baseNumber - 1.
  int64_t JamHighest();
  uint16_t JamLocateIndex(int64_t& record);
  // Reads `records` index records (at most the window's 500) from
  // indexWindowFirst on into the index window.
  uint16_t JamLoadIndexWindow(uint16_t records);
  // The index record of currentNumber when it is in the window, else null
  // (JamLocateIndex first).
  const JamIndexRecord* JamCurrentRecord();
  // True when index record `record` is in the window: it then exists in
  // the index file, so no size query is needed to know that.
  bool JamInIndexWindow(int64_t record) const {
    return record >= indexWindowFirst && record < int64_t{indexWindowFirst} + indexWindowCount;
  }
  // True when the index record of currentNumber points at a header that is
  // a stored message (signature present, not marked deleted). What cannot
  // be read or does not fit is noted as a read fault of that number.
  bool JamCurrentHoldsMessage();
  // Notes a read fault of message currentNumber.
  void JamNoteFault(uint16_t code, const char* what);
  // True when `file` is known to reach `end` bytes; its size is asked only
  // when `known` (the size last seen) falls short. A failed query is noted
  // as a fault of message currentNumber.
  bool JamFileReaches(FileVar& file, uint32_t& known, uint64_t end, const char* sizeWhat);
  // Checks the header just read (header, headerBytes) against the area:
  // its number, its subfields and its text inside their files.
  void JamCheckHeaderRead(uint32_t offset);
  // Empties the index and header windows, so that what follows reads the
  // files as they stand now.
  void JamForgetWindows();
  // Reads the header at offset into headerBuffer and decodes its fixed part.
  uint16_t JamReadHeaderAt(uint32_t offset);
  // Fills the header window from offset start of the header file: the
  // whole window when going on from it, else `firstBytes`.
  uint16_t JamFillHeaderWindow(uint32_t start, uint32_t firstBytes);
  // The fixed header at offset, through the header window, without
  // touching the message held in headerBuffer: the DOS code of a read that
  // failed, or kMessageDamaged when the file holds no whole fixed header
  // there.
  uint16_t JamPeekHeader(uint32_t offset, JamMessageHeader& out);
  // Walks the subfields of the header just read; `only` limits the walk to
  // one id (the addressee search), -1 takes every id.
  void JamWalkSubfields(int only);
  // Adds prefix, value and a CR to the control lines of the message read.
  void JamAddControlLine(const char* prefix, const char* value, size_t length);
  // An address subfield's text as this object parsed it last, and what it
  // gave.
  struct JamParsedAddress {
    std::string text;
    NetAddress addr;
    bool known = false;
  };
  // Sets addr from the address text value[0, length).
  void JamTakeAddress(JamParsedAddress& memo, const char* value, size_t length, NetAddress& addr);
  // The text a save stores for addr, made only when addr is not the one
  // memo holds.
  static const std::string& JamAddressText(JamParsedAddress& memo, const NetAddress& addr);
  // The next text character: straight from the text window when it holds
  // it, else through JamReadCharSlow.
  char JamTakeChar();
  char JamReadCharSlow();
  // Fills the text window from a little before textPos.
  void JamFillTextWindow();
  // The text window ends before the text at textPos: the text ends there,
  // a fault of the message unless its read failed (noted already).
  void JamTextCutShort();
  // The text bytes from textPos on that are at hand (control lines, then
  // the text window), empty at the text's end.
  std::span<const uint8_t> JamTextSpan();
  bool JamAtTextEnd() const;
  uint16_t JamWriteIndexRecord(int64_t record, const JamIndexRecord& rec);
  // ---- Changing the area.
  // Runs a change of the area: refused on an area opened for reading only
  // (the answer the writable open got) and without the area lock. `body`
  // runs under the lock and leaves the area as it was when it fails; of the
  // header info it changes the counters (active messages, modification
  // counter) at most, and they are then stored (unless `storeInfo` is
  // false: a save inside a lock the caller holds). When that store fails,
  // `takeBack` undoes what the body wrote and the counters go back as they
  // were. The status of the change.
  uint16_t JamRunChange(FunctionRef<uint16_t()> body, FunctionRef<void()> takeBack = {},
                        bool storeInfo = true);
  // ---- Changing a stored message (jam_change.cc), under the lock.
  // The index record of currentNumber; null, with lastStatus set, when it
  // cannot be had.
  const JamIndexRecord* JamLocateForChange(int64_t& record);
  // The fixed header as it stands on disk at offset now: nullopt after a
  // read error (the result) or a short read (result 0).
  uint16_t JamReadFixedHeaderOnDisk(uint32_t offset, std::optional<JamMessageHeader>& onDisk);
  // The fixed header on disk where rec points, when that place holds the
  // header of message currentNumber (signature, number); kJamBadHeader
  // otherwise.
  uint16_t JamHeaderForChange(const JamIndexRecord& rec, std::optional<JamMessageHeader>& onDisk);
  // Writes this object's changes to the header onto onDisk at rec's place.
  uint16_t JamWriteHeaderOver(const JamIndexRecord& rec, const JamMessageHeader& onDisk);
  // Writes the fixed header h at offset of the header file.
  uint16_t JamWriteFixedHeader(uint32_t offset, const JamMessageHeader& h);
  int32_t JamFindLastRead(FileVar& file, int32_t user);
  // SetLastRead's work, under the area lock.
  void JamStoreLastRead(int32_t user, int32_t number);
  void JamSetAttribute(uint32_t bit, bool on);
  bool JamHasAttribute(uint32_t bit) const { return (header.attributes & bit) != 0; }

  // ---- The area.
  FileVar headerFile;
  FileVar textFile;
  FileVar indexFile;
  std::string basePath;
  JamHeaderInfo headerInfo;
  // The header info as this object last read it from or wrote it to the
  // file, decoded and as its bytes; the lock's release writes headerInfo
  // only when it differs, and taking the lock decodes the bytes it reads
  // only when they are not these. The reserved bytes of headerInfo and
  // headerInfoAsStored are always those of the same read.
  JamHeaderInfo headerInfoAsStored;
  std::array<uint8_t, kJamHeaderInfoSize> headerInfoBytes{};
  // Nonzero when the area opened for reading only: the answer (access
  // denied, read-only file system) that refused the writable open, and the
  // status of every change tried.
  uint16_t readOnlyCause = 0;
  NetAddress destAddress;
  NetAddress origAddress;
  JamParsedAddress origParsed;
  JamParsedAddress destParsed;
  // The addresses the last saves stored, with their texts.
  JamParsedAddress origSaved;
  JamParsedAddress destSaved;
  // The addressee the last save stored and its checksum, for the index
  // record (a report goes to the same addressee every time).
  std::string savedToName;
  uint32_t savedToCrc = kJamNoCrc;  // JamStringCrc("")
  std::string fromName;
  std::string toName;
  std::string subject;
  std::string msgDate;
  std::string msgTime;
  // A new message's date and time texts until it is given its own: those
  // of the moment BeginNewMessage ran, made into texts only when asked for
  // (JamDefaultDateTexts).
  bool dateDefault = false;
  bool timeDefault = false;
  uint32_t defaultStamp = 0;  // packed DOS date and time
  // The dates the last save stored and what they were made from, so that
  // saves within the same second, or of the same date texts, make them
  // once.
  uint32_t savedProcessedStamp = 0;  // packed DOS date and time
  uint32_t savedProcessed = 0;
  std::string savedDate;
  std::string savedTime;
  uint32_t savedWritten = 0;
  bool savedDatesKnown = false;
  void JamDefaultDateTexts();
  // Kept wider than a message number so that stepping past the last
  // number of a damaged index can never overflow.
  int64_t currentNumber = 0;
  std::string scanName;
  std::string scanAlias;
  uint32_t scanNameCrc = 0;
  uint32_t scanAliasCrc = 0;
  int32_t textPos = 0;
  int32_t textEnd = 0;
  int32_t textWindowStart = 0;
  uint16_t textWindowFill = 0;
  uint8_t mailKind = 0;
  // SetMailKind was called for the message being built.
  bool mailKindChosen = false;
  // SetEchoFlag(true) for the message being built.
  bool echoFlag = false;
  // The text of the message being built, whatever its length.
  std::string newText;
  // Nonzero when the text being built could not be kept whole (no memory);
  // such a text is never saved.
  uint16_t textStatus = 0;
  // A subfield of the message being built did not fit the header.
  bool subfieldsOverflow = false;
  int32_t lockDepth = 0;
  // While this object holds the area lock no other program changes the
  // files, so the sizes a save leaves are those the next save starts from:
  // they are asked of the system once per lock.
  JamAppendSizes heldSizes;
  bool heldSizesKnown = false;
  // Saves made inside a lock the caller holds (LockArea ... UnlockArea
  // around them) raise the counters in headerInfo only; the outermost
  // release stores them once. How many saves wait for that, and the sizes
  // the first of them began with, to which a failed store takes the area
  // back.
  uint32_t deferredSaves = 0;
  JamAppendSizes deferredFrom;
  int32_t indexWindowFirst = -30;
  uint16_t indexWindowCount = 0;
  std::vector<uint8_t> controlBuffer;
  uint16_t controlLength = 0;

  // ---- Buffers.
  // The message being built or read: the fixed part is kept decoded in
  // `header`; subfields follow at offset 76 of headerBuffer.
  std::vector<uint8_t> headerBuffer;
  JamMessageHeader header;
  // The fixed header as the area held it when it was last read (or written
  // back) by this object; a rewrite applies only what changed since then
  // onto the header as it stands on disk. Empty while a new message is
  // built.
  std::optional<JamMessageHeader> headerAsRead;
  // Bytes of headerBuffer that the last header read delivered.
  uint32_t headerBytes = 0;
  // A window onto the header file, so that reading headers one after the
  // other costs one file read for many of them. It is emptied when a scan
  // starts (SeekFrom, SetPosition, FindAddresseeFirst; the index window
  // with it) and when this object rewrites a header, so a scan sees the
  // index and the headers as they were when it reached them.
  std::vector<uint8_t> headerWindow;
  uint32_t headerWindowStart = 0;
  uint32_t headerWindowFill = 0;
  bool headerWindowAtEnd = false;  // the window's read reached the end of the file
  // The sizes of the header and text files as last seen, so that checking
  // a header's lengths against them costs a size query only when a header
  // reaches further (another program appended since). A file another
  // program cut meanwhile shows when the text or header is read.
  uint32_t headerFileKnown = 0;
  uint32_t textFileKnown = 0;
  std::vector<JamIndexRecord> indexWindow;
  std::vector<uint8_t> textBuffer;
  uint16_t lastStatus = 0;

  // The MSGID value of the header read last, one for the whole program and
  // shared by every JAM object.
  static std::string msgIdValue;
};

}  // namespace vantrel
