// Reading that never hides damage: an index entry, frame or text that does
// not fit the format, or a read that fails, is a read fault of that message
// (TakeReadFaults), never a blank message; the other messages read as
// before, and the check calls the same messages damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "squish/squish_check.h"
#include "squish_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// Three messages with 7-character texts ("text 0\r" ...); frames at 256,
// 530 and 804, message headers 28 bytes into each.
constexpr uint32_t kFrame1 = 256, kFrame2 = 530, kFrame3 = 804;

void MakeThree(SquishTestArea& t) {
  t.Create();
  auto area = t.Open();
  t.SaveMany(*area, 3);
  ASSERT_EQ(t.Index()[1].frameOffset, kFrame2);
}

// What a reader gets of one message: its fields and text, and the faults
// its reading noted.
struct Seen {
  int32_t number = 0;
  std::string to;
  std::string text;
  std::vector<ReadFault> faults;
};

std::vector<Seen> ReadAll(SquishMessageBase& area) {
  std::vector<Seen> all;
  area.TakeReadFaults();
  for (area.SeekFrom(1); area.PositionValid(); area.SeekNext()) {
    Seen s;
    s.number = area.GetMsgNumber();
    area.ReadHeader();
    area.GetControlLines();
    s.to = area.GetToName();
    area.RewindText();
    while (!area.AtTextEnd()) {
      const char c = area.ReadChar();
      if (c != '\0') s.text += c;
    }
    s.faults = area.TakeReadFaults();
    all.push_back(s);
  }
  return all;
}

TEST(SquishReadFault, DamageIsAFaultOfThatMessageAndTheCheckAgrees) {
  struct Case {
    const char* name;
    std::function<void(SquishTestArea&)> damage;
    const char* what;
  };
  const Case cases[] = {
      {"entry at offset 0", [](auto& t) { t.Patch(".sqi", 12, Bytes().U32(0).str()); },
       "index entry at offset 0"},
      {"entry inside the base header", [](auto& t) { t.Patch(".sqi", 12, Bytes().U32(100).str()); },
       "index entry inside the base header"},
      {"entry past the end of the data file",
       [](auto& t) { t.Patch(".sqi", 12, Bytes().U32(90000).str()); },
       "index entry past the end of the .sqd file"},
      {"frame id", [](auto& t) { t.Patch(".sqd", kFrame2, Bytes().U32(0x12345678).str()); },
       "frame id"},
      {"a free frame", [](auto& t) { t.Patch(".sqd", kFrame2 + 24, Bytes().U16(1).str()); },
       "frame type (a free frame)"},
      {"an unknown frame type",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 24, Bytes().U16(7).str()); },
       "frame type"},
      {"frame past the end of the file",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 12, Bytes().U32(0x100000).str()); },
       "frame past the end of the .sqd file"},
      {"message length below its header",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 16, Bytes().U32(100).str()); },
       "message length below the message header"},
      {"message length beyond its frame",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 16, Bytes().U32(247).str()); },
       "message length beyond its frame"},
      {"control length beyond the message",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 20, Bytes().U32(9).str()); },
       "control length beyond the message"},
      {"header of another message",
       [](auto& t) { t.Patch(".sqd", kFrame2 + 28 + 214, Bytes().U32(77).str()); },
       "message header of another message id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SquishTestArea t;
    MakeThree(t);
    c.damage(t);
    auto area = t.Open();
    const auto seen = ReadAll(*area);
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : {seen[0], seen[2]}) {
      EXPECT_TRUE(s.faults.empty()) << s.number;
      EXPECT_EQ(s.text, "text " + std::to_string(s.number - 1) + "\r");
    }
    const Seen& bad = seen[1];
    EXPECT_EQ(bad.number, 2);
    ASSERT_EQ(bad.faults.size(), 1u);
    EXPECT_EQ(bad.faults[0].number, 2);
    EXPECT_EQ(bad.faults[0].code, kMessageDamaged);
    EXPECT_EQ(bad.faults[0].what, c.what);
    // Nothing of it is shown as if it were a message.
    EXPECT_EQ(bad.to, "");
    EXPECT_EQ(bad.text, "");
    EXPECT_EQ(area->LastStatus(), 0);  // the last message read well
    const AreaCheck check = CheckSquishArea(t.base(), false);
    EXPECT_FALSE(check.Clean());
    EXPECT_EQ(check.damagedMessages, std::vector<int32_t>{2});
  }
}

