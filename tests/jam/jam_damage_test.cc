// Damaged areas: lengths and offsets out of range anywhere in the files.
// Reading never crashes, never reads outside a buffer (the sanitizer build
// checks that), always comes to an end, and the messages that are intact
// still read right.
#include <gtest/gtest.h>

#include <functional>

#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

// Puts one kind of damage at a time into a fresh area of three messages, then reads and writes
// that area through the ordinary interface. The files are changed while the area is closed. If it
// still opens, ReadEverything walks it forwards, backwards and by addressee, with step and
// character limits that turn an endless loop into a failed expectation. What was read is compared
// for messages 1 and 3 where the case leaves them whole. A further save must then be refused
// without changing a byte, or succeed.
constexpr size_t kCharBound = 1000000;

struct Seen {
  std::string from, to, subject, text;
};

// Reads every message the way a reader does and also runs the searches;
// fails the test when any loop would not end.
std::map<int32_t, Seen> ReadEverything(JamMessageBase& jam, size_t textFileSize) {
  std::map<int32_t, Seen> seen;
  int steps = 0;
  for (jam.SeekFrom(1); jam.PositionValid() && steps < 50; jam.SeekNext(), ++steps) {
    jam.ReadHeader();
    Seen s{jam.GetFromName(), jam.GetToName(), jam.GetSubject(), ""};
    NetAddress addr;
    jam.GetOrigAddress(addr);
    jam.GetMsgIdText();
    const auto lines = AllLines(jam, 79, kCharBound);
    EXPECT_LT(lines.size(), kCharBound);
    jam.RewindText();
    size_t chars = 0;
    while (!jam.AtTextEnd() && chars < kCharBound) {
      // The position is taken before ReadChar moves it. It is negative while control lines are
      // given out, so s.text collects the body alone: "Text for All\r" without the MSGID line.
      const bool inText = jam.GetTextPosition() >= 0;
      const char c = jam.ReadChar();
      if (inText) s.text += c;
      ++chars;
    }
    // The control lines and at most the text file.
    EXPECT_LE(chars, 2001 + textFileSize + 1);
    // If a damaged index yields the same number twice, the later message replaces the earlier one
    // here.
    seen[jam.GetMsgNumber()] = s;
  }
  EXPECT_LT(steps, 50);
  steps = 0;
  for (jam.SeekFrom(jam.GetHighestNumber()); jam.PositionValid() && steps < 50; jam.SeekPrevious()) {
    jam.ReadHeader();
    ++steps;
  }
  EXPECT_LT(steps, 50);
  steps = 0;
  for (jam.FindAddresseeFirst("All", "Bob"); jam.FindAddresseeFound() && steps < 50;
       jam.FindAddresseeNext()) {
    ++steps;
  }
  EXPECT_LT(steps, 50);
  // What these answer depends on the damage, so the results are dropped; the calls just have to
  // return.
  jam.CountMessages();
  jam.GetHighestActiveNumber();
  jam.GetLastRead(1);
  return seen;
}

struct DamageCase {
  const char* name;
  std::function<void(const JamTestArea&, uint32_t second)> damage;
  bool othersIntact;  // messages 1 and 3 still read right
  uint16_t wantSave = 0;  // what a save into the damaged area answers
};

// The same seed gives the same bytes, so a failing case can be repeated. The unsigned arithmetic
// wraps at 2^32: seed 7 becomes 3429651764, and its bits 16 to 23 give the first byte, 0x6C.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

