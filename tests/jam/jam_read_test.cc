// Reading an area: seeking over message numbers, headers with their
// control lines rebuilt, and the text by character and by line.
#include <gtest/gtest.h>

#include <functional>

#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

// Reads JAM areas through JamMessageBase and checks what comes back. Messages are either saved
// through the same class or put together by patching bytes into the .jhr and .jdx files, for
// records the writer would not produce. A position is set first with a seek or SetPosition, then
// ReadHeader loads that message; the getters, the rebuilt control lines and the text belong to it
// until the next ReadHeader. Lines and characters run through the control lines first and into the
// stored text. A second object opened on the same files shows what is on disk, not what the writer
// still holds.
TEST(JamSeek, PassesOverDeletedMessagesBothWays) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(SaveSimple(*jam, {.body = std::to_string(i) + "\r"}), 0);
  // Deleting does not renumber: the highest number is still 6 at the start of each pass, so n
  // names the same message throughout. Messages 4 and 6 remain, with a gap of three in front and a
  // gap of one between them.
  for (int n : {1, 2, 3, 5}) {
    jam->SeekFrom(n);
    ASSERT_EQ(jam->GetHighestNumber(), 6);
    jam->SetPosition(n);
    jam->ReadHeader();
    jam->DeleteMessage();
  }
  jam->SeekFrom(1);
  ASSERT_TRUE(jam->PositionValid());
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 4);
  jam->SeekNext();
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 6);
  jam->SeekPrevious();
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 4);
  // Behind message 4 there are only deleted ones, so the seek runs off the front and leaves no
  // valid position.
  jam->SeekPrevious();
  EXPECT_FALSE(jam->PositionValid());
  jam->SeekFrom(7);
  EXPECT_FALSE(jam->PositionValid());
  // From past the end, the previous message is the last one.
  jam->SeekPrevious();
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 6);
}

// One change to the middle record and the two answers expected after it. They are kept apart
// because the addressee search compares checksums and seeking does not: with a checksum of
// 0xFFFFFFFF message 2 is still seen, but a search for Bob misses it.
struct VisibleCase {
  const char* name;
  // Done to message 2 of three messages to All, Bob and Carol.
  std::function<void(const JamTestArea&, uint32_t offset)> change;
  bool seen;   // by SeekFrom, SeekNext and SeekPrevious
  bool found;  // by the addressee search for Bob
};

