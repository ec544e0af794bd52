// Building a new message in a temporary file of the area directory: the
// header setters write their bytes in place, text is appended from offset
// 190, netmail control lines go into the text when the addresses are set,
// and SaveMessage renames the finished file to the next free number.
#include <random>

#include <algorithm>
#include <cstring>

#include "fidomsg/fido_message_base.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// Numbers found taken by other writers before a save gives up.
constexpr int kSaveAttempts = 256;
constexpr int kTempNameAttempts = 100;

uint16_t FileErrorOr(uint16_t fallback) { return LastFileError != kDosOk ? LastFileError : fallback; }

}  // namespace

void FidoMessageBase::WriteWord(int32_t pos, uint16_t v) {
  // Low byte first.
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  WriteAt(pos, bytes, 2);
}

void FidoMessageBase::WriteField(int32_t pos, const std::string& s, size_t maxChars) {
  char field[256];
  const size_t n = std::min({s.size(), maxChars, sizeof field - 1});
  std::copy_n(s.data(), n, field);
  field[n] = '\0';
  WriteAt(pos, field, n + 1);
}

void FidoMessageBase::WriteAt(int32_t pos, const char* bytes, size_t count) {
  if (!tempOpen && !msgOpen) return;
  if (count == 0) return;
  // A header change is kept in the copy the getters read, whatever the file
  // does with it.
  const int64_t from = std::max<int64_t>(pos, 0);
  const int64_t to = std::min<int64_t>(int64_t{pos} + static_cast<int64_t>(count), kFidoHeaderSize);
  if (from < to) {
    std::memcpy(headerBytes.data() + from, bytes + (from - pos), static_cast<size_t>(to - from));
  }
  if (msgOpen && !tempOpen && msgReadOnly && !OpenForWriting()) return;
  if (msgFile.Seek(pos) && msgFile.Write(bytes, static_cast<uint16_t>(count))) return;
  const uint16_t rc = LastFileError != kDosOk ? LastFileError : kDosGeneralFailure;
  lastStatus = rc;
  if (tempOpen && writeError == kDosOk) writeError = rc;
}

bool FidoMessageBase::OpenForWriting() {
  FileHandle writable = kNoHandle;
  const uint16_t rc = CurrentPlatform().ReopenFileIn(
      areaHandle, MessageName(openNumber), msgFile.file.handle, kOpenReadWriteDenyNone, &writable);
  if (rc != kDosOk) {
    lastStatus = rc;
    return false;
  }
  // The window keeps what was read; only the handle under it changes.
  CurrentPlatform().CloseFile(msgFile.file.handle);
  msgFile.file.handle = writable;
  msgReadOnly = false;
  return true;
}

void FidoMessageBase::BeginNewMessage() {
  directFlag = false;
  status = kDosOk;
  writeError = kDosOk;
  textPos = kFidoHeaderSize;
  lastTextChar = '\0';
  destAddr.zone = destAddr.point = 0;
  origAddr.zone = origAddr.point = 0;
  if (tempOpen) {
    DiscardTempFile();
  } else if (msgOpen) {
    CloseMessageFile();
  }
  headerBytes.fill(0);
  status = CreateTempFile();
  if (status != kDosOk) return;
  WriteAt(0, std::string(kFidoHeaderSize, '\0'));
}

uint16_t FidoMessageBase::CreateTempFile() {
  // Best a file without a name: nobody can see it, and a writer killed
  // before the save leaves nothing behind.
  if (areaHandle != kNoHandle) {
    FileVar f;
    AssignFileChecked(f, areaDir);
    f.recSize = 1;
    const uint16_t rc = CurrentPlatform().CreateUnnamedFileIn(areaHandle, &f.handle);
    if (rc == kDosOk) {
      tempName.clear();
      tempLeaf.clear();
      if (!msgFile.Adopt(std::move(f), 0)) return kFidoCannotOpenTemp;
      tempOpen = true;
      return kDosOk;
    }
    // The system's answer (access denied, a read-only file system) is the
    // cause a sysop can act on.
    if (rc != kDosInvalidFunction) {
      lastStatus = rc;
      return rc;
    }
  }
  // Else a named one: eight hexadecimal digits without an extension, so
  // that no reader takes it for a message and the check of the area knows
  // it by this form.
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const uint64_t bits = generator();
    std::string name = areaDir;
    for (int i = 0; i < 8; ++i) name += kHex[(bits >> (4 * i)) & 0xF];
    FileVar f;
    AssignFileChecked(f, name);
    f.recSize = 1;
    const uint16_t rc = CreateInArea(name.substr(areaDir.size()), &f.handle);
    if (rc == kDosFileExists) {
      // Processes forked from one parent share the generator's state.
      generator.seed(std::random_device{}());
      continue;
    }
    if (rc != kDosOk) {
      lastStatus = rc;
      return rc;
    }
    tempName = name;
    tempLeaf = name.substr(areaDir.size());
    if (!msgFile.Adopt(std::move(f), 0)) {
      EraseFile(name);
      return kFidoCannotOpenTemp;
    }
    tempOpen = true;
    return kDosOk;
  }
  return kFidoNoTempName;
}

