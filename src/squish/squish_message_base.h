// A message area in the Squish format: a data file (.sqd) holding a base
// header and two doubly linked chains of frames (messages and free frames),
// an index file (.sqi) with one entry per message and a last-read file
// (.sql), shared with tossers, readers and packers at the same moment.
// Changes run under a one-byte region lock on offset 0 of the data file;
// each change is written so that the area reads right after every write
// (a save writes its frame before what points at it, a delete takes the
// index entry out before it frees the frame), and a change that fails is
// taken back, so the area is as it was. Reading checks every entry, frame
// and text it reads; what it cannot read is a read fault of that message.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/area_pack.h"
#include "msgbase/message_base.h"
#include "squish/squish_file.h"
#include "squish/squish_records.h"
#include "squish/squish_status.h"

namespace vantrel {

// The base path of an area path: made absolute, the extension of its last
// component cut off. Longer than kSquishBasePathLimit means it does not fit.
std::string SquishBasePath(const std::string& path);

class SquishMessageBase final : public MessageBase {
 public:
  SquishMessageBase();
  ~SquishMessageBase() override;

  void Destroy(bool freeObject) override;
  void SetAreaPath(const std::string& path) override;
  uint16_t OpenArea() override;
  uint16_t CloseArea() override;
  uint16_t CreateArea(uint16_t maxMessages, uint16_t keepDays) override;
  bool AreaExists() override;
  bool LockArea() override;
  bool UnlockArea() override;
  void SetDestAddress(const NetAddress& addr) override;
  void SetOrigAddress(const NetAddress& addr) override;
  void SetFromName(const std::string& name) override;
  void SetToName(const std::string& name) override;
  void SetSubject(const std::string& subject) override;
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
  void WriteText(const std::string& s) override;
  void WriteChar(char c) override;
  uint16_t SaveMessage() override;
  char ReadChar() override;
  bool AtTextEnd() override;
  std::string ReadLine(uint16_t maxLen) override;
  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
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
  uint16_t ReservedQuery() override { return 0; }
  void RewriteHeader() override;
  void DeleteMessage() override;
  void SetEchoFlag(bool on) override;
  int32_t CountMessages() override;
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;
  int32_t GetSequenceNumber() override;
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t p) override;
  int32_t GetHighestActiveNumber() override;
  std::vector<std::string> GetControlLines() override;

  // ---- Squish operations.
  uint32_t GetFirstFrame() const { return base_.firstFrame; }
  uint32_t GetHighWater() const { return base_.highWater; }
  uint32_t GetCurrentNextFrame() const { return frame_.nextFrame; }
  // Frame offset and name hash of the current index entry; -1 and 0 when the
  // position names no entry.
  int64_t CurrentFrameOffset();
  uint32_t CurrentIndexHash();
  // The largest unique id among the index entries, 0 for an empty index.
  int32_t HighestIndexedId();
  // Deletes the message with this unique id; 0, or the code of the step
  // that failed (the area is then as it was).
  uint16_t DeleteMessageById(uint32_t uniqueId);
  // Deletes the messages of these numbers (ascending, each once), the
  // highest first, writing what that many deletes one after the other
  // write, in a few changes (each rewrites the index from its lowest
  // message on) instead of one each. `deleted` counts those gone, the
  // highest ones; `progress` hears of them after each change. 0, or the
  // code of the delete that failed (that change is taken back whole).
  uint16_t DeleteNumbers(const std::vector<int32_t>& numbers, const ProgressSink& progress,
                         uint64_t& deleted);
  // Status of the last operation without a result (0 = it worked).
  uint16_t LastStatus() const { return lastStatus_; }
  const std::string& BasePath() const { return basePath_; }
  // True when the text built since BeginNewMessage was longer than the
  // message can hold, so that a save would store it cut.
  bool TextWasCut() const { return textCut_; }

 private:
  // An index entry a change takes out, at its position in the index as the
  // change found it.
  struct TakenEntry {
    uint32_t position;
    SquishIndexEntry entry;
  };
  // One change of `length` bytes at `offset` of the data file (or the index)
  // that existed before the change began, so that a failed change can be
  // taken back: they were
  // patchBytes_[from, from + length), or, for an index rewritten from an
  // entry on (indexTail), the entries the index in memory holds from that
  // one on with patchTaken_[from, from + taken) put back between them.
  // (Kept in two pools: a batch of deletes makes many small patches.)
  struct Patch {
    uint32_t offset;
    uint32_t length;
    uint32_t from;
    uint32_t taken;
    bool inIndex;
    bool indexTail;
  };

