// Saving: the first message of a new area byte for byte, free-frame reuse,
// trimming, the text limit, and an index that grows past any fixed size.
#include <gtest/gtest.h>

#include <algorithm>

#include "squish_test_area.h"
#include "support/text_util.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

TEST(SquishSave, FirstSaveIntoAnEmptyAreaByteForByte) {
  SquishTestArea t;
  t.Create(0, 0);
  EXPECT_EQ(t.Read(".sqi"), "");
  auto area = t.Open();
  TestMessage m;
  m.kludges = {"MSGID: 2:250/12 5a1b0001"};
  m.text = "Hello\r";
  m.to = "All";
  ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
  EXPECT_EQ(area->GetMsgNumber(), 1);
  area->CloseArea();

  const std::string text = "\x01MSGID: 2:250/12 5a1b0001\rHello\r";
  const uint32_t msgLength = 238 + static_cast<uint32_t>(text.size()) + 1;
  Bytes base;
  base.U16(256).U16(0).U32(1).U32(1).U32(0).U32(0).U32(2);
  base.Field(t.base().substr(0, 77), 80);
  base.U32(256).U32(256).U32(0).U32(0).U32(256 + 28 + msgLength).U32(0).U16(0).U16(28).Zeros(124);
  Bytes frame;
  frame.Text("\x53\x44\xAE\xAF").U32(0).U32(0).U32(msgLength).U32(msgLength).U32(0).U16(0).U16(0);
  Bytes header;
  header.U32(kSquishLocal).Field("Vantrel Stats", 36).Field("All", 36).Field("Daily report", 72);
  header.U16(2).U16(250).U16(12).U16(0).Zeros(8);
  const DosDateTime written = PackDosDateTime({2026, 12, 21, 23, 59, 0});
  const DosDateTime arrived = PackDosDateTime({2026, 12, 22, 8, 30, 0});
  header.U32(SquishStamp(written)).U32(SquishStamp(arrived)).U16(0).U32(0).Zeros(36).U32(0);
  header.Field("21 Dec 26  23:59:00", 20);
  EXPECT_EQ(t.Read(".sqd"), base.str() + frame.str() + header.str() + text + std::string(1, '\0'));
  EXPECT_EQ(t.Read(".sqi"), Bytes().U32(256).U32(1).U32(SquishNameHash("All")).str());
}

TEST(SquishSave, CreateRefusesAnExistingAreaAndAnOpenOne) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  ASSERT_EQ(SquishTestArea::Save(*area, TestMessage()), 0);
  EXPECT_EQ(area->CreateArea(0, 0), kSquishAreaOpen);
  area->CloseArea();
  const std::string before = t.Snapshot();
  SquishMessageBase again;
  again.SetAreaPath(t.base());
  EXPECT_EQ(again.CreateArea(5, 5), kSquishAreaExists);
  EXPECT_EQ(t.Snapshot(), before);
}

TEST(SquishSave, TextLimit) {
  struct Case {
    size_t chars;
    size_t stored;  // bytes of text after the message header
    bool nul;
    bool cut;
  };
  const Case cases[] = {
      {33999, 34000, true, false},
      {34000, 34000, false, false},
      {34500, 34000, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chars);
    SquishTestArea t;
    t.Create();
    auto area = t.Open();
    TestMessage m;
    m.text = std::string(c.chars, 'x');
    SquishTestArea::Build(*area, m);
    EXPECT_EQ(area->TextWasCut(), c.cut);
    ASSERT_EQ(area->SaveMessage(), 0);
    const SquishFrameHeader f = t.FrameAt(256);
    EXPECT_EQ(f.messageLength, 238 + c.stored);
    const std::string sqd = t.Read(".sqd");
    EXPECT_EQ(sqd.back() == '\0', c.nul);
  }
}

TEST(SquishSave, NamesAndSubjectAreCut) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  TestMessage m;
  m.from = std::string(40, 'f');
  m.to = std::string(40, 't');
  m.subject = std::string(80, 's');
  ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_EQ(area->GetFromName(), std::string(34, 'f'));
  EXPECT_EQ(area->GetToName(), std::string(34, 't'));
  EXPECT_EQ(area->GetSubject(), std::string(71, 's'));
  EXPECT_EQ(t.Index()[0].nameHash, SquishNameHash(std::string(34, 't')));
}

// Saves messages with texts of the given lengths, deletes those listed, and
// then saves one message of `need` bytes (message header included).
struct FreeFrameCase {
  const char* name;
  std::vector<size_t> texts;
  std::vector<int> deleted;  // unique ids
  size_t need;
  int reusedId;  // the message whose frame is taken; 0 = appended
};

