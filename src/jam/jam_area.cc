// Construction, the area path, opening, closing and creating the area, and
// the nested area lock.
#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "jam/jam_message_base.h"
#include "jam/unix_time.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

constexpr size_t kBasePathLimit = 124;  // room for the extension in 128
constexpr size_t kControlBufferSize = 2001;
constexpr size_t kIndexWindowRecords = 501;
constexpr size_t kTextBufferSize = 4001;
constexpr size_t kHeaderWindowSize = 32768;

// The first byte of the header file is the area's lock byte.
constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = 1;

// The header info's fields before its reserved bytes. This object keeps
// the reserved bytes exactly as it read them, in every copy it holds, so
// two copies differ only here.
bool SameFields(const JamHeaderInfo& a, const JamHeaderInfo& b) {
  return a.signature == b.signature && a.dateCreated == b.dateCreated &&
         a.modCounter == b.modCounter && a.activeCount == b.activeCount &&
         a.passwordCrc == b.passwordCrc && a.baseNumber == b.baseNumber;
}
void CopyFields(const JamHeaderInfo& from, JamHeaderInfo& to) {
  to.signature = from.signature;
  to.dateCreated = from.dateCreated;
  to.modCounter = from.modCounter;
  to.activeCount = from.activeCount;
  to.passwordCrc = from.passwordCrc;
  to.baseNumber = from.baseNumber;
}

}  // namespace

JamMessageBase::JamMessageBase()
    : controlBuffer(kControlBufferSize, 0),
      headerBuffer(kJamHeaderBufferSize, 0),
      headerWindow(kHeaderWindowSize, 0),
      indexWindow(kIndexWindowRecords),
      textBuffer(kTextBufferSize, 0) {}

JamMessageBase::~JamMessageBase() {
  if (lockDepth > 0 && headerFile.IsOpen()) {
    lockDepth = 1;
    UnlockArea();
  }
}

void JamMessageBase::Destroy(bool /*freeObject*/) {
  std::string().swap(newText);
  std::vector<uint8_t>().swap(controlBuffer);
  std::vector<uint8_t>().swap(headerBuffer);
  std::vector<uint8_t>().swap(headerWindow);
  headerWindowFill = 0;
  std::vector<JamIndexRecord>().swap(indexWindow);
  std::vector<uint8_t>().swap(textBuffer);
}

void JamMessageBase::SetAreaPath(const std::string& path) {
  basePath = path.substr(0, kBasePathLimit);
}

uint16_t JamMessageBase::JamOpenFiles(uint8_t mode) {
  uint16_t rc = kDosOk;
  const std::pair<FileVar*, uint16_t> files[] = {
      {&headerFile, 1}, {&textFile, 1}, {&indexFile, kJamIndexRecordSize}};
  for (const auto& [file, recSize] : files) {
    OpenMode = mode;
    if (rc == kDosOk && !ResetRetry(*file, recSize)) rc = LastFileError;
  }
  if (rc != kDosOk) {
    // An area that did not open holds no files.
    for (const auto& [file, recSize] : files) {
      if (file->IsOpen()) CloseFile(*file);
    }
  }
  return rc;
}