// Whether a record is a message is told by its header offset and by the
// header itself, never by the addressee's checksum.
TEST(JamSeek, AMessageIsSeenWhenItsRecordAndHeaderSaySo) {
  const auto u32 = [](uint32_t v) { return Bytes().U32(v).str(); };
  // An index record is 8 bytes, checksum then header offset, so record 2 has its checksum at 8 and
  // its offset at 12 of the .jdx. In the .jhr the attributes lie 52 bytes into a message header,
  // and the patch keeps the other attribute bits by reading them first.
  const VisibleCase cases[] = {
      {"untouched", [](auto&, uint32_t) {}, true, true},
      {"addressee checksum 0xFFFFFFFF", [&](auto& a, uint32_t) { a.Patch(".jdx", 8, u32(0xFFFFFFFF)); },
       true, false},
      {"offset 0xFFFFFFFF", [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(0xFFFFFFFF)); }, false,
       false},
      {"offset negative", [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(0x80000400)); }, false,
       false},
      {"deleted bit set by another program",
       [&](auto& a, uint32_t h) { a.Patch(".jhr", h + 52, u32(a.HeaderAt(h).attributes | 0x80000000)); },
       false, false},
      {"signature missing", [](auto& a, uint32_t h) { a.Patch(".jhr", h, "JAX"); }, false, false},
      {"offset past the header file",
       [&](auto& a, uint32_t) { a.Patch(".jdx", 12, u32(static_cast<uint32_t>(a.Read(".jhr").size()))); },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    auto jam = area.Create();
    for (const char* to : {"All", "Bob", "Carol"}) ASSERT_EQ(SaveSimple(*jam, {.to = to}), 0);
    c.change(area, area.Index()[1].headerOffset);
    // Opened after the change, so this object has read nothing of the area as it was before.
    auto reader = area.Open();
    std::vector<int32_t> forward, backward, found;
    for (reader->SeekFrom(1); reader->PositionValid(); reader->SeekNext()) {
      reader->ReadHeader();
      forward.push_back(reader->GetMsgNumber());
    }
    for (reader->SeekFrom(3); reader->PositionValid(); reader->SeekPrevious()) {
      reader->ReadHeader();
      backward.push_back(reader->GetMsgNumber());
    }
    // Either name matches. Carol's message 3 is found in each case, which shows that the search
    // goes on past a record it rejects instead of ending there.
    for (reader->FindAddresseeFirst("Bob", "Carol"); reader->FindAddresseeFound();
         reader->FindAddresseeNext()) {
      reader->ReadHeader();
      found.push_back(reader->GetMsgNumber());
    }
    EXPECT_EQ(forward, c.seen ? (std::vector<int32_t>{1, 2, 3}) : (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(backward, c.seen ? (std::vector<int32_t>{3, 2, 1}) : (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(found, c.found ? (std::vector<int32_t>{2, 3}) : (std::vector<int32_t>{3}));
  }
}

TEST(JamSeek, AMessageWithoutAddresseeIsAMessage) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.to = "", .body = "to nobody\r"}), 0);
  // The same checksum an emptied index record carries. Here the header offset is a real one, so
  // the record must still be seen, read and counted.
  EXPECT_EQ(area.Index()[0].toCrc, 0xFFFFFFFFu);
  jam->SeekFrom(1);
  ASSERT_TRUE(jam->PositionValid());
  jam->ReadHeader();
  EXPECT_EQ(jam->GetMsgNumber(), 1);
  EXPECT_EQ(jam->GetToName(), "");
  EXPECT_EQ(AllLines(*jam, 79), std::vector<std::string>{"to nobody"});
  EXPECT_EQ(jam->CountMessages(), 1);
  // It is addressed to nobody, not to an empty name.
  jam->FindAddresseeFirst("", "");
  EXPECT_FALSE(jam->FindAddresseeFound());
}

// A scan that starts anew reads the index as it is on disk, not the window
// an earlier scan left.
TEST(JamSeek, EveryNewScanReadsTheIndexAsItIsNow) {
  // A way to walk the whole area, run twice on one open reader, with the index changed on disk
  // between the runs.
  struct Scan {
    const char* name;
    std::function<std::vector<int32_t>(JamMessageBase&)> run;
  };
  const Scan scans[] = {
      {"SeekFrom",
       [](JamMessageBase& j) {
         std::vector<int32_t> seen;
         // The comma expression loads the header before the number is taken; without ReadHeader
         // the number would not belong to the position just reached.
         for (j.SeekFrom(1); j.PositionValid(); j.SeekNext()) seen.push_back(static_cast<int32_t>(
             (j.ReadHeader(), j.GetMsgNumber())));
         return seen;
       }},
      {"FindAddresseeFirst",
       [](JamMessageBase& j) {
         std::vector<int32_t> seen;
         for (j.FindAddresseeFirst("All", ""); j.FindAddresseeFound(); j.FindAddresseeNext()) {
           j.ReadHeader();
           seen.push_back(j.GetMsgNumber());
         }
         return seen;
       }},
  };
  for (const auto& scan : scans) {
    SCOPED_TRACE(scan.name);
    JamTestArea area;
    auto jam = area.Create();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
    auto reader = area.Open();
    // This first run is what fills the reader's window. Without it the second run would have to
    // read the changed index anyway and would prove nothing.
    ASSERT_EQ(scan.run(*reader), (std::vector<int32_t>{1, 2, 3}));
    // Another program takes message 2 out of the index only.
    area.Patch(".jdx", 8, Bytes().U32(0xFFFFFFFF).U32(0xFFFFFFFF).str());
    EXPECT_EQ(scan.run(*reader), (std::vector<int32_t>{1, 3}));
  }
}

