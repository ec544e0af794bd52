// Areas written by an independent implementation of the format: every
// message's header fields, control information and text read back as that
// implementation reads them, and saving and deleting keep every other
// message, also in an area of 6,000 messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "squish/squish_check.h"
#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

std::string DataDir() { return VANTREL_SQUISH_DATA; }

// JSON strings hold each byte as the code point of the same value.
std::string Bytes8(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  return out;
}

// Copies area NAME into dir as "area", unpacking .gz files.
void CopyArea(const std::string& name, const SquishTestArea& t) {
  for (const char* ext : {".sqd", ".sqi"}) {
    const std::string from = DataDir() + name + ext;
    if (HostFileExists(from)) {
      WriteFileBytes(t.File(ext), ReadFileBytes(from));
    } else {
      const std::string cmd = "gzip -dc '" + from + ".gz' > '" + t.File(ext) + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
  }
}

std::vector<nlohmann::json> Expected(const std::string& name, const SquishTestArea& t) {
  std::string path = DataDir() + name + ".jsonl";
  if (!HostFileExists(path)) {
    const std::string out = t.dir.Join(name + ".jsonl");
    const std::string cmd = "gzip -dc '" + path + ".gz' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    path = out;
  }
  std::ifstream in(path);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Built by appending: g++ 12's Release build misreads a prefix concatenation
// here as an overlapping copy.
std::string Two(int v) {
  std::string out(v < 10 ? "0" : "");
  out += std::to_string(v);
  return out;
}

// `control` false: the control information is not compared (see the area
// of several writers below).
void ExpectMessage(SquishMessageBase& area, const nlohmann::json& want, bool control = true) {
  SCOPED_TRACE("message " + std::to_string(want["n"].get<int>()));
  ASSERT_TRUE(area.PositionValid());
  area.ReadHeader();
  EXPECT_EQ(area.LastStatus(), 0);
  EXPECT_EQ(area.GetSequenceNumber(), want["n"].get<int>());
  EXPECT_EQ(area.GetMsgNumber(), want["umsgid"].get<int>());
  EXPECT_EQ(area.GetFromName(), Bytes8(want["from"]));
  EXPECT_EQ(area.GetToName(), Bytes8(want["to"]));
  EXPECT_EQ(area.GetSubject(), Bytes8(want["subject"]));
  NetAddress orig, dest;
  area.GetOrigAddress(orig);
  area.GetDestAddress(dest);
  EXPECT_EQ(FormatAddressFull(orig), want["orig"].get<std::string>());
  EXPECT_EQ(FormatAddressFull(dest), want["dest"].get<std::string>());
  const auto& d = want["date_written"];
  EXPECT_EQ(area.GetDateText(), Two(d["mo"]) + "-" + Two(d["da"]) + "-" +
                                    Two((d["yr"].get<int>() + 80) % 100));
  EXPECT_EQ(area.GetTimeText(),
            Two(d["hh"]) + ":" + Two(d["mm"]) + ":" + Two(d["ss2"].get<int>() * 2));
  const auto attr = static_cast<uint32_t>(std::stoul(want["attr"].get<std::string>(), nullptr, 16));
  EXPECT_EQ(area.GetPrivateFlag(), (attr & kSquishPrivate) != 0);
  EXPECT_EQ(area.GetCrashFlag(), (attr & kSquishCrash) != 0);
  EXPECT_EQ(area.GetReceivedFlag(), (attr & kSquishReceived) != 0);
  EXPECT_EQ(area.GetSentFlag(), (attr & kSquishSent) != 0);
  EXPECT_EQ(area.GetFileAttachFlag(), (attr & kSquishFileAttach) != 0);
  EXPECT_EQ(area.GetKillSentFlag(), (attr & kSquishKillSent) != 0);
  EXPECT_EQ(area.GetLocalFlag(), (attr & kSquishLocal) != 0);
  EXPECT_EQ(area.GetHoldFlag(), (attr & kSquishHold) != 0);
  EXPECT_EQ(area.GetUnscannedFlag(), (attr & kSquishScanned) == 0);
  EXPECT_EQ(area.GetReplyTo(), want["replyto"].get<int>());
  std::string lines;
  for (const auto& line : area.GetControlLines()) lines += "@" + line;
  if (control) {
    EXPECT_EQ(lines, Bytes8(want["ctrl"]));
  } else {
    EXPECT_EQ(lines.rfind("@MSGID: 2:250/12 ", 0), 0u) << lines;
  }
  area.RewindText();
  std::string text;
  for (char c = area.ReadChar(); !area.AtTextEnd(); c = area.ReadChar()) text += c;
  EXPECT_EQ(text, Bytes8(want["text"]));
}

TEST(SquishPeer, MixedAreaReadsAsThePeerReadsIt) {
  SquishTestArea t;
  CopyArea("mixed", t);
  const auto want = Expected("mixed", t);
  ASSERT_EQ(want.size(), 7u);
  auto area = t.Open();
  area->SeekFrom(1);
  for (const auto& w : want) {
    ExpectMessage(*area, w);
    area->SeekNext();
  }
  EXPECT_FALSE(area->PositionValid());
  // The search finds the unreceived mail to a name; the received message
  // (bit 31 set in its hash there) is not found.
  auto search = [&](const std::string& name) {
    std::vector<int32_t> found;
    for (area->FindAddresseeFirst(name, ""); area->FindAddresseeFound(); area->FindAddresseeNext())
      found.push_back(area->GetMsgNumber());
    return found;
  };
  EXPECT_EQ(search("all"), (std::vector<int32_t>{1, 4, 6, 8, 9}));
  EXPECT_TRUE(search("Vantrel Stats").empty());
}

TEST(SquishPeer, SavingAndDeletingInThePeersAreaKeepsTheRest) {
  SquishTestArea t;
  CopyArea("mixed", t);
  auto area = t.Open();
  const auto before = SquishTestArea::Listing(*area);
  ASSERT_EQ(area->DeleteMessageById(3), 0);
  t.SaveMany(*area, 2, 100);
  auto reader = t.Open();
  auto after = SquishTestArea::Listing(*reader);
  ASSERT_EQ(after.size(), before.size() + 1);
  std::vector<std::string> kept = before;
  kept.erase(kept.begin() + 2);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 6), kept);
  EXPECT_EQ(after[6], "10|to 100|text 100\r");
  EXPECT_EQ(after[7], "11|to 101|text 101\r");
}

