// Damaged or hostile areas: every count, length, offset and link read from
// the files is checked before use. Reading always ends and stays inside its
// buffers; a change that the damage would misdirect is refused and writes
// nothing.
#include <gtest/gtest.h>

#include <functional>

#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

// Three messages of 16-character texts ("text 0\r" ...); frames at 256,
// 256 + 28 + 246 = 530 and 804.
constexpr uint32_t kFrame1 = 256, kFrame2 = 530, kFrame3 = 804;

struct DamageCase {
  const char* name;
  std::function<void(SquishTestArea&)> damage;
  uint16_t open;       // result of OpenArea
  bool saveRefused;    // the save is refused and nothing changes
};

void Delete(SquishTestArea& t, uint32_t id) {
  auto area = t.Open();
  ASSERT_EQ(area->DeleteMessageById(id), 0);
}

TEST(SquishDamage, ChecksBeforeUse) {
  const DamageCase cases[] = {
      {"count larger than the index", [](auto& t) { t.Patch(".sqd", 4, Bytes().U32(10).str()); },
       0, true},
      {"control length beyond the message",
       [](auto& t) { t.Patch(".sqd", kFrame3 + 20, Bytes().U32(0xFFFFFF).str()); }, 0, false},
      {"message length below the header",
       [](auto& t) { t.Patch(".sqd", kFrame1 + 16, Bytes().U32(10).str()); }, 0, false},
      {"message length beyond the frame",
       [](auto& t) { t.Patch(".sqd", kFrame1 + 16, Bytes().U32(0x10000).str()); }, 0, false},
      {"frame length beyond the end of the file",
       [](auto& t) { t.Patch(".sqd", kFrame3 + 12, Bytes().U32(0x7FFFFFFF).str()); }, 0, true},
      {"index entry outside the file",
       [](auto& t) { t.Patch(".sqi", 12, Bytes().U32(0x7FFFFFF0).str()); }, 0, false},
      {"last frame without the frame id",
       [](auto& t) { t.Patch(".sqd", 108, Bytes().U32(kFrame2 + 1).str()); }, 0, true},
      {"end of file inside the last frame",
       [](auto& t) { t.Patch(".sqd", 120, Bytes().U32(kFrame3 + 30).str()); }, 0, true},
      {"end of file beyond the file",
       [](auto& t) { t.Patch(".sqd", 120, Bytes().U32(100000).str()); }, 0, true},
      {"base header length above 356", [](auto& t) { t.Patch(".sqd", 0, Bytes().U16(400).str()); },
       kSquishBadHeader, true},
      {"free chain in a loop",
       [](auto& t) {
         Delete(t, 1);
         Delete(t, 2);
         t.Patch(".sqd", kFrame2 + 4, Bytes().U32(kFrame1).str());  // last free -> first
       },
       0, false},
      {"free frame over a message frame",
       [](auto& t) {
         Delete(t, 1);
         t.Patch(".sqd", kFrame1 + 12, Bytes().U32(600).str());  // reaches into frame 2
       },
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SquishTestArea t;
    t.Create();
    {
      auto area = t.Open();
      t.SaveMany(*area, 3);
      ASSERT_EQ(t.Index()[2].frameOffset, kFrame3);
    }
    c.damage(t);
    const std::string before = t.Snapshot();
    SquishMessageBase area;
    area.SetAreaPath(t.base());
    ASSERT_EQ(area.OpenArea(), c.open);
    if (c.open != 0) {
      EXPECT_EQ(SquishTestArea::Save(area, TestMessage()), kDosInvalidHandle);
      EXPECT_TRUE(t.Snapshot() == before);
      continue;
    }
    // Reading ends, whatever the lengths say.
    std::vector<std::string> seen;
    for (area.SeekFrom(1); area.PositionValid(); area.SeekNext()) {
      area.ReadHeader();
      area.RewindText();
      int lines = 0;
      while (!area.AtTextEnd() && lines < 100000) {
        area.ReadLine(79);
        ++lines;
      }
      EXPECT_LT(lines, 100000);
      seen.push_back(area.GetToName());
    }
    EXPECT_LE(seen.size(), 3u);
    const std::vector<std::string> untouched = {"to 1", "to 2"};
    TestMessage m;
    m.to = "new";
    const uint16_t rc = SquishTestArea::Save(area, m);
    if (c.saveRefused) {
      EXPECT_EQ(rc, kSquishDamaged);
      EXPECT_TRUE(t.Snapshot() == before);
    } else {
      EXPECT_EQ(rc, 0);
      // No frame another message holds was written into.
      EXPECT_EQ(t.Read(".sqd").substr(kFrame2, 274), before.substr(kFrame2, 274));
      auto reader = t.Open();
      const auto after = SquishTestArea::Listing(*reader);
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.back().substr(after.back().find('|')), "|new|" + m.text);
    }
  }
}


TEST(SquishDamage, AnIndexEntryOnAFreeFrameShowsNoMessage) {
  SquishTestArea t;
  t.Create();
  {
    auto area = t.Open();
    t.SaveMany(*area, 3);
    ASSERT_EQ(area->DeleteMessageById(2), 0);
  }
  // As a delete cut short leaves it: the frame is free, the index names it.
  t.Patch(".sqi", 12, Bytes().U32(kFrame2).str());
  auto area = t.Open();
  area->SeekFrom(1);
  area->SeekNext();
  area->ReadHeader();
  EXPECT_EQ(area->LastStatus(), kSquishDamaged);
  EXPECT_EQ(area->GetToName(), "");
  area->RewindText();
  EXPECT_TRUE(area->AtTextEnd());
}

}  // namespace
}  // namespace vantrel::testing