// 1200 records of 8 bytes make an index of 9600 bytes, so a walk has to load further parts of it
// in both directions. Each body holds its own message number, which ties the header read to the
// text read.
TEST(JamSeek, WalksAnIndexLargerThanOneWindow) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 1; i <= 1200; ++i) ASSERT_EQ(SaveSimple(*jam, {.body = std::to_string(i) + "\r"}), 0);
  int seen = 0;
  for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext()) {
    jam->ReadHeader();
    ++seen;
    ASSERT_EQ(jam->GetMsgNumber(), seen);
    jam->RewindText();
    ASSERT_EQ(jam->ReadLine(79), std::to_string(seen));
  }
  EXPECT_EQ(seen, 1200);
  for (jam->SeekFrom(1200); jam->PositionValid(); jam->SeekPrevious()) {
    jam->ReadHeader();
    // The count left at 1200 by the forward walk now runs down, one for each message. It ends at 0
    // only if the backward walk met all of them once and in order.
    ASSERT_EQ(jam->GetMsgNumber(), seen--);
  }
  EXPECT_EQ(seen, 0);
}

TEST(JamReadHeader, GivesBackWhatWasSaved) {
  JamTestArea area;
  auto jam = area.Create();
  jam->BeginNewMessage();
  jam->WriteKludge("\x01MSGID: 2:280/1 0badcafe");
  jam->WriteKludge("\x01PID: Vantrel 3.0");
  jam->WriteKludge("\x01REPLY: 2:280/9 12345678");
  jam->WriteKludge("\x01PATH: 280/1");
  jam->WriteKludge("\x01TZUTC: 0100");
  jam->WriteLine("Body line");
  jam->SetFromName("Sysop");
  jam->SetToName("John Doe");
  jam->SetSubject("Daily report");
  jam->SetDateText("12-21-96");
  jam->SetTimeText("18:30");
  jam->SetPrivateFlag(true);
  jam->SetCrashFlag(true);
  jam->SetReplyTo(7);
  jam->SetCost(12);
  jam->SetOrigAddress({2, 280, 1, 0});
  jam->SetDestAddress({1, 2, 3, 4});
  ASSERT_EQ(jam->SaveMessage(), 0);

  // A second object is used so that the values must come from the files, not from fields the
  // writer still has set.
  auto reader = area.Open();
  reader->SeekFrom(1);
  reader->ReadHeader();
  EXPECT_EQ(reader->LastStatus(), 0);
  EXPECT_EQ(reader->GetFromName(), "Sysop");
  EXPECT_EQ(reader->GetToName(), "John Doe");
  EXPECT_EQ(reader->GetSubject(), "Daily report");
  EXPECT_EQ(reader->GetDateText(), "12-21-96");
  EXPECT_EQ(reader->GetTimeText(), "18:30");
  EXPECT_TRUE(reader->GetPrivateFlag());
  EXPECT_TRUE(reader->GetCrashFlag());
  EXPECT_FALSE(reader->GetHoldFlag());
  EXPECT_FALSE(reader->GetDeletedFlag());
  // The test never set this flag: saving marks a new message as unscanned.
  EXPECT_TRUE(reader->GetUnscannedFlag());
  EXPECT_EQ(reader->GetReplyTo(), 7);
  EXPECT_EQ(reader->GetCost(), 12);
  // Only the value is given, without the character 1 and the "MSGID: " in front of it.
  EXPECT_EQ(reader->GetMsgIdText(), "2:280/1 0badcafe");
  NetAddress orig, dest;
  reader->GetOrigAddress(orig);
  reader->GetDestAddress(dest);
  EXPECT_EQ(orig, (NetAddress{2, 280, 1, 0}));
  EXPECT_EQ(dest, (NetAddress{1, 2, 3, 4}));
  // The control lines come back in the order they were written, rebuilt with their prefixes, and
  // the body follows. The two addresses set above add no lines of their own.
  const std::vector<std::string> want = {
      "\x01MSGID: 2:280/1 0badcafe", "\x01PID: Vantrel 3.0", "\x01REPLY: 2:280/9 12345678",
      "\x01PATH: 280/1",             "\x01TZUTC: 0100",      "Body line"};
  EXPECT_EQ(AllLines(*reader, 79), want);
  // AllLines has read to the end of the text, so the position must go back before ReadTextLine can
  // pass over the five control lines to the body.
  reader->RewindText();
  EXPECT_EQ(reader->ReadTextLine(79), "Body line");
}

