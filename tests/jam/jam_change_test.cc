// Changes to existing messages (rewriting a header, deleting), the search
// for messages to a user, and the last-read file.
#include <gtest/gtest.h>

#include "jam_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

using testing::FaultAction;
using testing::FaultPlatform;
using testing::kOpLock;
using testing::kOpRead;
using testing::kOpSize;
using testing::kOpWrite;

TEST(JamDelete, MarksHeaderAndIndexAndCountsOnce) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
  const uint32_t offset = area.Index()[1].headerOffset;
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->DeleteMessage();
  EXPECT_EQ(jam->LastStatus(), 0);
  EXPECT_TRUE(jam->GetDeletedFlag());
  EXPECT_EQ(area.Index()[1], (JamIndexRecord{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(area.Index()[0].headerOffset, 1024u);
  EXPECT_EQ(area.HeaderAt(offset).attributes, 0x80800000u);
  EXPECT_EQ(area.Info().activeCount, 2u);
  EXPECT_EQ(area.Info().modCounter, 4u);
  EXPECT_EQ(jam->CountMessages(), 2);

  // A second delete of the same message changes nothing.
  jam->DeleteMessage();
  jam->SeekFrom(2);
  jam->SetPosition(2);
  jam->ReadHeader();
  jam->DeleteMessage();
  EXPECT_EQ(area.Info().activeCount, 2u);
  EXPECT_EQ(area.Info().modCounter, 4u);
  EXPECT_TRUE(area.Index()[2].HoldsMessage());
}

TEST(JamDelete, ByAnotherReaderWhoReadTheHeaderEarlier) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  auto first = area.Open();
  auto second = area.Open();
  for (auto* reader : {first.get(), second.get()}) {
    reader->SeekFrom(1);
    reader->ReadHeader();
    ASSERT_FALSE(reader->GetDeletedFlag());
  }
  first->DeleteMessage();
  second->DeleteMessage();
  EXPECT_EQ(area.Info().activeCount, 1u);
  EXPECT_EQ(area.Info().modCounter, 3u);
  EXPECT_TRUE(second->GetDeletedFlag());
}

TEST(JamDelete, WritesOnlyTheRecordOfTheMessage) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
  auto reader = area.Open();
  reader->SeekFrom(1);  // loads the index window
  // Another program deletes message 3 after the window was read.
  auto other = area.Open();
  other->SetPosition(3);
  other->ReadHeader();
  other->DeleteMessage();
  reader->SetPosition(2);
  reader->ReadHeader();
  reader->DeleteMessage();
  const auto index = area.Index();
  EXPECT_FALSE(index[1].HoldsMessage());
  EXPECT_FALSE(index[2].HoldsMessage());  // not brought back from the old window
  EXPECT_TRUE(index[3].HoldsMessage());
  EXPECT_EQ(area.Info().activeCount, 2u);
}

TEST(JamRewriteHeader, WritesTheFixedPartInPlace) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  ASSERT_EQ(SaveSimple(*jam, {.to = "Bob"}), 0);
  const std::string before = area.Read(".jhr");
  const uint32_t offset = area.Index()[1].headerOffset;
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->SetReceivedFlag(true);
  jam->SetNextReply(9);
  jam->RewriteHeader();
  EXPECT_EQ(jam->LastStatus(), 0);
  const std::string after = area.Read(".jhr");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, offset + 32), before.substr(0, offset + 32));
  EXPECT_EQ(area.HeaderAt(offset).nextReply, 9u);
  EXPECT_EQ(area.HeaderAt(offset).attributes & 0x8, 0x8u);
  EXPECT_EQ(after.substr(offset + 76), before.substr(offset + 76));  // subfields untouched
  EXPECT_EQ(area.Info().modCounter, 2u);
}

struct ChangeCase {
  const char* name;
  // What this reader does to the message it read.
  void (*change)(JamMessageBase&);
  uint32_t wantAttributes;
};