TEST(SquishSave, FreeFrameChoice) {
  // A text of n characters makes a message of 238 + n + 1 bytes.
  const FreeFrameCase cases[] = {
      {"exact length is not taken", {100, 100}, {1}, 238 + 101, 0},
      {"larger one taken", {100, 200, 100}, {1, 2}, 238 + 101, 2},
      {"smallest larger one wins", {300, 200, 250, 100}, {1, 2, 3}, 238 + 101, 2},
      {"nothing large enough", {100, 100}, {1}, 238 + 301, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SquishTestArea t;
    t.Create();
    auto area = t.Open();
    std::vector<uint32_t> offsets;
    for (size_t len : c.texts) {
      TestMessage m;
      m.text = std::string(len, 'a');
      ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
      offsets.push_back(t.Index().back().frameOffset);
    }
    for (int id : c.deleted) ASSERT_EQ(area->DeleteMessageById(static_cast<uint32_t>(id)), 0);
    const uint32_t eofBefore = t.BaseHeader().endOfFile;
    TestMessage m;
    m.text = std::string(c.need - 239, 'n');
    ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
    const SquishIndexEntry last = t.Index().back();
    const SquishBaseHeader base = t.BaseHeader();
    if (c.reusedId == 0) {
      EXPECT_EQ(last.frameOffset, eofBefore);
      EXPECT_EQ(base.endOfFile, eofBefore + 28 + c.need);
    } else {
      const uint32_t reused = offsets[static_cast<size_t>(c.reusedId - 1)];
      EXPECT_EQ(last.frameOffset, reused);
      EXPECT_EQ(base.endOfFile, eofBefore);  // a reused frame does not grow the file
      const SquishFrameHeader f = t.FrameAt(reused);
      EXPECT_EQ(f.frameLength, 238 + c.texts[static_cast<size_t>(c.reusedId - 1)] + 1);
      EXPECT_EQ(f.messageLength, c.need);
      EXPECT_EQ(f.frameType, kSquishFrameMessage);
    }
    // Both chains still agree with the base header and the index.
    std::vector<uint32_t> chain;
    for (uint32_t at = base.firstFrame; at != 0; at = t.FrameAt(at).nextFrame) chain.push_back(at);
    std::vector<uint32_t> indexed;
    for (const auto& e : t.Index()) indexed.push_back(e.frameOffset);
    EXPECT_EQ(chain, indexed);
    EXPECT_EQ(chain.back(), base.lastFrame);
    size_t freeCount = 0;
    for (uint32_t at = base.firstFreeFrame; at != 0; at = t.FrameAt(at).nextFrame) ++freeCount;
    EXPECT_EQ(freeCount + chain.size(), c.texts.size() + (c.reusedId == 0 ? 1 : 0));
    EXPECT_EQ(SquishTestArea::Listing(*area).back(),
              std::to_string(c.texts.size() + 1) + "|All|" + m.text);
  }
}

// A free frame that an index entry's message frame starts inside is never
// reused (the save would write over that message), by the first save that
// meets it and by those after it alike.
TEST(SquishSave, AFreeFrameWithAnIndexedFrameInsideIsNotReused) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  TestMessage longer;
  longer.text = std::string(400, 'x') + "\r";
  ASSERT_EQ(SquishTestArea::Save(*area, longer), 0);
  t.SaveMany(*area, 2);
  // A frame freed and reused, so that the saves know the indexed frames.
  TestMessage third;
  third.text = std::string(100, 'c');
  ASSERT_EQ(SquishTestArea::Save(*area, third), 0);
  const uint32_t thirdAt = t.Index().back().frameOffset;
  ASSERT_EQ(area->DeleteMessageById(4), 0);
  TestMessage small;
  small.text = "small";
  ASSERT_EQ(SquishTestArea::Save(*area, small), 0);
  ASSERT_EQ(t.Index().back().frameOffset, thirdAt);
  // A frame and message header inside the text of message 1, which index
  // entry 2 names; then message 1 is deleted, its frame free.
  t.PlantInnerFrame();
  ASSERT_EQ(area->DeleteMessageById(1), 0);
  ASSERT_EQ(t.BaseHeader().lastFreeFrame, 256u);
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    const uint32_t eofBefore = t.BaseHeader().endOfFile;
    ASSERT_EQ(SquishTestArea::Save(*area, small), 0);
    EXPECT_EQ(t.Index().back().frameOffset, eofBefore);
  }
  const auto seen = SquishTestArea::Listing(*area);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "2|All|inner\r");
}