// A read that fails, at any read the reading makes, is a fault: of the
// message being read (its number) or of the area (0, the index or the base
// header). A message read without a fault is the message as stored.
TEST(SquishReadFault, EveryFailingReadIsAFaultNeverABlankMessage) {
  int reads = 0;
  std::vector<Seen> whole;
  {
    SquishTestArea t;
    MakeThree(t);
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpRead | kOpSize;
    ScopedPlatform scoped(fault);
    whole = ReadAll(*area);
    reads = fault.count;
  }
  ASSERT_EQ(whole.size(), 3u);
  ASSERT_GE(reads, 3);
  for (uint16_t code : {kDosGeneralFailure, kDosAccessDenied}) {
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " fails with " + std::to_string(code));
      SquishTestArea t;
      MakeThree(t);
      auto area = t.Open();
      FaultPlatform fault;
      fault.kinds = kOpRead | kOpSize;
      fault.failAt = n;
      fault.code = code;
      std::vector<Seen> seen;
      std::vector<ReadFault> left;
      {
        ScopedPlatform scoped(fault);
        seen = ReadAll(*area);
        left = area->TakeReadFaults();
      }
      ASSERT_TRUE(fault.fired);
      size_t faults = left.size();
      for (const Seen& s : seen) {
        faults += s.faults.size();
        for (const ReadFault& f : s.faults) {
          EXPECT_TRUE(f.number == s.number || f.number == 0) << f.number << " " << f.what;
          EXPECT_EQ(f.code, code) << f.what;
        }
        if (!s.faults.empty()) continue;
        const auto it = std::find_if(whole.begin(), whole.end(),
                                     [&](const Seen& w) { return w.number == s.number; });
        ASSERT_NE(it, whole.end()) << s.number;
        EXPECT_EQ(s.to, it->to);
        EXPECT_EQ(s.text, it->text);
      }
      // A failed read is never passed over in silence: fewer messages, or
      // one of them without its text, comes with a fault.
      EXPECT_GT(faults, 0u) << seen.size() << " of " << whole.size() << " messages read";
    }
  }
}

TEST(SquishReadFault, AnIdThatIsNoMessageNumberEndsTheWalkWithAFault) {
  SquishTestArea t;
  MakeThree(t);
  t.Patch(".sqi", 12 + 4, Bytes().U32(0x80000002u).str());
  t.Patch(".sqi", 24 + 4, Bytes().U32(0x80000003u).str());
  auto area = t.Open();
  const auto seen = ReadAll(*area);
  EXPECT_EQ(seen.size(), 1u);
  const auto faults = area->TakeReadFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].number, 0);
  EXPECT_EQ(faults[0].code, kMessageDamaged);
  EXPECT_FALSE(CheckSquishArea(t.base(), false).Clean());
}

TEST(SquishReadFault, AnAddresseeSearchNotesTheMessagesItCannotRead) {
  SquishTestArea t;
  MakeThree(t);
  t.Patch(".sqd", kFrame2, Bytes().U32(0).str());
  auto area = t.Open();
  area->TakeReadFaults();
  area->FindAddresseeFirst("to 1", "");
  EXPECT_FALSE(area->FindAddresseeFound());
  const auto faults = area->TakeReadFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].number, 2);
  EXPECT_EQ(faults[0].what, "frame id");
}

}  // namespace
}  // namespace vantrel::testing
