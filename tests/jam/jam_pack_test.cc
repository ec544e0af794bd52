// A JAM pack byte by byte: the header file holds the header info and the
// kept headers back to back, each as it was but for its text offset; the
// text file the kept texts back to back; the index one record per message
// number as before, a deleted one 0xFFFFFFFF; the last-read file untouched.
#include "jam/jam_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

struct OldMessage {
  uint32_t record;
  uint32_t toCrc;
  std::string header;  // fixed part and subfields as stored
  std::string text;
};

// The messages the index names whose headers are not marked deleted.
std::vector<OldMessage> LiveMessages(const JamTestArea& area) {
  std::vector<OldMessage> live;
  const std::string jhr = area.Read(".jhr");
  const std::vector<JamIndexRecord> index = area.Index();
  for (uint32_t i = 0; i < index.size(); ++i) {
    if (!index[i].HoldsMessage()) continue;
    const JamMessageHeader h = area.HeaderAt(index[i].headerOffset);
    if ((h.attributes & kJamDeleted) != 0) continue;
    live.push_back({i, index[i].toCrc, jhr.substr(index[i].headerOffset, 76 + h.subfieldLength),
                    area.TextAt(index[i].headerOffset)});
  }
  return live;
}

class JamPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_.platform.SetClock(2026, 12, 24, 10, 30, 0);
    auto jam = area_.Create();
    for (int i = 1; i <= 7; ++i) {
      SimpleMessage m;
      m.to = i == 4 ? "" : "Reader " + std::to_string(i);  // an empty name: toCrc 0xFFFFFFFF
      m.subject = "Subject " + std::to_string(i);
      m.body = std::string(static_cast<size_t>(i) * 37, static_cast<char>('a' + i)) + "\r";
      m.kludges = {"MSGID: 2:250/12 " + std::to_string(i), "PID: test"};
      ASSERT_EQ(SaveSimple(*jam, m), 0);
    }
    for (int32_t n : {2, 6}) {
      jam->SetPosition(n);
      jam->ReadHeader();
      jam->DeleteMessage();
    }
    jam->SetLastRead(3, 5);
    jam->SetLastRead(9, 7);
    ASSERT_EQ(jam->CloseArea(), 0);
  }

  JamTestArea area_;
};

TEST_F(JamPackTest, FilesAreTheKeptRecordsBackToBack) {
  // Message 3 is also marked deleted in its header only, as another
  // program may leave it: the pack drops it and clears its record.
  const JamIndexRecord third = area_.Index()[2];
  std::string flag = area_.Read(".jhr").substr(third.headerOffset + 52, 4);
  flag[3] = static_cast<char>(static_cast<uint8_t>(flag[3]) | 0x80);
  area_.Patch(".jhr", third.headerOffset + 52, flag);
  // A header no index record names (a save that never finished) goes too.
  const std::string orphan = area_.Read(".jhr").substr(
      third.headerOffset, 76 + area_.HeaderAt(third.headerOffset).subfieldLength);
  area_.Write(".jhr", area_.Read(".jhr") + orphan);

  const JamHeaderInfo info = area_.Info();
  const std::vector<OldMessage> live = LiveMessages(area_);
  ASSERT_EQ(live.size(), 4u);  // 1, 4, 5, 7
  const std::string jlr = area_.Read(".jlr");
  const size_t records = area_.Index().size();

  const PackResult result = PackJamArea(area_.base(), false, {});
  ASSERT_EQ(result.status, 0) << result.what;
  EXPECT_EQ(result.messages, 4u);
  EXPECT_EQ(result.deletedRemoved, 4u);  // 2 and 6 deleted, 3 marked, one unnamed

  // Header info: as it was, the counter raised, the count exact.
  JamHeaderInfo expected = info;
  ++expected.modCounter;
  expected.activeCount = 4;
  EXPECT_EQ(area_.Info(), expected);

  std::string jhr = area_.Read(".jhr").substr(0, kJamHeaderInfoSize);
  std::string jdt;
  Bytes jdx;
  size_t next = 0;
  for (uint32_t r = 0; r < records; ++r) {
    if (next < live.size() && live[next].record == r) {
      std::string header = live[next].header;
      const uint32_t textOffset = static_cast<uint32_t>(jdt.size());
      for (int b = 0; b < 4; ++b)
        header[60 + static_cast<size_t>(b)] = static_cast<char>(textOffset >> (8 * b));
      jdx.U32(live[next].toCrc).U32(static_cast<uint32_t>(jhr.size()));
      jhr += header;
      jdt += live[next].text;
      ++next;
    } else {
      jdx.U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    }
  }
  EXPECT_EQ(area_.Read(".jhr"), jhr);
  EXPECT_EQ(area_.Read(".jdt"), jdt);
  EXPECT_EQ(area_.Read(".jdx"), jdx.str());
  EXPECT_EQ(area_.Read(".jlr"), jlr);
  EXPECT_EQ(result.bytesAfter, jhr.size() + jdt.size() + jdx.str().size());
  EXPECT_TRUE(area_.StrayFiles().empty());

  // Read back through the class: numbers, texts, last-read records.
  auto jam = area_.Open();
  std::vector<int32_t> numbers;
  for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext()) {
    jam->ReadHeader();
    numbers.push_back(jam->GetMsgNumber());
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 4, 5, 7}));
  jam->SetPosition(4);
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 4);
  EXPECT_EQ(jam->GetSubject(), "Subject 4");
  EXPECT_EQ(jam->GetLastRead(3), 5);
  EXPECT_EQ(jam->GetLastRead(9), 7);
  EXPECT_EQ(jam->GetHighestNumber(), 7);
  jam->CloseArea();
}

TEST_F(JamPackTest, DamagedHeaderStopsThePackBeforeAnyChange) {
  const JamIndexRecord fifth = area_.Index()[4];
  area_.Patch(".jhr", fifth.headerOffset, "XAM");
  const std::string jhr = area_.Read(".jhr"), jdt = area_.Read(".jdt"), jdx = area_.Read(".jdx");
  const PackResult result = PackJamArea(area_.base(), false, {});
  EXPECT_EQ(result.status, kMessageDamaged);
  EXPECT_EQ(result.what, "message 5: header signature");
  EXPECT_EQ(area_.Read(".jhr"), jhr);
  EXPECT_EQ(area_.Read(".jdt"), jdt);
  EXPECT_EQ(area_.Read(".jdx"), jdx);
  EXPECT_TRUE(area_.StrayFiles().empty());
}

TEST_F(JamPackTest, ProgressCountsUpToItsTotal) {
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  const PackResult result =
      PackJamArea(area_.base(), false,
                  [&seen](uint64_t done, uint64_t total) { seen.emplace_back(done, total); });
  ASSERT_EQ(result.status, 0);
  // Two stages: the survey of the seven numbers, then the copies of the
  // five kept messages; each ends at its total.
  EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, uint64_t>>{{7, 7}, {5, 5}}));
}

}  // namespace
}  // namespace vantrel::testing
