// crashmail and FidoMessageBase sharing *.MSG areas: mail crashmail tosses
// reads right, messages FidoMessageBase saves as local, unsent mail are
// exported by crashmail's scan, and after both wrote into one directory
// every message of each is intact.
#include <gtest/gtest.h>

#include <algorithm>

#include "fido_crashmail.h"
#include "fidomsg/fido_message_base.h"
#include "testkit/fake_platform.h"

namespace vantrel::testing {
namespace {

struct ReadBack {
  int32_t number = 0;
  std::string from, to, subject, date, time, msgId;
  NetAddress orig, dest;
  std::vector<std::string> lines;  // text lines, control lines passed over
  bool local = false, sent = false;
};

std::vector<ReadBack> ReadAll(const std::string& dir) {
  FidoMessageBase area;
  area.SetAreaPath(dir);
  EXPECT_EQ(area.OpenArea(), 0);
  std::vector<ReadBack> out;
  for (area.SeekFrom(1); area.PositionValid(); area.SeekNext()) {
    area.ReadHeader();
    ReadBack m;
    m.number = area.GetMsgNumber();
    m.from = area.GetFromName();
    m.to = area.GetToName();
    m.subject = area.GetSubject();
    m.date = area.GetDateText();
    m.time = area.GetTimeText();
    m.msgId = area.GetMsgIdText();
    area.GetOrigAddress(m.orig);
    area.GetDestAddress(m.dest);
    m.local = area.GetLocalFlag();
    m.sent = area.GetSentFlag();
    while (!area.AtTextEnd()) {
      std::string line = area.ReadTextLine(200);
      if (!area.AtTextEnd() || !line.empty()) m.lines.push_back(line);
    }
    out.push_back(m);
  }
  return out;
}

// Saves a local echomail message the way the daily report does.
int32_t SaveEcho(const std::string& dir, const std::string& subject, const std::vector<std::string>& body) {
  FidoMessageBase area;
  area.SetAreaPath(dir);
  EXPECT_EQ(area.OpenArea(), 0);
  area.BeginNewMessage();
  area.SetMailKind(1);
  area.WriteKludge("\x01MSGID: 2:250/12 " + subject.substr(0, 8));
  for (const std::string& l : body) area.WriteLine(l);
  area.SetFromName("Vantrel");
  area.SetToName("All");
  area.SetSubject(subject);
  area.SetDateText("12-22-26");
  area.SetTimeText("18:00:00");
  area.SetLocalFlag(true);
  area.SetEchoFlag(true);
  area.SetOrigAddress(NetAddress{2, 250, 12, 0});
  area.SetDestAddress(NetAddress{2, 250, 1, 0});
  EXPECT_EQ(area.SaveMessage(), 0);
  return area.GetMsgNumber();
}

class FidoCrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail = FindProgram("crashmail");
    if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";
  }

  static void ExpectTossed(const ReadBack& got, const TossedMessage& want) {
    SCOPED_TRACE(want.msgid);
    EXPECT_EQ(got.from, want.packed.fromName);
    EXPECT_EQ(got.to, want.packed.toName);
    EXPECT_EQ(got.subject, want.packed.subject);
    EXPECT_EQ(got.date, "01-1" + want.packed.dateTime.substr(1, 1) + "-24");
    EXPECT_EQ(got.time, want.packed.dateTime.substr(11, 5));
    EXPECT_EQ(got.msgId, want.msgid);
    // crashmail leaves the header's addresses of echomail zero and marks
    // what it tossed as sent, so that it is not sent back.
    EXPECT_EQ(got.orig, (NetAddress{1, 0, 0, 0}));
    EXPECT_TRUE(got.sent);
    EXPECT_FALSE(got.local);
    // The body lines come in order among the lines crashmail keeps.
    auto at = got.lines.begin();
    for (const std::string& line : want.bodyLines) {
      at = std::find(at, got.lines.end(), line);
      EXPECT_NE(at, got.lines.end()) << line;
    }
  }

  TempDir dir;
  FakePlatform platform;
  ScopedPlatform scoped{platform};
  MsgCrashmail setup{dir};
  std::string crashmail;
};

TEST_F(FidoCrashmailTest, TossedMailReadsRight) {
  const std::vector<TossedMessage> batch = EchomailBatch(1, 3);
  ASSERT_EQ(setup.Toss(crashmail, batch, "00000001.pkt"), "");
  const std::vector<ReadBack> got = ReadAll(setup.echoDir());
  // crashmail numbers from 2: 1.msg is where it keeps its high-water mark.
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < batch.size(); ++i) {
    EXPECT_EQ(got[i].number, static_cast<int32_t>(i + 2));
    ExpectTossed(got[i], batch[i]);
  }
}

TEST_F(FidoCrashmailTest, ScanExportsLocalUnsentEchomail) {
  const int32_t n = SaveEcho(setup.echoDir(), "Daily report", {"AREA line is not ours", "Calls: 12"});
  EXPECT_EQ(n, 2);  // 1.msg would never be sent
  const int32_t m = SaveEcho(setup.echoDir(), "Second report", {"Calls: 13"});
  EXPECT_EQ(m, 3);
  std::string output;
  const std::vector<PackedMessage> sent = setup.Scan(crashmail, &output);
  std::vector<std::string> subjects;
  for (const PackedMessage& p : sent) subjects.push_back(p.subject);
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Daily report", "Second report"})) << output;
  for (const PackedMessage& p : sent) {
    EXPECT_EQ(p.text.rfind("AREA:" + std::string(kCrashmailAreaTag) + "\r", 0), 0u);
    EXPECT_NE(p.text.find("\x01MSGID: 2:250/12 "), std::string::npos);
    EXPECT_EQ(p.fromName, "Vantrel");
  }
  // crashmail marks what it sent in our files, and a second scan sends
  // nothing again.
  for (const ReadBack& r : ReadAll(setup.echoDir())) EXPECT_TRUE(r.sent) << r.number;
  std::filesystem::remove_all(dir.Join("out"));
  std::filesystem::create_directories(dir.Join("out"));
  EXPECT_TRUE(setup.Scan(crashmail, nullptr).empty());
}

TEST_F(FidoCrashmailTest, BothWritersKeepEveryMessageOfTheOther) {
  const std::vector<TossedMessage> first = EchomailBatch(1, 2);
  ASSERT_EQ(setup.Toss(crashmail, first, "00000001.pkt"), "");
  const int32_t ours = SaveEcho(setup.echoDir(), "Ours between", {"Our text"});
  EXPECT_EQ(ours, 4);
  const std::vector<TossedMessage> second = EchomailBatch(3, 2);
  ASSERT_EQ(setup.Toss(crashmail, second, "00000002.pkt"), "");
  const std::vector<ReadBack> got = ReadAll(setup.echoDir());
  ASSERT_EQ(got.size(), 5u);
  ExpectTossed(got[0], first[0]);
  ExpectTossed(got[1], first[1]);
  EXPECT_EQ(got[2].number, 4);
  EXPECT_EQ(got[2].subject, "Ours between");
  EXPECT_EQ(got[2].lines, std::vector<std::string>{"Our text"});
  EXPECT_TRUE(got[2].local);
  ExpectTossed(got[3], second[0]);
  ExpectTossed(got[4], second[1]);
}

}  // namespace
}  // namespace vantrel::testing