  // ---- The area (squish_area.cc).
  std::string FileName(const char* ext) const { return basePath_ + ext; }
  // Reads the base header; the data file's size is asked only when the
  // header differs from `known` (the bytes this object last knew).
  uint16_t ReadBase(const std::array<uint8_t, kSquishBaseHeaderMax>* known = nullptr,
                    size_t knownLength = 0);
  uint16_t LoadIndex();
  // Reads index entries [first, entries) into index_ (sized for them) in
  // chunks; index_ ends after the last whole entry read (the file may have
  // shrunk meanwhile), or empty after a read that failed.
  uint16_t ReadIndexEntries(uint32_t first, uint32_t entries);
  // Puts a new data file of these bytes in place, never over one that is
  // there (kSquishAreaExists then).
  uint16_t PublishDataFile(const uint8_t* bytes, uint32_t count);
  // Before a scan: the base header is read again (unless the area is
  // locked) and the index too, unless the base header and the index file's
  // size are what this object last knew, so that nothing changed the
  // chains or the index since. A search by the name hashes (which another
  // program may change in place) takes the whole index again.
  uint16_t ReloadForReading(bool wholeIndex = false);
  // The base header or the index could not be read for reading: kept for
  // TakeReadFaults under message number 0.
  void NoteAreaFault(uint16_t rc, const char* what);
  uint16_t CheckBaseForWriting();
  // Writes the base header as it stands in base_, as a patch.
  uint16_t WriteBase();
  // ---- Changes (squish_save.cc, squish_change.cc).
  // Runs one change of the locked area: the base header is checked first,
  // and a change that fails is taken back whole.
  uint16_t RunChange(const std::function<uint16_t()>& body);
  uint16_t WriteRefusal() const;
  uint16_t EnsureIndex();
  uint16_t PatchBytes(SquishFile& file, uint32_t offset, const uint8_t* bytes, uint32_t count,
                      const uint8_t* old);
  // Keeps `count` bytes at `offset` for Rollback: those at `old`, or those
  // the file holds there (fewer where it ends before).
  uint16_t KeepBytes(SquishFile& file, uint32_t offset, uint32_t count, const uint8_t* old);
  uint16_t ReadFrame(uint32_t offset, SquishFrameHeader& frame);
  uint16_t WriteFrame(uint32_t offset, const SquishFrameHeader& now,
                      const SquishFrameHeader& before);
  bool FrameFits(uint32_t offset, uint32_t frameLength) const;
  // Cuts a file to newSize, keeping the bytes cut off for Rollback.
  uint16_t TruncateKept(SquishFile& file, uint32_t oldSize, uint32_t newSize);
  void Rollback();
  // Drops what Rollback would have written back, giving its memory back.
  void ForgetPatches();
  // Room for this many more patches keeping this many bytes, so that the
  // many small ones of a batch do not grow their pools by doubling.
  void ReservePatches(size_t patches, size_t bytes);
  uint16_t SaveLocked(uint32_t& newId);
  void LoadFreeCache();
  void NoteFreedFrame(uint32_t offset, uint32_t length);
  // A free frame to reuse for `needed` bytes; offset 0 when the message is
  // to be appended.
  struct FreeChoice {
    uint32_t offset = 0;
    SquishFrameHeader frame;
    SquishFrameHeader prev;
    SquishFrameHeader next;
  };
  uint16_t TakeFreeFrame(uint32_t needed, FreeChoice& choice);
  bool FreeFrameUsable(uint32_t offset, uint32_t length, FreeChoice& choice);
  // Drops indexedFrames_ (and its memory).
  void ForgetIndexedFrames();
  uint16_t DeleteLocked(uint32_t uniqueId);
  // Writes index entries from `first` on and cuts the file behind the last;
  // `taken` are the entries taken out of the index as the file held it (at
  // `first` or after, ascending), which with the index in memory from
  // `first` on is what the file held there. The index in memory stays as
  // it is until the change ends, so that Rollback can write it back.
  uint16_t WriteIndexFrom(size_t first, const std::vector<TakenEntry>& taken);
  // Writes back the index as it was before a change from the patch of
  // WriteIndexFrom.
  uint16_t WriteIndexTailBack(const Patch& patch);
  uint16_t TrimToMaxMessages();
  // Deletes up to `most` messages from the index position skipCount on, as
  // many deletes one after the other would, and writes the result as one
  // change; `failed` gets the code of the delete that could not be done
  // (those before it are kept).
  uint16_t TrimBatch(uint32_t most, uint16_t& failed);
  // Deletes the messages at these positions of the index in memory (which
  // holds no id twice), in this order, which goes up or down, as many
  // deletes one after the other would, and writes the result as one
  // change. `done` counts the deletes made; `failed` gets the code of the
  // one that could not be made (kept from those before it).
  uint16_t DeleteBatch(const std::vector<uint32_t>& positions, uint32_t& done, uint16_t& failed);
  // Whether the index entries' ids (as numbers) never go down, so that a
  // seek can search them by halves.
  bool IndexIdsAscending() const { return indexAscending_; }
  void NoteIndexOrder();
  // The index from entry `first` on read again from the file (the entries
  // before it are as this object knew them).
  uint16_t RefreshIndexFrom(size_t first);
  // The first index position holding this unique id; count when none.
  size_t FindIndexed(uint32_t uniqueId, size_t count) const;
  // ---- Reading (squish_read.cc).
  uint16_t ReadData(uint32_t offset, uint8_t* buf, uint32_t count, uint32_t* got);
  void ForgetWindow() { windowFill_ = 0; }
  bool PositionInIndex() const {
    return currentPos_ >= 1 && currentPos_ <= static_cast<int64_t>(MessageCount());
  }
  uint32_t MessageCount() const {
    return static_cast<uint32_t>(std::min<size_t>(base_.messageCount, index_.size()));
  }
  void ClearRead();
  // Notes the entry at the current position when its id is no message
  // number (above 2^31 - 1).
  void NoteUnnumbered();
  // The current message cannot be read: nothing of it is shown, and the
  // fault is kept for TakeReadFaults (code kMessageDamaged or a DOS code).
  void FailRead(uint16_t code, const char* what);
  void SetAttribute(uint32_t bit, bool on);
  bool HasAttribute(uint32_t bit) const { return (header_.attributes & bit) != 0; }