// JAM's stamps are unsigned seconds: dates after January 2038 read back as
// they were written, up to 2079 (the last year a two-digit text names).
TEST(JamReadHeader, DatesReadBackAsWritten) {
  // The two times on 01-19-38 lie on either side of 03:14:07 UTC, the last second a signed 32-bit
  // stamp can hold. The years 80 and 79 are the ends of the two-digit range, read as 1980 and
  // 2079.
  const std::pair<const char*, const char*> cases[] = {
      {"01-01-80", "00:00"}, {"12-31-99", "23:59"}, {"01-19-38", "03:14"},
      {"01-19-38", "03:15"}, {"06-15-40", "12:30"}, {"12-31-79", "23:59"},
  };
  JamTestArea area;
  auto jam = area.Create();
  for (const auto& [date, time] : cases) {
    SCOPED_TRACE(std::string(date) + " " + time);
    jam->BeginNewMessage();
    jam->SetToName("All");
    jam->SetDateText(date);
    jam->SetTimeText(time);
    ASSERT_EQ(jam->SaveMessage(), 0);
    // The message just saved has the highest number, so one area can serve all the dates.
    jam->SetPosition(jam->GetHighestNumber());
    jam->ReadHeader();
    EXPECT_EQ(jam->GetDateText(), date);
    EXPECT_EQ(jam->GetTimeText(), time);
  }
}

TEST(JamReadHeader, SubfieldsWrittenByOthersBecomeControlLines) {
  JamTestArea area;
  auto jam = area.Create();
  // Message 1 is there for its text: the header built below gives text offset 0 and length 2, so
  // message 2 reads the same "x" and CR.
  ASSERT_EQ(SaveSimple(*jam, {.to = "", .subject = "", .body = "x\r"}), 0);
  // Append a header written by hand with the subfields other programs use.
  const std::string subs = Bytes()
                               .Subfield(3, "All")
                               .Subfield(8, "2:280/1 @20261222")
                               .Subfield(2001, "280/1 2")
                               .Subfield(2003, "DIR")
                               .Subfield(9, "report.zip")
                               .Subfield(6, "plain subject")
                               .Subfield(4711, "unknown")
                               .str();
  // The fixed 76 bytes in file order: signature, revision, reserved word, then 17 fields of 32
  // bits. The subfield length must equal the bytes appended behind it, and the message number 2
  // must agree with the index slot the record gets.
  const std::string hdr = Bytes()
                              .Text(std::string("JAM\0", 4))
                              .U16(1).U16(0).U32(static_cast<uint32_t>(subs.size()))
                              .U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0).U32(0).U32(0)
                              .U32(0).U32(0).U32(0).U32(2)
                              .U32(0x2000)  // file attached
                              .U32(0).U32(0).U32(2).U32(0xFFFFFFFF).U32(0)
                              .str();
  const uint32_t offset = static_cast<uint32_t>(area.Read(".jhr").size());
  area.Patch(".jhr", offset, hdr + subs);
  // Byte 8 is where the second index record starts. The checksum 1 is made up, which does no harm
  // here because seeking goes by the offset.
  area.Patch(".jdx", 8, Bytes().U32(1).U32(offset).str());
  jam->SeekFrom(2);
  jam->ReadHeader();
  EXPECT_TRUE(jam->GetFileAttachFlag());
  EXPECT_EQ(jam->GetSubject(), "plain subject");  // the later subfield wins
  // Subfields 8, 2001 and 2003 become lines, each with its own prefix, while 4711 leaves no trace.
  // The literal before FLAGS is split because F is a hex digit and "\x01F" would be read as one
  // character.
  const std::vector<std::string> want = {"\x01Via 2:280/1 @20261222", "SEEN-BY: 280/1 2",
                                         "\x01""FLAGS: DIR", "x"};
  EXPECT_EQ(AllLines(*jam, 79), want);
  EXPECT_EQ(jam->GetMsgIdText(), "");
}