TEST(SquishSave, TrimmingKeepsTheSkippedMessages) {
  struct Case {
    uint32_t max, skip;
    int saves;
    std::vector<int> remaining;
  };
  const Case cases[] = {
      {10, 2, 11, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
      {0, 0, 4, {1, 2, 3, 4}},
      {3, 3, 5, {1, 2, 3, 4, 5}},  // a skip count not below the maximum keeps all
      {3, 0, 5, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + "/" + std::to_string(c.skip));
    SquishTestArea t;
    t.Create(static_cast<uint16_t>(c.max), 0);
    if (c.skip != 0) t.Patch(".sqd", 12, Bytes().U32(c.skip).str());
    auto area = t.Open();
    t.SaveMany(*area, c.saves);
    std::vector<int> ids;
    for (const auto& e : t.Index()) ids.push_back(static_cast<int>(e.uniqueId));
    EXPECT_EQ(ids, c.remaining);
    EXPECT_EQ(t.BaseHeader().messageCount, c.remaining.size());
    EXPECT_EQ(area->GetMsgNumber(), c.saves);  // the new message is current
  }
}

// Lowering the most messages kept far below the count: the save that
// trims the area deletes the oldest in batches. The files must be those
// the same deletes one at a time leave, byte for byte (the base name in
// the header aside: the two areas lie in different folders).
TEST(SquishSave, ATrimOfManyMessagesWritesWhatDeletesOneByOneWrite) {
  struct Case {
    const char* what;
    int count;
    uint32_t max, skip;
    std::vector<uint32_t> deletedFirst;  // deleted before the trim: free frames
  };
  const Case cases[] = {
      {"a few", 40, 25, 0, {}},
      {"several batches", 3000, 100, 0, {}},
      {"skipped messages stay", 2500, 300, 3, {}},
      {"onto an existing free chain", 1500, 200, 0, {2, 7, 900, 1499}},
      {"down to one message", 1100, 1, 0, {5}},
  };
  auto build = [](const Case& c, bool batch) {
    SquishTestArea t;
    t.Create();
    if (c.skip != 0) t.Patch(".sqd", 12, Bytes().U32(c.skip).str());
    auto area = t.Open();
    t.SaveMany(*area, c.count);
    for (uint32_t id : c.deletedFirst) EXPECT_EQ(area->DeleteMessageById(id), 0);
    area->CloseArea();
    if (batch) t.Patch(".sqd", 124, Bytes().U32(c.max).str());
    area = t.Open();
    TestMessage m;
    m.to = "the new one";
    m.text = "a text of a length of its own\r";
    EXPECT_EQ(SquishTestArea::Save(*area, m), 0);
    EXPECT_EQ(area->LastStatus(), 0);
    if (!batch) {
      while (area->CountMessages() > static_cast<int32_t>(c.max)) {
        const uint32_t id = t.Index().at(c.skip).uniqueId;
        if (area->DeleteMessageById(id) != 0) {
          ADD_FAILURE() << "cannot delete " << id;
          break;
        }
      }
    }
    area->CloseArea();
    // The most kept as the trimmed area has it.
    if (!batch) t.Patch(".sqd", 124, Bytes().U32(c.max).str());
    std::string data = t.Read(".sqd");
    data.replace(24, 80, std::string(80, '\0'));
    return data + "|" + t.Read(".sqi") + "|" + t.Read(".sql");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string trimmed = build(c, true);
    const std::string oneByOne = build(c, false);
    ASSERT_EQ(trimmed.size(), oneByOne.size());
    const auto differ = std::mismatch(trimmed.begin(), trimmed.end(), oneByOne.begin());
    EXPECT_TRUE(differ.first == trimmed.end()) << "first difference at byte " << (differ.first - trimmed.begin());
  }
}

TEST(SquishSave, AnIndexFarBeyondTheOldCeiling) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  t.SaveMany(*area, 5300);
  ASSERT_EQ(area->CountMessages(), 5300);
  EXPECT_EQ(t.Index().size(), 5300u);
  auto reader = t.Open();
  const auto seen = SquishTestArea::Listing(*reader);
  ASSERT_EQ(seen.size(), 5300u);
  EXPECT_EQ(seen[5299], "5300|to 5299|text 5299\r");
  // A delete in the middle writes the entries from there on; the start stays
  // and is not written again. A save writes its one entry.
  const std::string indexBefore = t.Read(".sqi");
  FaultPlatform counting;
  counting.kinds = kOpWrite;
  {
    ScopedPlatform scoped(counting);
    ASSERT_EQ(area->DeleteMessageById(5201), 0);
  }
  const std::vector<std::string> deleteWrites = counting.log;
  EXPECT_EQ(std::count_if(deleteWrites.begin(), deleteWrites.end(),
                          [](const std::string& w) { return w.ends_with("@0"); }),
            1);  // the base header only
  EXPECT_EQ(std::count_if(deleteWrites.begin(), deleteWrites.end(),
                          [](const std::string& w) { return w.ends_with("@62400"); }),
            1);  // the index from entry 5201 on
  const std::string indexAfter = t.Read(".sqi");
  EXPECT_EQ(indexAfter.size(), indexBefore.size() - 12);
  EXPECT_EQ(indexAfter.substr(0, 5200 * 12), indexBefore.substr(0, 5200 * 12));
  EXPECT_EQ(indexAfter.substr(5200 * 12), indexBefore.substr(5201 * 12));
}

TEST(SquishSave, EchoFlagMarksScanned) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  for (bool echo : {true, false}) {
    SquishTestArea::Build(*area, TestMessage());
    area->SetEchoFlag(echo);
    ASSERT_EQ(area->SaveMessage(), 0);
  }
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_TRUE(area->GetUnscannedFlag());
  area->SeekNext();
  area->ReadHeader();
  EXPECT_FALSE(area->GetUnscannedFlag());
}

}  // namespace
}  // namespace vantrel::testing
