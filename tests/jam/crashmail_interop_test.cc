// The crashmail tosser and JamMessageBase sharing one JAM area: mail that
// crashmail tosses from a packet reads right through JamMessageBase, and
// after JamMessageBase has saved into the area crashmail goes on tossing
// into it, every earlier message still reading as it did. crashmail runs as
// a black box from a settings file written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/area_messages.h"
#include "testkit/crashmail.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Fixture for one JAM area used by two programs. A test tosses packets with Toss, saves with
// SaveTestMessages, then reads the area back through JamMessageBase and compares field by field.
// ExpectTossed and ExpectSaved differ because crashmail's mail and our own come back with
// different flags and control lines.
class CrashmailInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail = FindProgram("crashmail");
    // A skip raised in SetUp keeps the test body from running, so the tests can rely on a
    // non-empty program path.
    if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";
  }

  // setup.Toss answers with a failure text, empty on success. A failed ASSERT leaves only this
  // helper, not the test that called it, so callers test HasFatalFailure() before they read the
  // area.
  void Toss(const std::vector<TossedMessage>& batch, const std::string& packetName) {
    const std::string failure = setup.Toss(crashmail, batch, packetName);
    ASSERT_EQ(failure, "");
  }

  // The message as JamMessageBase reads it is the one tossed.
  static void ExpectTossed(const AreaMessage& got, const TossedMessage& want, int32_t number) {
    SCOPED_TRACE("message " + std::to_string(number) + " " + want.msgid);
    EXPECT_EQ(got.number, number);
    EXPECT_EQ(got.fromName, want.packed.fromName);
    EXPECT_EQ(got.toName, want.packed.toName);
    EXPECT_EQ(got.subject, want.packed.subject);
    // Only the second digit of the day is taken over, so this holds for 10 to 19 January 2024: "15
    // Jan 24  12:34:56" must read as "01-15-24".
    EXPECT_EQ(got.date, "01-1" + want.packed.dateTime.substr(1, 1) + "-24");
    // The clock starts at character 11, after two spaces, and the seconds are left out: the same
    // example gives "12:34".
    EXPECT_EQ(got.time, want.packed.dateTime.substr(11, 5));
    EXPECT_EQ(got.orig, (NetAddress{2, 250, 1, 0}));
    EXPECT_EQ(got.dest, NetAddress{});
    EXPECT_EQ(got.msgid, want.msgid);
    // Stops here if there are too few control lines, since the next three checks index them. More
    // than three are accepted.
    ASSERT_GE(got.controlLines.size(), 3u);
    EXPECT_EQ(got.controlLines[0], "MSGID: " + want.msgid);
    EXPECT_EQ(got.controlLines[1], "PID: Uplink 1.0");
    // rfind with position 0 matches only at the start of the line, so whatever follows the first
    // PATH entry is left open.
    EXPECT_EQ(got.controlLines[2].rfind("PATH: 250/1", 0), 0u) << got.controlLines[2];
    EXPECT_EQ(got.textLines, want.bodyLines);
    EXPECT_FALSE(got.localFlag);
    EXPECT_FALSE(got.deletedFlag);
  }

  // Here want is the message as it was handed to SaveTestMessages: its kludges must come back as
  // controlLines and its lines as textLines, both in the same order. The local flag must be set,
  // where tossed mail has it clear.
  static void ExpectSaved(const AreaMessage& got, const AreaMessage& want, int32_t number) {
    SCOPED_TRACE("message " + std::to_string(number) + " " + want.subject);
    EXPECT_EQ(got.number, number);
    EXPECT_EQ(got.fromName, want.fromName);
    EXPECT_EQ(got.toName, want.toName);
    EXPECT_EQ(got.subject, want.subject);
    EXPECT_EQ(got.date, want.date);
    // The seconds do not survive saving: "23:51:00" reads back as "23:51".
    EXPECT_EQ(got.time, want.time.substr(0, 5));
    EXPECT_EQ(got.orig, want.orig);
    EXPECT_EQ(got.controlLines, want.kludges);
    EXPECT_EQ(got.textLines, want.lines);
    EXPECT_TRUE(got.localFlag);
  }

  // The messages differ only in the digit n, so a mix-up of the two shows in the subject, date,
  // time, MSGID and text. For n = 1 the date is "02-01-24" and the time "23:51:00". The digit is
  // pasted into fixed-width fields, so the loop must stay below 10. The addressee "All" is what
  // the search in the shared-area test looks for.
  static std::vector<AreaMessage> OurMessages() {
    std::vector<AreaMessage> out;
    for (int i = 1; i <= 2; ++i) {
      AreaMessage m;
      const std::string n = std::to_string(i);
      m.fromName = "Stats Robot";
      m.toName = "All";
      m.subject = "Daily statistics " + n;
      m.date = "02-0" + n + "-24";
      m.time = "23:5" + n + ":00";
      m.orig = NetAddress{2, 250, 12, 0};
      m.kludges = {"MSGID: 2:250/12 6500000" + n, "PID: Vantrel 3.0"};
      m.lines = {"Calls today: " + n, "--- Vantrel 3.0", " * Origin: The test node (2:250/12)"};
      out.push_back(m);
    }
    return out;
  }

  // Members are initialised in the order declared, and each of the next three uses earlier ones,
  // so this order must be kept. It also makes the directory outlive setup, which is destroyed
  // before it.
  TempDir dir;
  std::string base = dir.Join("area/vantrel");
  // JamMessageBase is reached through this spec with its leading J, while crashmail gets the bare
  // path; both name the same files.
  std::string spec = "J" + base;
  CrashmailSetup setup{dir, base};
  std::string crashmail;
};