void FidoMessageBase::DiscardTempFile() {
  msgFile.Abandon();
  if (!tempName.empty()) {
    const uint16_t rc = EraseFile(tempName);
    if (rc != kDosOk) lastStatus = rc;
  }
  tempOpen = false;
}

uint16_t FidoMessageBase::NameTempFile(const std::string& name) {
  if (tempLeaf.empty()) return CurrentPlatform().LinkFileIn(areaHandle, msgFile.file.handle, name);
  return RenameInArea(tempLeaf, name);
}

void FidoMessageBase::SetFromName(const std::string& name) { WriteField(kFidoFromOffset, name, 35); }
void FidoMessageBase::SetToName(const std::string& name) { WriteField(kFidoToOffset, name, 35); }
void FidoMessageBase::SetSubject(const std::string& subject) {
  WriteField(kFidoSubjectOffset, subject, 71);
}
void FidoMessageBase::SetCost(uint16_t cost) { WriteWord(kFidoCostOffset, cost); }
void FidoMessageBase::SetReplyTo(int32_t number) {
  WriteWord(kFidoReplyToOffset, static_cast<uint16_t>(number));
}
void FidoMessageBase::SetFirstReply(int32_t number) {
  WriteWord(kFidoNextReplyOffset, static_cast<uint16_t>(number));
}

void FidoMessageBase::SetDateText(const std::string& date) {
  dateText = date.substr(0, 8);
  WriteAt(kFidoDateOffset, FidoHeaderDate(date));
}

void FidoMessageBase::SetTimeText(const std::string& time) {
  timeText = time.substr(0, 5);
  // At most eight characters and the NUL: bytes 155 to 163.
  WriteAt(kFidoTimeOffset, FidoHeaderTime(time) + std::string(1, '\0'));
}

void FidoMessageBase::SetAttribute(uint16_t bit, bool on) {
  // One byte of the attribute word is read, changed and written back.
  const uint32_t offset = bit < 0x100 ? kFidoAttributeOffset : kFidoAttributeOffset + 1;
  const uint8_t mask = static_cast<uint8_t>(bit < 0x100 ? bit : bit >> 8);
  uint8_t byte = headerBytes[offset];
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  const char c = static_cast<char>(byte);
  WriteAt(static_cast<int32_t>(offset), &c, 1);
}

void FidoMessageBase::SetLocalFlag(bool on) { SetAttribute(kFidoLocal, on); }
void FidoMessageBase::SetHoldFlag(bool on) { SetAttribute(kFidoHold, on); }
void FidoMessageBase::SetReceivedFlag(bool on) { SetAttribute(kFidoReceived, on); }
void FidoMessageBase::SetPrivateFlag(bool on) { SetAttribute(kFidoPrivate, on); }
void FidoMessageBase::SetCrashFlag(bool on) { SetAttribute(kFidoCrash, on); }
void FidoMessageBase::SetKillSentFlag(bool on) { SetAttribute(kFidoKillSent, on); }
void FidoMessageBase::SetSentFlag(bool on) { SetAttribute(kFidoSent, on); }
void FidoMessageBase::SetFileAttachFlag(bool on) { SetAttribute(kFidoFileAttach, on); }
void FidoMessageBase::SetReceiptRequestFlag(bool on) { SetAttribute(kFidoReceiptRequest, on); }
void FidoMessageBase::SetAuditRequestFlag(bool on) { SetAttribute(kFidoAuditRequest, on); }
void FidoMessageBase::SetIsReceiptFlag(bool on) { SetAttribute(kFidoIsReceipt, on); }
void FidoMessageBase::SetFileRequestFlag(bool on) { SetAttribute(kFidoFileRequest, on); }