// Another program changes a header after this reader read it (here: while
// the reader's scan was on an earlier message); the reader's own change to
// that header keeps the other program's.
TEST(JamRewriteHeader, KeepsWhatAnotherProgramChangedSinceTheHeaderWasRead) {
  const ChangeCase cases[] = {
      {"rewrite", [](JamMessageBase& j) { j.SetReceivedFlag(true); j.RewriteHeader(); },
       0x00800000 | 0x10 | 0x8},
      {"delete", [](JamMessageBase& j) { j.DeleteMessage(); }, 0x80800000 | 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    auto jam = area.Create();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
    const uint32_t offset = area.Index()[1].headerOffset;
    auto reader = area.Open();
    reader->SeekFrom(1);
    reader->ReadHeader();
    auto other = area.Open();
    other->SetPosition(2);
    other->ReadHeader();
    other->SetSentFlag(true);
    other->SetNextReply(7);
    other->RewriteHeader();
    ASSERT_EQ(other->LastStatus(), 0);
    reader->SeekNext();
    reader->ReadHeader();
    ASSERT_EQ(reader->GetMsgNumber(), 2);
    c.change(*reader);
    EXPECT_EQ(reader->LastStatus(), 0);
    const JamMessageHeader disk = area.HeaderAt(offset);
    EXPECT_EQ(disk.attributes, c.wantAttributes);
    EXPECT_EQ(disk.nextReply, 7u);
    // The reader now holds the header as it stands.
    EXPECT_TRUE(reader->GetSentFlag());
    EXPECT_EQ(reader->GetNextReply(), 7);
  }
}

TEST(JamRewriteHeader, NeverWritesOverTheHeaderInfoForADamagedIndex) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  jam->SeekFrom(1);
  jam->ReadHeader();
  area.Patch(".jdx", 4, Bytes().U32(16).str());
  auto other = area.Open();
  other->SeekFrom(1);
  other->RewriteHeader();
  EXPECT_NE(other->LastStatus(), 0);
  EXPECT_EQ(area.Info().signature, kJamSignature);
  EXPECT_EQ(area.Info().activeCount, 1u);
}

struct PlaceCase {
  const char* name;
  // The offset the index record of message 2 is made to hold, from the
  // offsets of the three headers.
  uint32_t (*offset)(const std::vector<JamIndexRecord>&);
};

// An index record damaged after the header was read never makes a rewrite
// or a delete write into the header info, another message's header or its
// subfields: the change is refused and nothing is written.
TEST(JamChange, NeverWritesWhereTheHeaderOfTheMessageIsNot) {
  const PlaceCase places[] = {
      {"inside the first header", [](const auto& ix) { return ix[0].headerOffset + 12; }},
      {"the header of message 3", [](const auto& ix) { return ix[2].headerOffset; }},
      {"inside the subfields", [](const auto& ix) { return ix[1].headerOffset + 76; }},
      {"the header info", [](const auto&) { return 16u; }},
      {"past the end", [](const auto& ix) { return ix[2].headerOffset + 100; }},
  };
  const std::pair<const char*, void (*)(JamMessageBase&)> changes[] = {
      {"rewrite", [](JamMessageBase& j) { j.SetReceivedFlag(true); j.RewriteHeader(); }},
      {"delete", [](JamMessageBase& j) { j.DeleteMessage(); }},
  };
  for (const auto& place : places) {
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(std::string(place.name) + ", " + what);
      JamTestArea area;
      auto jam = area.Create();
      for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
      jam->SetPosition(2);
      jam->ReadHeader();
      area.Patch(".jdx", 12, Bytes().U32(place.offset(area.Index())).str());
      const std::string before[] = {area.Read(".jhr"), area.Read(".jdx")};
      change(*jam);
      EXPECT_EQ(jam->LastStatus(), kJamBadHeader);
      EXPECT_EQ(area.Read(".jhr"), before[0]);
      EXPECT_EQ(area.Read(".jdx"), before[1]);
    }
  }
}

// A delete cut short after the header was marked (a kill, a failed write)
// leaves the record pointing at a deleted header; the next delete finishes
// it, record and counters, and the one after changes nothing.
TEST(JamDelete, ADeleteCutShortIsFinishedByTheNext) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
  const uint32_t offset = area.Index()[1].headerOffset;
  area.Patch(".jhr", offset + 52, Bytes().U32(area.HeaderAt(offset).attributes | 0x80000000).str());
  auto other = area.Open();
  other->SetPosition(2);
  other->ReadHeader();
  ASSERT_TRUE(other->GetDeletedFlag());
  other->DeleteMessage();
  EXPECT_EQ(other->LastStatus(), 0);
  EXPECT_FALSE(area.Index()[1].HoldsMessage());
  EXPECT_EQ(area.Info().activeCount, 2u);
  EXPECT_EQ(area.Info().modCounter, 4u);
  other->DeleteMessage();
  EXPECT_EQ(area.Info().activeCount, 2u);
  EXPECT_EQ(area.Info().modCounter, 4u);
}