uint16_t JamMessageBase::OpenArea() {
  lockDepth = 0;
  readOnlyCause = kDosOk;
  AssignFileChecked(headerFile, basePath + ".jhr");
  AssignFileChecked(textFile, basePath + ".jdt");
  AssignFileChecked(indexFile, basePath + ".jdx");
  uint16_t rc = JamOpenFiles(kOpenReadWriteDenyNone);
  if (RefusesWriting(rc) && JamOpenFiles(kOpenReadDenyNone) == kDosOk) {
    // An area this user may only read is opened for reading; every change
    // to it is then refused with the answer the writable open got.
    readOnlyCause = rc;
    rc = kDosOk;
  }
  if (rc == kDosOk) {
    // Only a header file that starts with a whole header info carrying the
    // signature is a JAM area; nothing is ever written into another file.
    std::array<uint8_t, kJamHeaderInfoSize> raw{};
    uint16_t got = 0;
    SeekChecked(headerFile, 0);
    if (!BlockReadRetry(headerFile, raw.data(), kJamHeaderInfoSize, got)) {
      rc = LastFileError;
    } else if (got != kJamHeaderInfoSize || !std::equal(kJamSignature.begin(), kJamSignature.end(), raw.begin())) {
      rc = kJamNotAnArea;
    } else {
      headerInfo = DecodeJamHeaderInfo(raw);
      headerInfoAsStored = headerInfo;
      headerInfoBytes = raw;
    }
    if (rc != kDosOk) {
      CloseFile(headerFile);
      CloseFile(textFile);
      CloseFile(indexFile);
    }
  }
  indexWindowFirst = -10;
  indexWindowCount = 0;
  textWindowStart = -10;
  textWindowFill = 0;
  headerWindowFill = 0;
  headerFileKnown = 0;
  textFileKnown = 0;
  return rc;
}

uint16_t JamMessageBase::CloseArea() {
  // A lock still held is released first, so that the counters of the saves
  // made under it are stored (or the saves taken back).
  uint16_t rc = kDosOk;
  if (lockDepth > 0 && headerFile.IsOpen()) {
    lockDepth = 1;
    if (!UnlockArea()) rc = lastStatus != kDosOk ? lastStatus : kJamLockFailed;
  }
  lockDepth = 0;
  const uint16_t headerRc = CloseFile(headerFile);
  if (rc == kDosOk) rc = headerRc;
  uint16_t textRc = CloseFile(textFile);
  uint16_t indexRc = CloseFile(indexFile);
  if (rc == kDosOk) rc = textRc;
  if (rc == kDosOk) rc = indexRc;
  return rc;
}

bool JamMessageBase::AreaExists() { return FileExists(basePath + ".jhr"); }

uint16_t JamMessageBase::CreateArea(uint16_t /*maxMessages*/, uint16_t /*keepDays*/) {
  // The directory part: everything up to the last path separator (both
  // the DOS and the host separator count).
  const size_t slash = basePath.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) CreateDirPath(basePath.substr(0, slash + 1));

  std::vector<uint8_t> raw;
  try {
    raw.assign(kJamHeaderInfoSize, 0);
  } catch (const std::bad_alloc&) {
    return kJamNoMemory;
  }
  JamHeaderInfo fresh;
  fresh.signature = kJamSignature;
  fresh.dateCreated = DosToUnix(PackedNow());
  fresh.passwordCrc = kJamNoCrc;
  fresh.baseNumber = 1;
  Encode(fresh, std::span<uint8_t, kJamHeaderInfoSize>(raw.data(), kJamHeaderInfoSize));
  uint16_t rc = WriteFileStart(basePath + ".jhr", raw.data(), kJamHeaderInfoSize);
  // The other three files are made empty when missing and left alone when
  // they exist; readers refuse an area without its last-read file.
  for (const char* ext : {".jlr", ".jdt", ".jdx"}) {
    if (rc == kDosOk) rc = WriteFileStart(basePath + ext, nullptr, 0);
  }
  return rc;
}