void FidoMessageBase::SetDirectFlag(bool on) {
  if (!on) return;
  WriteControlLine("\x01" "FLAGS DIR");
  directFlag = true;
}

void FidoMessageBase::WriteChar(char c) {
  if (!tempOpen) return;
  WriteAt(textPos, &c, 1);
  ++textPos;
  lastTextChar = c;
}

void FidoMessageBase::WriteText(const std::string& s) {
  // Text goes only into a message being built, never into a stored one.
  if (!tempOpen || s.empty()) return;
  for (size_t done = 0; done < s.size();) {
    const size_t n = std::min<size_t>(s.size() - done, 0xFFFF);
    WriteAt(textPos, s.data() + done, n);
    textPos += static_cast<int32_t>(n);
    done += n;
  }
  lastTextChar = s.back();
}

void FidoMessageBase::WriteControlLine(const std::string& line) {
  if (!tempOpen) return;
  // A control line starts a line of its own.
  if (textPos != kFidoHeaderSize && lastTextChar != kCR) WriteChar(kCR);
  WriteLine(line);
}

void FidoMessageBase::SetDestAddress(const NetAddress& addr) {
  destAddr = addr;
  WriteWord(kFidoDestNodeOffset, addr.node);
  WriteWord(kFidoDestNetOffset, addr.net);
  WriteWord(kFidoDestZoneOffset, addr.zone);
  WriteWord(kFidoDestPointOffset, addr.point);
  if (mailKind != 2) return;
  if (addr.point != 0) WriteControlLine("\x01" "TOPT " + LongToStr(addr.point));
  if (origAddr.zone > 1) {
    WriteControlLine("\x01" "INTL " + FormatAddressShort(destAddr) + " " + FormatAddressShort(origAddr));
  }
}

void FidoMessageBase::SetOrigAddress(const NetAddress& addr) {
  origAddr = addr;
  WriteWord(kFidoOrigNodeOffset, addr.node);
  WriteWord(kFidoOrigNetOffset, addr.net);
  WriteWord(kFidoOrigZoneOffset, addr.zone);
  WriteWord(kFidoOrigPointOffset, addr.point);
  if (mailKind == 2 && addr.point != 0) WriteControlLine("\x01" "FMPT " + LongToStr(addr.point));
}

uint16_t FidoMessageBase::SaveMessage() {
  if (status != kDosOk) return status;
  if (!tempOpen) return kFidoNothingToSave;
  WriteChar('\0');  // the end of the text
  uint16_t rc = writeError;
  // Only a whole file is given a name: the window is written back first. A
  // named file is closed before its rename; a file without a name is named
  // through its handle and closed after.
  const bool unnamed = tempLeaf.empty();
  if (rc == kDosOk && msgFile.Dirty && !msgFile.FlushWindow()) rc = FileErrorOr(kDosGeneralFailure);
  if (rc == kDosOk && !unnamed && !msgFile.Close()) rc = FileErrorOr(kDosGeneralFailure);
  if (rc == kDosOk) rc = StoreTempFile();
  if (rc == kDosOk && unnamed && !msgFile.Close()) lastStatus = FileErrorOr(kDosGeneralFailure);
  if (tempOpen) DiscardTempFile();
  msgFile.Abandon();
  return rc;
}

uint16_t FidoMessageBase::StoreTempFile() {
  uint16_t rc = kFidoAreaFull;
  // Tossers keep their high-water mark in 1.msg and never send that
  // message: an area without messages starts at 2.
  int32_t n = std::max(GetHighestNumber() + 1, kFidoFirstNewNumber);
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
    if (n > kFidoLastNumber) return kFidoAreaFull;
    // The rename never replaces a file: a number another writer took since
    // the scan is refused.
    rc = NameTempFile(FidoFileName(n));
    if (rc == kDosOk) {
      tempOpen = false;
      MarkNumber(n, true);
      currentNumber = n;
      return kDosOk;
    }
    if (!FileExists(MessagePath(n))) return rc;
    MarkNumber(n, true);
    // The first refusal scans the directory again for the numbers taken
    // meanwhile; further ones try the next numbers, as writers that are
    // saving at the same moment take them one after the other.
    if (attempt == 0 && RescanDirectory() != kDosOk) return rc;
    n = std::max(n + 1, GetHighestNumber() + 1);
  }
  return rc;
}

}  // namespace vantrel