// Every write of a delete fails in turn (the header, the index record, the
// header info): the failure is reported, and a second delete leaves the
// message deleted and counted once.
TEST(JamDelete, AFailedDeleteIsReportedAndCompletedByTheNext) {
  int writes = 0;
  for (int failAt = 0; failAt == 0 || failAt <= writes; ++failAt) {
    SCOPED_TRACE(failAt);
    JamTestArea area;
    FaultPlatform faults;
    ScopedPlatform scoped(faults);
    auto jam = area.Create();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
    const uint32_t offset = area.Index()[1].headerOffset;
    jam->SetPosition(2);
    jam->ReadHeader();
    faults.Reset();
    faults.kinds = kOpWrite;
    faults.failAt = failAt;
    faults.code = kDosGeneralFailure;
    faults.failAllAfter = true;  // the lock's release cannot make up for it either
    jam->DeleteMessage();
    if (failAt == 0) {
      writes = faults.count;
      EXPECT_EQ(writes, 3);
      EXPECT_EQ(jam->LastStatus(), 0);
      continue;
    }
    EXPECT_EQ(jam->LastStatus(), kDosGeneralFailure);
    faults.failAt = 0;
    auto again = area.Open();
    again->SetPosition(2);
    again->ReadHeader();
    again->DeleteMessage();
    EXPECT_EQ(again->LastStatus(), 0);
    EXPECT_FALSE(area.Index()[1].HoldsMessage());
    EXPECT_NE(area.HeaderAt(offset).attributes & 0x80000000u, 0u);
    // The header info write that failed alone leaves the count to repair.
    EXPECT_EQ(area.Info().activeCount, failAt == writes ? 3u : 2u);
  }
}

// Every operation of a delete fails once in turn, a write also after
// storing half its bytes: a delete that answers 0 took effect with the
// counters right; one that answers a failure left every file as it was.
TEST(JamDelete, ADeleteTakesEffectWholeOrLeavesTheAreaAsItWas) {
  struct Case {
    const char* name;
    uint32_t kinds;
    FaultAction action;
  };
  const Case cases[] = {
      {"a write fails", kOpWrite, FaultAction::kFail},
      {"a write stores half", kOpWrite, FaultAction::kPartial},
      {"a read fails", kOpRead, FaultAction::kFail},
      {"the lock or its release fails", kOpLock, FaultAction::kFail},
      {"a size query fails", kOpSize, FaultAction::kFail},
  };
  for (const Case& c : cases) {
    int operations = 0;
    for (int failAt = 0; failAt == 0 || failAt <= operations; ++failAt) {
      SCOPED_TRACE(std::string(c.name) + ", operation " + std::to_string(failAt));
      JamTestArea area;
      FaultPlatform faults;
      ScopedPlatform scoped(faults);
      auto jam = area.Create();
      for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
      const uint32_t offset = area.Index()[1].headerOffset;
      const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
      jam->SetPosition(2);
      jam->ReadHeader();
      faults.Reset();
      faults.kinds = c.kinds;
      faults.failAt = failAt;
      faults.action = c.action;
      faults.code = kDosGeneralFailure;
      jam->DeleteMessage();
      const uint16_t status = jam->LastStatus();
      faults.failAt = 0;
      if (failAt == 0) {
        operations = faults.count;
        ASSERT_EQ(status, 0);
      }
      if (status == 0) {
        EXPECT_FALSE(area.Index()[1].HoldsMessage());
        EXPECT_NE(area.HeaderAt(offset).attributes & kJamDeleted, 0u);
        EXPECT_EQ(area.Info().activeCount, 2u);
        EXPECT_EQ(area.Info().modCounter, 4u);
        EXPECT_EQ(jam->CountMessages(), 2);
        EXPECT_TRUE(jam->GetDeletedFlag());
      } else {
        EXPECT_EQ(area.Read(".jhr"), before[0]);
        EXPECT_EQ(area.Read(".jdt"), before[1]);
        EXPECT_EQ(area.Read(".jdx"), before[2]);
        EXPECT_EQ(jam->CountMessages(), 3);
        EXPECT_FALSE(jam->GetDeletedFlag());
        // Tried again, the delete is made.
        jam->DeleteMessage();
        EXPECT_EQ(jam->LastStatus(), 0);
        EXPECT_EQ(area.Info().activeCount, 2u);
        EXPECT_FALSE(area.Index()[1].HoldsMessage());
      }
    }
  }
}