bool JamMessageBase::LockArea() {
  if (lockDepth == 0) {
    if (LockRangeRetry(headerFile, kLockOffset, kLockLength) != kDosOk) return false;
    // The header info as it stands now, once nobody else can change it;
    // where the file is shorter, the rest as this object knew it.
    std::array<uint8_t, kJamHeaderInfoSize> raw;
    uint16_t got = 0;
    SeekChecked(headerFile, 0);
    if (!BlockReadRetry(headerFile, raw.data(), kJamHeaderInfoSize, got)) {
      UnlockRange(headerFile, kLockOffset, kLockLength);
      return false;
    }
    if (got < kJamHeaderInfoSize) {
      std::array<uint8_t, kJamHeaderInfoSize> known{};
      Encode(headerInfo, known);
      std::copy(known.begin() + got, known.end(), raw.begin() + got);
    }
    // A header file without its signature is no area (any more): a pack
    // clears it in the file it replaced, so that nothing is stored there.
    if (!std::equal(kJamSignature.begin(), kJamSignature.end(), raw.begin())) {
      UnlockRange(headerFile, kLockOffset, kLockLength);
      return false;
    }
    if (raw == headerInfoBytes) {
      // The bytes this object last read or wrote: their decoding is at hand.
      CopyFields(headerInfoAsStored, headerInfo);
    } else {
      headerInfo = DecodeJamHeaderInfo(raw);
      headerInfoAsStored = headerInfo;
      headerInfoBytes = raw;
    }
    heldSizesKnown = false;  // other programs may have written before the lock
    deferredSaves = 0;
  }
  ++lockDepth;
  return true;
}

uint16_t JamMessageBase::JamStoreHeaderInfo(bool force) {
  if (!force && SameFields(headerInfo, headerInfoAsStored)) return kDosOk;
  Encode(headerInfo, headerInfoBytes);
  SeekChecked(headerFile, 0);
  if (!BlockWriteRetry(headerFile, headerInfoBytes.data(), kJamHeaderInfoSize)) {
    // What the file holds now is not known: the next lock decodes what it
    // reads (a header info always starts with the signature).
    headerInfoBytes[0] = 0;
    return LastFileError;
  }
  CopyFields(headerInfo, headerInfoAsStored);
  deferredSaves = 0;  // their counters are stored now
  return kDosOk;
}

uint16_t JamMessageBase::JamRunChange(FunctionRef<uint16_t()> body, FunctionRef<void()> takeBack,
                                      bool storeInfo) {
  if (readOnlyCause != kDosOk) return readOnlyCause;
  if (!LockArea()) return kJamLockFailed;
  const uint32_t activeBefore = headerInfo.activeCount;
  const uint32_t modBefore = headerInfo.modCounter;
  uint16_t rc = body();
  if (rc == kDosOk && storeInfo) {
    // The counters are stored now, under the lock, so that a failure is
    // this change's: what it wrote is taken back, and the old counters go
    // back where the failed write may have left part of the new ones.
    rc = JamStoreHeaderInfo(false);
    if (rc != kDosOk) {
      if (takeBack) takeBack();
      headerInfo.activeCount = activeBefore;
      headerInfo.modCounter = modBefore;
      JamStoreHeaderInfo(true);
    }
  }
  // A change stored whole stays made even when the lock's release fails.
  UnlockArea();
  return rc;
}

bool JamMessageBase::UnlockArea() {
  if (lockDepth == 0) return false;
  if (lockDepth > 1) {
    --lockDepth;
    return true;
  }
  // The header info goes back when it changed under the lock; what the
  // file holds already needs no second write.
  const uint16_t stored = JamStoreHeaderInfo(false);
  if (stored != kDosOk && deferredSaves > 0) {
    // The saves whose counters could not be stored are taken back, and
    // the counters as they were put back where the failed write may have
    // left part of the new ones: the area is as it was before them.
    JamTakeBack(deferredFrom);
    const uint32_t taken = deferredSaves;
    headerInfo.activeCount = headerInfo.activeCount >= taken ? headerInfo.activeCount - taken : 0;
    headerInfo.modCounter -= taken;
    JamStoreHeaderInfo(true);
    deferredSaves = 0;
  }
  if (stored != kDosOk) lastStatus = stored;
  heldSizesKnown = false;
  const uint16_t unlocked = UnlockRange(headerFile, kLockOffset, kLockLength);
  lockDepth = 0;
  return stored == kDosOk && unlocked == kDosOk;
}

}  // namespace vantrel