TEST_F(CrashmailInteropTest, TossedMailReadsRightInAnAreaCrashmailCreated) {
  // CreateTestArea is not called in this test, so the area's files come from crashmail alone.
  const std::vector<TossedMessage> batch = EchomailBatch(1, 5);
  Toss(batch, "0000abcd.pkt");
  if (HasFatalFailure()) return;
  const std::vector<AreaMessage> read = ReadTestArea(spec);
  // Must hold before the loop indexes read by the positions of batch.
  ASSERT_EQ(read.size(), batch.size());
  for (size_t i = 0; i < batch.size(); ++i) ExpectTossed(read[i], batch[i], static_cast<int32_t>(i + 1));
}

TEST_F(CrashmailInteropTest, SharedAreaKeepsEveryMessageReadable) {
  // Here our side creates the area, and crashmail tosses into files it did not make.
  CreateTestArea(spec);
  const std::vector<TossedMessage> first = EchomailBatch(1, 5);
  Toss(first, "0000abcd.pkt");
  if (HasFatalFailure()) return;
  const std::vector<AreaMessage> tossed = ReadTestArea(spec);
  ASSERT_EQ(tossed.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) ExpectTossed(tossed[i], first[i], static_cast<int32_t>(i + 1));

  // JamMessageBase saves into the tossed area ...
  const std::vector<AreaMessage> ours = OurMessages();
  SaveTestMessages(spec, ours);
  if (HasFatalFailure()) return;
  // ... and crashmail tosses after it, numbering on from what it finds.
  const std::vector<TossedMessage> second = EchomailBatch(6, 3);
  Toss(second, "0000abce.pkt");
  if (HasFatalFailure()) return;

  // The whole area is read afresh, so the first batch is compared a second time, now after our
  // save and another toss.
  const std::vector<AreaMessage> all = ReadTestArea(spec);
  ASSERT_EQ(all.size(), first.size() + ours.size() + second.size());
  for (size_t i = 0; i < first.size(); ++i) ExpectTossed(all[i], first[i], static_cast<int32_t>(i + 1));
  for (size_t i = 0; i < ours.size(); ++i) {
    ExpectSaved(all[first.size() + i], ours[i], static_cast<int32_t>(first.size() + i + 1));
  }
  for (size_t i = 0; i < second.size(); ++i) {
    // Positions count from 0 and message numbers from 1. With five messages tossed first and two
    // of ours, the second batch starts at position 7, which is message 8.
    const size_t at = first.size() + ours.size() + i;
    ExpectTossed(all[at], second[i], static_cast<int32_t>(at + 1));
  }

  MessageArea area;
  ASSERT_TRUE(OpenMessageArea(area, spec));
  // Nothing was deleted and numbering starts at 1, so the count and the highest number are the
  // same.
  EXPECT_EQ(area->CountMessages(), static_cast<int32_t>(all.size()));
  EXPECT_EQ(area->GetHighestNumber(), static_cast<int32_t>(all.size()));
  // crashmail's addressee CRCs are not reliable, so only our own messages
  // are looked for by addressee.
  area->FindAddresseeFirst("all", "nobody");
  // Our messages are addressed to "All" and still match "all", because the name checksum ignores
  // the case of ASCII letters. The first hit must be our first message, right after the first
  // batch.
  ASSERT_TRUE(area->FindAddresseeFound());
  area->ReadHeader();
  EXPECT_EQ(area->GetMsgNumber(), static_cast<int32_t>(first.size() + 1));
  area->FindAddresseeNext();
  ASSERT_TRUE(area->FindAddresseeFound());
  area->ReadHeader();
  EXPECT_EQ(area->GetMsgNumber(), static_cast<int32_t>(first.size() + 2));
  area->FindAddresseeNext();
  // After our second message the search has to run through the second batch and end without
  // another hit.
  EXPECT_FALSE(area->FindAddresseeFound());
  EXPECT_TRUE(CloseMessageArea(area));
}

}  // namespace
}  // namespace vantrel::testing