TEST(JamDamage, ADamagedAreaIsReadSafely) {
  const auto u32 = [](uint32_t v) { return Bytes().U32(v).str(); };
  const DamageCase cases[] = {
      {"subfieldLength huge", [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 8, u32(0xFFFFFFFF)); }, true},
      {"subfield length huge",
       [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 76 + 4, u32(0xFFFFFFFF)); }, true},
      {"subfield past the bytes read",
       [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 76 + 4, u32(250)); }, true},
      {"subfields cut by the end of the file",
       [&](auto& a, uint32_t h) {
         // The claimed 3990 bytes of subfields run past the end of this small header file. Cutting
         // the index to 16 bytes keeps two records of eight, so message 3 is gone and the case
         // cannot claim the others intact.
         a.Patch(".jhr", h + 8, u32(3990));
         a.Write(".jdx", a.Read(".jdx").substr(0, 16));
       },
       false},
      {"textOffset huge", [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 60, u32(0xFFFFFFF0)); }, true},
      {"textLength huge", [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 64, u32(0xFFFFFFFF)); }, true},
      {"text past 2 GiB",
       [&](auto& a, uint32_t h) {
         // Fills two neighbouring fields, textOffset at 60 and textLength at 64. Their sum is
         // 0xFFFFFFFE, which fits 32 unsigned bits but not a signed 32-bit position.
         a.Patch(".jhr", h + 60, u32(0x7FFFFFFF) + u32(0x7FFFFFFF));
       },
       true},
      {"headerOffset beyond the file",
       [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(0x7FFFFFF0)); }, true},
      {"headerOffset at the header info", [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(0)); }, true},
      {"headerOffset near the end",
       [&](auto& a, uint32_t) {
         // Ten bytes before the end there is no room for the 76 bytes of a fixed header.
         a.Patch(".jdx", 12, u32(static_cast<uint32_t>(a.Read(".jhr").size() - 10)));
       },
       true},
      {"headerOffset negative", [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(0x80000000)); }, true},
      // Numbers past 2^31 - 1 are never given out.
      {"baseNumber highest", [&](auto& a, uint32_t) { a.Patch(".jhr", 20, u32(0xFFFFFFFF)); }, false,
       kJamNumbersExhausted},
      {"baseNumber 2^31 - 1", [&](auto& a, uint32_t) { a.Patch(".jhr", 20, u32(0x7FFFFFFF)); }, false,
       kJamNumbersExhausted},
      {"baseNumber 2^31 - 4", [&](auto& a, uint32_t) { a.Patch(".jhr", 20, u32(0x7FFFFFFC)); }, false},
      {"baseNumber 0", [&](auto& a, uint32_t) { a.Patch(".jhr", 20, u32(0)); }, false},
      {"header file cut to 500 bytes",
       [&](auto& a, uint32_t) { a.Write(".jhr", a.Read(".jhr").substr(0, 500)); }, false},
      {"header file empty", [&](auto& a, uint32_t) { a.Write(".jhr", ""); }, false},
      {"index with a partial record",
       [&](auto& a, uint32_t) { a.Write(".jdx", a.Read(".jdx") + "abc"); }, true},
      {"text file empty", [&](auto& a, uint32_t) { a.Write(".jdt", ""); }, false},
      {"subfields are noise",
       [&](auto& a, uint32_t h) {
         // The noise is exactly as long as the old subfields, so the header of message 3, which
         // follows directly, stays whole.
         const uint32_t length = a.HeaderAt(h).subfieldLength;
         a.Patch(".jhr", h + 76, Noise(length, 7));
       },
       true},
      {"headers are noise",
       [&](auto& a, uint32_t) {
         const std::string jhr = a.Read(".jhr");
         // The first 1024 bytes, the header info, are kept so that the damage lies in the message
         // headers alone.
         a.Write(".jhr", jhr.substr(0, 1024) + Noise(jhr.size() - 1024, 11));
       },
       false},
      {"index is noise", [&](auto& a, uint32_t) { a.Write(".jdx", Noise(64, 13)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    {
      auto jam = area.Create();
      for (const char* to : {"All", "Bob", "Carol"}) {
        jam->BeginNewMessage();
        jam->WriteKludge("\x01MSGID: 2:280/1 1234abcd");
        jam->WriteKludge("\x01PID: Vantrel");
        jam->WriteLine(std::string("Text for ") + to);
        jam->SetToName(to);
        jam->SetFromName("Sysop");
        jam->SetSubject(std::string("About ") + to);
        jam->SetOrigAddress({2, 280, 1, 0});
        ASSERT_EQ(jam->SaveMessage(), 0);
      }
      ASSERT_EQ(jam->CloseArea(), 0);
    }
    // Message 2 is the target because it has a neighbour on each side. Its offset is looked up
    // before the damage, which may ruin the index.
    c.damage(area, area.Index()[1].headerOffset);
    auto jam = area.Make();
    // Refusing to open is an accepted answer to damage, and the case ends there.
    if (jam->OpenArea() != 0) continue;
    const auto seen = ReadEverything(*jam, area.Read(".jdt").size());
    if (c.othersIntact) {
      ASSERT_TRUE(seen.count(1) && seen.count(3));
      EXPECT_EQ(seen.at(1).to, "All");
      EXPECT_EQ(seen.at(1).text, "Text for All\r");
      EXPECT_EQ(seen.at(3).subject, "About Carol");
      EXPECT_EQ(seen.at(3).text, "Text for Carol\r");
    }
    // Saving into the damaged area still works and is read back, or is
    // refused with nothing written.
    const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
    // With baseNumber 2^31 - 4 the three messages end at 2^31 - 2, so one more save gets 2^31 - 1
    // and succeeds. With 2^31 - 1 the first message already has the last number and the save is
    // refused.
    ASSERT_EQ(SaveSimple(*jam, {.to = "Dave", .body = "after\r"}), c.wantSave);
    if (c.wantSave != 0) {
      EXPECT_EQ(area.Read(".jhr"), before[0]);
      EXPECT_EQ(area.Read(".jdt"), before[1]);
      EXPECT_EQ(area.Read(".jdx"), before[2]);
      continue;
    }
    // Numbers beyond 2^31 - 1 cannot be named through the interface.
    if (jam->GetHighestNumber() == INT32_MAX) continue;
    jam->SetPosition(jam->GetHighestNumber());
    jam->ReadHeader();
    EXPECT_EQ(jam->GetToName(), "Dave");
    EXPECT_EQ(AllLines(*jam, 79), std::vector<std::string>{"after"});
    EXPECT_EQ(jam->CloseArea(), 0);
  }
}

}  // namespace
}  // namespace vantrel::testing