// Values longer than 255 bytes are cut to their first 255 (then to what the
// field takes), never to their length modulo 256; the subfields after them
// are still read.
TEST(JamReadHeader, LongSubfieldValuesAreCutNotWrapped) {
  struct Case {
    uint16_t id;
    size_t length;
    std::string want;  // the line or field read
  };
  // The lengths are chosen so that a wrapped length would show: modulo 256, 300 becomes 44, 256
  // becomes 0 and 511 becomes 255. Control line data is cut to 240 bytes and the addressee to 65,
  // while 200 bytes pass whole.
  const Case cases[] = {
      {2001, 300, "SEEN-BY: " + std::string(240, 's')},
      {2001, 256, "SEEN-BY: " + std::string(240, 's')},
      {2002, 511, "\x01PATH: " + std::string(240, 's')},
      {2001, 200, "SEEN-BY: " + std::string(200, 's')},
      {3, 300, std::string(65, 's')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " of " + std::to_string(c.length));
    JamTestArea area;
    auto jam = area.Create();
    ASSERT_EQ(SaveSimple(*jam, {.to = "", .subject = "", .body = "x\r"}), 0);
    // The subject stands behind the long value. It is found only if the reader moves on by the
    // stored length, 300 for example, and not by the length it kept.
    const std::string subs =
        Bytes().Subfield(c.id, std::string(c.length, 's')).Subfield(6, "after").str();
    const std::string hdr = Bytes()
                                .Text(std::string("JAM\0", 4))
                                .U16(1).U16(0).U32(static_cast<uint32_t>(subs.size()))
                                .U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0).U32(0).U32(0)
                                .U32(0).U32(0).U32(0).U32(2).U32(0)
                                .U32(0).U32(0).U32(2).U32(0xFFFFFFFF).U32(0)
                                .str();
    const uint32_t offset = static_cast<uint32_t>(area.Read(".jhr").size());
    area.Patch(".jhr", offset, hdr + subs);
    area.Patch(".jdx", 8, Bytes().U32(1).U32(offset).str());
    jam->SeekFrom(2);
    jam->ReadHeader();
    EXPECT_EQ(jam->GetSubject(), "after");
    if (c.id == 3) {
      EXPECT_EQ(jam->GetToName(), c.want);
    } else {
      // Width 255 keeps the longest wanted line in one piece: 9 characters of prefix and 240 of
      // data make 249.
      EXPECT_EQ(AllLines(*jam, 255), (std::vector<std::string>{c.want, "x"}));
    }
  }
}

TEST(JamReadHeader, AMessageWithoutAddressesHasNone) {
  JamTestArea area;
  auto jam = area.Create();
  jam->BeginNewMessage();
  jam->SetToName("All");
  jam->SetOrigAddress({2, 280, 1, 0});
  jam->SetDestAddress({2, 280, 2, 0});
  ASSERT_EQ(jam->SaveMessage(), 0);
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  // The message with addresses is read first, so that anything left over from it would show up in
  // the second one.
  jam->SeekFrom(1);
  jam->ReadHeader();
  NetAddress addr;
  jam->GetDestAddress(addr);
  ASSERT_EQ(addr, (NetAddress{2, 280, 2, 0}));
  jam->SeekNext();
  jam->ReadHeader();
  // addr still holds 2:280/2 from the call above, so this passes only if the getter overwrites it
  // when the message has no address.
  jam->GetDestAddress(addr);
  EXPECT_EQ(addr, NetAddress{});
  jam->GetOrigAddress(addr);
  EXPECT_EQ(addr, NetAddress{});
}

TEST(JamReadHeader, OutsideTheAreaClearsTheMessage) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.kludges = {"\x01MSGID: 1:2/3 4"}}), 0);
  jam->SeekFrom(1);
  jam->ReadHeader();
  ASSERT_EQ(jam->GetMsgIdText(), "1:2/3 4");
  // The area has one message, so 9 is past its end. ReadHeader must then empty the fields rather
  // than leave those of message 1 standing.
  jam->SetPosition(9);
  EXPECT_FALSE(jam->PositionValid());
  jam->ReadHeader();
  EXPECT_EQ(jam->GetFromName(), "");
  EXPECT_EQ(jam->GetMsgIdText(), "");
}

// A text, the width to read it at, and what each ReadLine should give. lines and wrapped run in
// parallel: wrapped is true where the line ended without its CR being read.
struct LineCase {
  const char* name;
  std::string text;
  uint16_t maxLen;
  std::vector<std::string> lines;
  std::vector<bool> wrapped;
};