  // ---- The area.
  std::string basePath_;
  bool pathTooLong_ = false;
  SquishFile dataFile_;
  SquishFile indexFile_;
  SquishBaseHeader base_;
  // The base header bytes as the area held them when last read or written
  // by this object (header length bytes; the bytes past 256 are kept).
  std::vector<uint8_t> baseRaw_;
  uint32_t headerLength_ = kSquishBaseHeaderSize;
  uint32_t frameHeaderSize_ = kSquishFrameHeaderSize;
  std::vector<SquishIndexEntry> index_;
  // The index in memory is the one on disk as of the last read or write.
  bool indexLoaded_ = false;
  // The frame offsets of index_'s entries in ascending order, so that a
  // save tells whether a message frame starts inside a free frame without
  // going through the index: made when this object asks the second time
  // (the first time it goes through the index, which costs less than
  // making the list for one save), kept up by saves and deletes and as the
  // index is read again, dropped when an entry read again names another
  // frame.
  std::vector<uint32_t> indexedFrames_;
  bool indexedFramesKnown_ = false;
  bool indexLookedThrough_ = false;
  bool indexAscending_ = false;
  uint32_t indexFileSize_ = 0;
  uint32_t dataFileSize_ = 0;
  bool locked_ = false;
  uint16_t lastStatus_ = 0;
  // baseRaw_ holds what this object last read or wrote of the base header.
  bool baseKnown_ = false;
  // The header of the last message frame as this object last wrote it.
  bool lastFrameKnown_ = false;
  uint32_t lastFrameOffset_ = 0;
  SquishFrameHeader lastFrameHeader_;

  // ---- A change in progress, taken back by Rollback.
  std::vector<Patch> patches_;
  std::vector<uint8_t> patchBytes_;
  std::vector<TakenEntry> patchTaken_;
  SquishBaseHeader baseBefore_;
  std::vector<uint8_t> baseRawBefore_;
  uint32_t dataSizeBefore_ = 0;
  uint32_t indexSizeBefore_ = 0;
  bool indexChanged_ = false;

  // ---- Free frames known since the lock: (offset, frame length); offset 0
  // marks an entry used or refused.
  std::vector<std::pair<uint32_t, uint32_t>> freeCache_;
  bool freeCacheLoaded_ = false;

  // ---- The message being built or read.
  SquishFrameHeader frame_;
  SquishMessageHeader header_;
  // The header as read from the area, so a rewrite writes only what this
  // object changed onto the header as it stands on disk.
  SquishMessageHeader headerAsRead_;
  bool headerRead_ = false;
  std::string text_;
  bool textCut_ = false;
  std::string dateText_;
  std::string timeText_;

  // ---- Reading.
  int64_t currentPos_ = 0;
  uint32_t currentFrameOffset_ = 0;
  uint32_t currentUniqueId_ = 0;
  std::vector<uint8_t> readBuffer_;
  uint32_t readBytes_ = 0;
  uint32_t controlBytes_ = 0;
  uint32_t readPos_ = 1;  // 1-based, over readBuffer_
  bool atTextEnd_ = true;
  std::string searchName1_, searchName2_;
  uint32_t searchHash1_ = 0, searchHash2_ = 0;
  // A window onto the data file, so that reading messages one after the
  // other costs one file read for many of them. It is emptied when a scan
  // starts and whenever this object writes.
  std::vector<uint8_t> window_;
  uint32_t windowStart_ = 0;
  uint32_t windowFill_ = 0;
};

}  // namespace vantrel