TEST(SquishPeer, SixThousandMessagesReadWholeAndKeepEveryOtherOne) {
  SquishTestArea t;
  CopyArea("big", t);
  const auto want = Expected("big", t);
  ASSERT_EQ(want.size(), 6000u);
  auto area = t.Open();
  area->SeekFrom(1);
  for (const auto& w : want) {
    ExpectMessage(*area, w);
    area->SeekNext();
  }
  EXPECT_FALSE(area->PositionValid());
  const auto before = SquishTestArea::Listing(*area);
  t.SaveMany(*area, 1, 7000);
  ASSERT_EQ(area->DeleteMessageById(5500), 0);
  ASSERT_EQ(area->DeleteMessageById(10), 0);
  auto reader = t.Open();
  const auto after = SquishTestArea::Listing(*reader);
  std::vector<std::string> kept = before;
  kept.erase(kept.begin() + 5499);
  kept.erase(kept.begin() + 9);
  kept.push_back("6001|to 7000|text 7000\r");
  EXPECT_EQ(after, kept);
  EXPECT_EQ(t.Index().size(), 5999u);
  EXPECT_EQ(reader->CountMessages(), 5999);
}

// Several writers at once link their frames in one order and add their
// index entries in another: the chain order is no damage. The area reads
// whole, checks clean, and a repair leaves every byte as it is.
TEST(SquishPeer, AnAreaOfSeveralWritersAtOnceReadsWholeAndChecksClean) {
  SquishTestArea t;
  CopyArea("concurrent", t);
  const auto want = Expected("concurrent", t);
  ASSERT_EQ(want.size(), 600u);
  // The chain really runs in another order than the index.
  const auto index = t.Index();
  ASSERT_EQ(index.size(), 600u);
  size_t outOfOrder = 0;
  for (size_t i = 0; i + 1 < index.size(); ++i) {
    if (t.FrameAt(index[i].frameOffset).nextFrame != index[i + 1].frameOffset) ++outOfOrder;
  }
  EXPECT_GT(outOfOrder, 0u);
  {
    auto area = t.Open();
    // The peer's own dump of this area shows each message's header with
    // the control information of the frame that follows it in the chain
    // (message 10 with that of message 11, whose frame the chain puts
    // before it); the bytes of each frame hold its own, and that is what
    // is read here.
    area->SeekFrom(1);
    for (const auto& w : want) {
      ExpectMessage(*area, w, false);
      area->SeekNext();
    }
    EXPECT_FALSE(area->PositionValid());
    EXPECT_TRUE(area->TakeReadFaults().empty());
    area->SeekFrom(11);
    EXPECT_EQ(area->GetMsgNumber(), 11);
  }
  const std::string before = t.Snapshot();
  const AreaCheck check = CheckSquishArea(t.base(), false);
  EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
  const AreaCheck repair = CheckSquishArea(t.base(), true);
  EXPECT_TRUE(repair.Clean()) << (repair.problems.empty() ? "" : repair.problems[0]);
  EXPECT_TRUE(repair.repairs.empty());
  EXPECT_TRUE(t.Snapshot() == before);
  // And it takes saves and deletes as any other area.
  auto area = t.Open();
  t.SaveMany(*area, 2, 900);
  ASSERT_EQ(area->DeleteMessageById(11), 0);
  EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  EXPECT_EQ(SquishTestArea::Listing(*area).size(), 601u);
}

// A repair of that area, made needed by a wrong count, keeps its index in
// ascending id order: every message stays readable under its number.
TEST(SquishPeer, ARepairOfAnAreaOfSeveralWritersKeepsTheIndexAscending) {
  SquishTestArea t;
  CopyArea("concurrent", t);
  std::vector<std::string> before;
  {
    auto area = t.Open();
    before = SquishTestArea::Listing(*area);
  }
  const auto indexBefore = t.Index();
  t.Patch(".sqd", 4, Bytes().U32(601).str());
  EXPECT_FALSE(CheckSquishArea(t.base(), false).Clean());
  const AreaCheck repaired = CheckSquishArea(t.base(), true);
  EXPECT_EQ(repaired.status, 0);
  EXPECT_EQ(t.Index(), indexBefore);
  EXPECT_EQ(t.BaseHeader().messageCount, 600u);
  EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
  auto area = t.Open();
  EXPECT_EQ(SquishTestArea::Listing(*area), before);
  area->SeekFrom(11);
  EXPECT_EQ(area->GetMsgNumber(), 11);
}

// The peer's own areas check clean too (control information, received
// messages marked by bit 31 of the index hash, reused frames).
TEST(SquishPeer, ThePeersAreasCheckClean) {
  for (const char* name : {"mixed", "big"}) {
    SCOPED_TRACE(name);
    SquishTestArea t;
    CopyArea(name, t);
    const AreaCheck check = CheckSquishArea(t.base(), false);
    EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
  }
}

}  // namespace
}  // namespace vantrel::testing