TEST(JamReadLine, CutsJoinsAndCleansLines) {
  const std::string hundred =
      "The quick brown fox jumps over the lazy dog and keeps on running far away "
      "into the dark green forest";
  ASSERT_EQ(hundred.size(), 100u);
  // A line that fills the width is cut before its CR is seen. So "abcdefghi" at 9 leaves the CR to
  // be read as an empty line, and "abcd efgh" at 9 is cut at its blank. "aaaa" and four blanks at
  // 6 uses up two blanks, the next line drops one, and one stays in front of "bbbb". The text with
  // a NUL needs its length of 9 given, or the string would end at the NUL.
  const LineCase cases[] = {
      {"100 characters at 79", hundred + "\r", 79,
       // The 79th character is the blank after "into".
       {"The quick brown fox jumps over the lazy dog and keeps on running far away into",
        "the dark green forest"},
       {true, false}},
      {"exactly maxLen with a blank", "abcd efgh\r", 9, {"abcd", "efgh"}, {true, false}},
      {"exactly maxLen without blank", "abcdefghi\rnext\r", 9, {"abcdefghi", "", "next"},
       {true, false, false}},
      {"no blank at all", "abcdefghijklmnopqrstuvw\r", 10, {"abcdefghij", "klmnopqrst", "uvw"},
       {true, true, false}},
      {"continued line drops one blank", "aaaa    bbbb\r", 6, {"aaaa", " bbbb"}, {true, false}},
      {"soft line end", std::string("one\x8D two\r"), 79, {"one", "two"}, {true, false}},
      {"NUL and LF dropped", std::string("a\0b\nc\r\nd\r", 9), 79, {"abc", "d"},
       {false, false}},
      {"trailing blanks trimmed", "text   \r", 79, {"text"}, {false}},
      {"empty lines", "\r\r", 79, {"", ""}, {false, false}},
      {"width 0 still moves on", "ab\r", 0, {"a", "b", ""}, {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    auto jam = area.Create();
    ASSERT_EQ(SaveSimple(*jam, {.body = c.text}), 0);
    jam->SeekFrom(1);
    jam->ReadHeader();
    jam->RewindText();
    std::vector<std::string> lines;
    std::vector<bool> wrapped;
    // The limit of 20 lines makes a reader that stops moving on fail the comparison instead of
    // looping forever.
    while (!jam->AtTextEnd() && lines.size() < 20) {
      lines.push_back(jam->ReadLine(c.maxLen));
      wrapped.push_back(jam->LineWasWrapped());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

// Lines that cross the edges of the text window read as they were written,
// at every offset a window edge can fall on: lengths vary from 0 to 78
// characters (below the width), some lines end in CR LF, some hold a NUL.
TEST(JamReadLine, ALongTextReadsLineByLineAcrossTheReadWindow) {
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) {
    std::string line;
    // 37 and 79 have no common factor, so the length takes each value from 0 to 78 once in 79
    // lines. Blanks at the end are taken off afterwards because ReadLine trims them.
    for (int k = 0; k < (i * 37) % 79; ++k) line += k % 9 == 4 ? ' ' : static_cast<char>('a' + (i + k) % 26);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The line is noted before a NUL is put into the text, since the reader drops the NUL. The LF
    // of a CR LF pair is likewise missing from the expected lines.
    lines.push_back(line);
    text += i % 11 == 5 && line.size() > 3 ? line.substr(0, 2) + std::string(1, '\0') + line.substr(2) : line;
    text += i % 5 == 0 ? "\r\n" : "\r";
  }
  if (text.back() == '\n') text.pop_back();  // an LF after the last CR would read as one more line
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = text, .kludges = {"\x01PID: x y z"}}), 0);
  jam->SeekFrom(1);
  jam->ReadHeader();
  std::vector<std::string> want = {"\x01PID: x y z"};
  want.insert(want.end(), lines.begin(), lines.end());
  // Both widths are above the longest line of 78 characters, so neither cuts anything and the same
  // list is right for both.
  for (const uint16_t width : {uint16_t{79}, uint16_t{255}}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(AllLines(*jam, width, 100000), want);
  }
}

TEST(JamReadLine, AControlLineOfExactlyTheWidthKeepsTheTextAfterIt) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = "first\r"}), 0);
  // The rebuilt line is character 1 and ten letters: 11 characters, then
  // CR as the last byte of the control lines.
  ASSERT_EQ(SaveSimple(*jam, {.body = "Body\r", .kludges = {"\x01" "ABCDEFGHIJ"}}), 0);
  jam->SeekFrom(2);
  jam->ReadHeader();
  // The 11 characters fill the width before the CR is seen, so the CR reads as an empty line of
  // its own. It is also the last control byte, and the step from there into the text must not lose
  // "Body".
  const std::vector<std::string> want = {"\x01" "ABCDEFGHIJ", "", "Body"};
  EXPECT_EQ(AllLines(*jam, 11), want);
}