TEST(JamFindAddressee, FindsUnreceivedMessagesToNameOrAlias) {
  JamTestArea area;
  auto jam = area.Create();
  const char* to[] = {"John Doe", "Someone", "JOHN DOE", "Johnny", "john doe", "Sysop"};
  for (const char* name : to) ASSERT_EQ(SaveSimple(*jam, {.to = name}), 0);
  jam->SeekFrom(5);
  jam->ReadHeader();
  jam->SetReceivedFlag(true);
  jam->RewriteHeader();

  std::vector<int32_t> found;
  for (jam->FindAddresseeFirst("john doe", "SYSOP"); jam->FindAddresseeFound();
       jam->FindAddresseeNext()) {
    jam->ReadHeader();
    found.push_back(jam->GetMsgNumber());
  }
  EXPECT_EQ(found, (std::vector<int32_t>{1, 3, 6}));
  EXPECT_FALSE(jam->PositionValid());
}

// An empty name has the same checksum as a deleted index record and as a
// message saved without addressee: neither is a message to anybody.
TEST(JamFindAddressee, AnEmptyNameFindsNoRecordWithoutMessage) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.to = ""}), 0);
  ASSERT_EQ(SaveSimple(*jam, {.to = "Bob"}), 0);
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->DeleteMessage();
  jam->FindAddresseeFirst("", "");
  EXPECT_FALSE(jam->FindAddresseeFound());
}

TEST(JamLastRead, StoresAndFindsRecordsPerUser) {
  JamTestArea area;
  auto jam = area.Create();
  EXPECT_EQ(jam->GetLastRead(7), 0);
  jam->SetLastRead(7, 42);
  EXPECT_EQ(jam->GetLastRead(7), 42);
  EXPECT_EQ(area.Read(".jlr"), Bytes().U32(7).U32(7).U32(42).U32(42).str());
  jam->SetLastRead(8, 5);
  jam->SetLastRead(7, 50);  // in place
  EXPECT_EQ(area.Read(".jlr").size(), 32u);
  EXPECT_EQ(jam->GetLastRead(7), 50);
  EXPECT_EQ(jam->GetLastRead(8), 5);
  EXPECT_EQ(jam->GetLastRead(9), 0);
  EXPECT_EQ(jam->LastStatus(), 0);
}

TEST(JamLastRead, SearchesEveryBlockAndTakesTheLastMatchOfABlock) {
  JamTestArea area;
  auto jam = area.Create();
  Bytes file;
  for (uint32_t i = 0; i < 150; ++i) file.U32(1000 + i).U32(1000 + i).U32(i).U32(i);
  file.U32(5).U32(5).U32(1).U32(1).U32(5).U32(5).U32(2).U32(2);  // user 5 twice, block 2
  area.Write(".jlr", file.str());
  EXPECT_EQ(jam->GetLastRead(1120), 120);
  EXPECT_EQ(jam->GetLastRead(5), 2);
  jam->SetLastRead(5, 77);
  EXPECT_EQ(area.Read(".jlr").substr(151 * 16, 16), Bytes().U32(5).U32(5).U32(77).U32(77).str());
  EXPECT_EQ(area.Read(".jlr").size(), 152u * 16);
}

TEST(JamLastRead, NothingIsStoredWithoutALastReadFile) {
  JamTestArea area;
  auto jam = area.Create();
  std::filesystem::remove(area.File(".jlr"));
  jam->SetLastRead(7, 42);
  EXPECT_EQ(jam->LastStatus(), kDosFileNotFound);
  EXPECT_FALSE(HostFileExists(area.File(".jlr")));
  EXPECT_EQ(jam->GetLastRead(7), 0);
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

TEST(JamReadHeader, ANewScanSeesHeadersChangedSinceTheLastOne) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
  auto reader = area.Open();
  reader->SeekFrom(1);
  reader->ReadHeader();
  ASSERT_FALSE(reader->GetReceivedFlag());
  // Another program marks message 2 received and deletes message 3.
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->SetReceivedFlag(true);
  jam->RewriteHeader();
  jam->SeekFrom(3);
  jam->ReadHeader();
  jam->DeleteMessage();
  // This object's own rewrite is seen at once.
  jam->SetPosition(2);
  jam->ReadHeader();
  EXPECT_TRUE(jam->GetReceivedFlag());

  reader->SeekFrom(2);
  reader->ReadHeader();
  EXPECT_TRUE(reader->GetReceivedFlag());
  reader->SetPosition(3);
  reader->ReadHeader();
  EXPECT_TRUE(reader->GetDeletedFlag());
}

}  // namespace
}  // namespace vantrel::testing
