// A JAM area packed by the library, read by other programs: jamnntpd serves
// the same articles before and after the pack, and crashmail tosses into
// the packed area, which then reads whole.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_purge.h"
#include "testkit/area_messages.h"
#include "testkit/crashmail.h"
#include "testkit/jamnntpd.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Both tests fill a JAM area, delete some messages through Area, run PackArea and compare what
// remains under each MSGID or message number. Each works in its own TempDir and is skipped when
// its external program is not found. The library opens the area by a spec, "J" plus the base path,
// while the other programs get the bare base. In the first test the articles served before the
// pack are the reference for those served after it; the second spells out the expected numbers
// itself.
constexpr uint16_t kPortBefore = 11131;
constexpr uint16_t kPortAfter = 11132;

TEST(JamPackInterop, JamnntpdServesTheSameArticlesBeforeAndAfterAPack) {
  const std::string jamnntpd = FindProgram("jamnntpd");
  if (jamnntpd.empty()) GTEST_SKIP() << "jamnntpd is not installed";
  TempDir dir;
  const std::string base = dir.Join("echo");
  const std::string spec = "J" + base;
  CreateTestArea(spec);
  std::vector<AreaMessage> messages;
  for (int i = 1; i <= 12; ++i) {
    AreaMessage m;
    m.fromName = "Sender " + std::to_string(i);
    m.toName = "All";
    m.subject = "Topic " + std::to_string(i);
    // Only the last digit varies, so 12 gives "01-12-24", the same date as 2; the MSGID is what
    // tells messages apart.
    m.date = "01-1" + std::to_string(i % 10) + "-24";
    m.time = "10:0" + std::to_string(i % 10);
    m.orig = NetAddress{2, 250, 12, 0};
    // The sum is written in decimal: message 10 gets "2:250/12 4106".
    m.kludges = {"MSGID: 2:250/12 " + std::to_string(0x1000 + i)};
    // Each text has its own number and length (20 z's for message 1, 240 for 12), so a header
    // pointing at another message's text shows up as a different body.
    m.lines = {"Text of message " + std::to_string(i),
               std::string(static_cast<size_t>(i) * 20, 'z')};
    messages.push_back(m);
  }
  SaveTestMessages(spec, messages);
  // A fatal assertion in a helper returns only from that helper, so the test has to stop here
  // itself.
  if (::testing::Test::HasFatalFailure()) return;
  {
    StatusOr<Area> area = Area::Open(spec);
    ASSERT_TRUE(area.Ok());
    // This jamnntpd serves the odd numbers below the message count, so the
    // deleted ones are among the last.
    for (int32_t n : {10, 12}) ASSERT_TRUE(area->Delete(n).Ok());
  }
  TempDir before, after;
  const ServedArea served =
      ServeThroughJamnntpd(jamnntpd, before, "TEST.ECHO", base, kPortBefore, 100);
  if (served.noNetwork) GTEST_SKIP() << served.problem;
  ASSERT_EQ(served.problem, "");
  // The comparison loop below runs over this map and would pass without checking anything if it
  // were empty.
  ASSERT_GE(served.byMsgid.size(), 3u);

  const PackReport packed = PackArea(spec, false);
  ASSERT_TRUE(packed.status.Ok()) << packed.status.Text();
  ASSERT_LT(packed.result.bytesAfter, packed.result.bytesBefore);

  const ServedArea again =
      ServeThroughJamnntpd(jamnntpd, after, "TEST.ECHO", base, kPortAfter, 100);
  ASSERT_EQ(again.problem, "");
  // Equal sizes, with every earlier MSGID found again below, mean that no article was lost or
  // added.
  ASSERT_EQ(again.byMsgid.size(), served.byMsgid.size());
  for (const auto& [msgid, article] : served.byMsgid) {
    auto it = again.byMsgid.find(msgid);
    ASSERT_NE(it, again.byMsgid.end()) << msgid;
    EXPECT_EQ(it->second.body, article.body) << msgid;
    for (const char* header : {"Subject", "X-JAM-From", "Date", "Message-ID"}) {
      auto a = article.headers.find(header), b = it->second.headers.find(header);
      // A header must be present in both runs or absent from both; values are compared only when
      // present.
      ASSERT_EQ(a == article.headers.end(), b == it->second.headers.end()) << header;
      if (a != article.headers.end()) {
        EXPECT_EQ(b->second, a->second) << header;
      }
    }
  }
  for (int32_t gone : {10, 12}) {
    EXPECT_EQ(again.byMsgid.count("2:250/12 " + std::to_string(0x1000 + gone)), 0u) << gone;
  }
}

TEST(JamPackInterop, CrashmailTossesIntoAPackedAreaUnderTheNextNumbers) {
  const std::string crashmail = FindProgram("crashmail");
  if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  const std::string base = dir.Join("areas/echo");
  const std::string spec = "J" + base;
  CrashmailSetup setup(dir, base);
  const std::vector<TossedMessage> first = EchomailBatch(1, 6);
  ASSERT_EQ(setup.Toss(crashmail, first, "0000abcd.pkt"), "");
  {
    StatusOr<Area> area = Area::Open(spec);
    ASSERT_TRUE(area.Ok());
    for (int32_t n : {2, 4}) ASSERT_TRUE(area->Delete(n).Ok());
  }
  const PackReport packed = PackArea(spec, false);
  ASSERT_TRUE(packed.status.Ok()) << packed.status.Text();
  ASSERT_EQ(packed.result.deletedRemoved, 2u);
  const std::vector<TossedMessage> second = EchomailBatch(7, 3);
  ASSERT_EQ(setup.Toss(crashmail, second, "0000abce.pkt"), "");

  const std::vector<AreaMessage> read = ReadTestArea(spec);
  std::map<int32_t, std::string> seen;
  for (const AreaMessage& m : read) seen[m.number] = m.msgid;
  // Numbers 2 and 4 stay as gaps and the new messages start at 7; had the pack renumbered, the old
  // 6 would be 4.
  const std::map<int32_t, std::string> want = {
      {1, first[0].msgid},  {3, first[2].msgid},  {5, first[4].msgid}, {6, first[5].msgid},
      {7, second[0].msgid}, {8, second[1].msgid}, {9, second[2].msgid}};
  EXPECT_EQ(seen, want);
  for (const AreaMessage& m : read) EXPECT_FALSE(m.deletedFlag) << m.number;
  EXPECT_TRUE(CheckMessageArea(spec, false).Clean());
}

}  // namespace
}  // namespace vantrel::testing