TEST(JamReadLine, ATextWithoutFinalCarriageReturnDeliversItsLastLine) {
  JamTestArea area;
  auto jam = area.Create();
  // The body is 3 + 1 + 4 = 8 bytes, the length patched in below. That field lies 64 bytes into
  // the first message header, which follows the 1024 bytes of header info.
  ASSERT_EQ(SaveSimple(*jam, {.body = "one\rlast"}), 0);
  // Saving added CR LF; take them off the stored length, as another
  // program might have written it.
  area.Patch(".jhr", 1024 + 64, Bytes().U32(8).str());
  jam->SeekFrom(1);
  jam->ReadHeader();
  const std::vector<std::string> want = {"one", "last"};
  EXPECT_EQ(AllLines(*jam, 79), want);
  // The last line ended with the text and not with a CR, and that counts as wrapped.
  EXPECT_TRUE(jam->LineWasWrapped());
}

TEST(JamReadText, TextPositionRunsThroughControlLinesThenText) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = "ab\r"}), 0);
  ASSERT_EQ(SaveSimple(*jam, {.body = "cd\r", .kludges = {"\x01PID: x"}}), 0);
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->RewindText();
  const std::string control = "\x01PID: x\r";
  // Control lines have negative positions when the text is stored after them: 8 bytes here, so
  // reading starts at -8.
  EXPECT_EQ(jam->GetTextPosition(), -static_cast<int32_t>(control.size()));
  std::string got;
  while (!jam->AtTextEnd()) got += jam->ReadChar();
  EXPECT_EQ(got, control + "cd\r");
  EXPECT_EQ(jam->GetTextPosition(), 6);  // one past the text at offsets 3..5
  // Positions from 0 up are relative to the text file in this check: message 2 starts at 3 with
  // 'c', so 4 is 'd'.
  jam->SetTextPosition(4);
  EXPECT_EQ(jam->ReadChar(), 'd');
}

// The text buffer held the saved message's text, not the bytes at the
// start of the text file: reading right after a save reads the file.
TEST(JamReadText, AfterASaveEveryTextReadsAsStored) {
  const std::string bodies[] = {"Hello\r", "Two\r", std::string(4500, 'x') + "\r", "Four\r"};
  JamTestArea area;
  auto jam = area.Create();
  for (const auto& body : bodies) {
    ASSERT_EQ(SaveSimple(*jam, {.body = body}), 0);
    // After each save all messages so far are read again. Had the reader taken the buffer of the
    // second save for the start of the file, message 1 would read "Two" instead of "Hello".
    for (int32_t n = 1; n <= jam->GetHighestNumber(); ++n) {
      SCOPED_TRACE(n);
      jam->SetPosition(n);
      jam->ReadHeader();
      jam->RewindText();
      std::string got;
      while (!jam->AtTextEnd()) got += jam->ReadChar();
      EXPECT_EQ(got, bodies[n - 1]);
    }
  }
}

TEST(JamReadText, ReadTextLinePassesOverControlLines) {
  JamTestArea area;
  auto jam = area.Create();
  // With an empty body no text line ever comes, so ReadTextLine has to stop at the end of the text
  // as well as at the first line that is not a control line.
  ASSERT_EQ(SaveSimple(*jam, {.body = "", .kludges = {"\x01PID: a", "\x01TZUTC: 0100"}}), 0);
  jam->SeekFrom(1);
  jam->ReadHeader();
  jam->RewindText();
  // Nothing but control lines: the last one is the result.
  EXPECT_EQ(jam->ReadTextLine(79), "\x01TZUTC: 0100");
  EXPECT_TRUE(jam->AtTextEnd());
}

}  // namespace
}  // namespace vantrel::testing
