// Writing and saving messages: the bytes of the four files, control lines
// turned into subfields, dates, long texts, and saves that are refused
// leaving the area as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "jam/crc32.h"
#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

// Drives JamMessageBase from creating an area to saving messages, then checks the raw files on
// disk, for the most part with decoders that do not go through the class under test. A message is
// built between BeginNewMessage and SaveMessage: control lines and text go in through the Write
// calls, names, addresses, dates and flags through the setters. Saving appends a 76-byte header
// with its subfields to .jhr, the text to .jdt and an 8-byte record to .jdx, and raises the
// counters at the start of .jhr. Tests work on a fresh JamTestArea with a fake platform clock, so
// times in the files can be compared with fixed numbers.
TEST(JamCreate, MakesFourLowerCaseFilesWithAFreshHeaderInfo) {
  JamTestArea area;
  area.platform.SetClock(2026, 12, 22, 12, 0, 0);
  auto jam = area.Make();
  ASSERT_EQ(jam->CreateArea(100, 30), 0);
  // Six 4-byte fields and 1,000 zero bytes make the 1,024 bytes of the header info, which is why
  // the first message header later lies at offset 1024. The arguments 100 and 30 of CreateArea
  // leave no trace in these bytes.
  const std::string expected = Bytes()
                                   .Text(std::string("JAM\0", 4))
                                   .U32(1797940800)  // 2026-12-22 12:00:00
                                   .U32(0)           // modCounter
                                   .U32(0)           // activeCount
                                   .U32(0xFFFFFFFF)  // no password
                                   .U32(1)           // baseNumber
                                   .Zeros(1000)
                                   .str();
  EXPECT_EQ(area.Read(".jhr"), expected);
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(HostFileExists(area.File(ext))) << ext;
    EXPECT_EQ(area.Read(ext), "") << ext;
  }
  EXPECT_TRUE(jam->AreaExists());
  ASSERT_EQ(jam->OpenArea(), 0);
  // With an empty index the highest number is 0, although baseNumber is already 1.
  EXPECT_EQ(jam->GetHighestNumber(), 0);
  EXPECT_EQ(jam->CountMessages(), 0);
  EXPECT_EQ(jam->CloseArea(), 0);
}

// Creating over an area in use resets the counters and the creation date but leaves headers,
// texts, index and lastread data alone. Afterwards activeCount is 0 while the index still holds
// one record, so the two need not agree.
TEST(JamCreate, OverAnExistingAreaRewritesOnlyTheHeaderInfo) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  ASSERT_EQ(jam->CloseArea(), 0);
  // Skips the header info, the one part of .jhr that is expected to change.
  const std::string headers = area.Read(".jhr").substr(1024);
  const std::string text = area.Read(".jdt"), index = area.Read(".jdx");
  // Saving leaves .jlr empty, so it gets 16 bytes of its own here; otherwise truncating it would
  // go unnoticed.
  area.Write(".jlr", "0123456789abcdef");
  // Moves the clock on, so that dateCreated shows the header info was written anew and not merely
  // kept.
  area.platform.SetClock(2027, 1, 2, 3, 4, 6);

  ASSERT_EQ(jam->CreateArea(0, 0), 0);
  const JamHeaderInfo info = area.Info();
  EXPECT_EQ(info.activeCount, 0u);
  EXPECT_EQ(info.modCounter, 0u);
  EXPECT_EQ(info.dateCreated, 1798859046u);  // 2027-01-02 03:04:06
  EXPECT_EQ(area.Read(".jhr").substr(1024), headers);
  EXPECT_EQ(area.Read(".jdt"), text);
  EXPECT_EQ(area.Read(".jdx"), index);
  EXPECT_EQ(area.Read(".jlr"), "0123456789abcdef");
}

TEST(JamCreate, MakesMissingDirectoriesOfThePath) {
  JamTestArea area;
  JamMessageBase jam;
  // Neither echo nor echo/stats exists yet, so CreateArea has to make both levels before it can
  // make a file.
  jam.SetAreaPath(area.dir.Join("echo/stats/area"));
  ASSERT_EQ(jam.CreateArea(0, 0), 0);
  EXPECT_TRUE(HostFileExists(area.dir.Join("echo/stats/area.jhr")));
  EXPECT_EQ(jam.OpenArea(), 0);
  EXPECT_EQ(jam.CloseArea(), 0);
}

TEST(JamOpen, AMissingAreaIsNotCreated) {
  JamTestArea area;
  auto jam = area.Make();
  // Opening reports the DOS error code for a missing file and must have no side effect on the
  // disk.
  EXPECT_EQ(jam->OpenArea(), kDosFileNotFound);
  EXPECT_FALSE(jam->AreaExists());
  EXPECT_TRUE(area.StrayFiles().empty());
  // StrayFiles passes over names that begin with "area.", so a header file made by mistake has to
  // be looked for separately.
  EXPECT_FALSE(HostFileExists(area.File(".jhr")));
}

TEST(JamOpen, FindsAnAreaWhoseFilesHaveUpperCaseExtensions) {
  JamTestArea area;
  {
    // The inner block closes and destroys this object before the files are renamed beneath it; the
    // area is then opened through a new one.
    auto jam = area.Create();
    ASSERT_EQ(jam->CloseArea(), 0);
  }
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    std::filesystem::rename(area.File(ext), area.File(upper));
  }
  auto jam = area.Open();
  EXPECT_TRUE(jam->AreaExists());
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  ASSERT_EQ(jam->CloseArea(), 0);
  // Read under the exact upper-case name, to show that the save went into the existing file.
  EXPECT_EQ(ReadFileBytes(area.File(".JDT")), "Hello\r");
  EXPECT_EQ(ReadFileBytes(area.File(".JDX")).size(), 8u);
  // A save that built its file names with lower-case extensions would leave a second set of files
  // beside the first, and the area would be split in two.
  EXPECT_FALSE(HostFileExists(area.File(".jdt")));
  EXPECT_FALSE(HostFileExists(area.File(".jhr")));
}

// One message, every byte of every file written out by hand.
TEST(JamSave, OneMessageByteForByte) {
  JamTestArea area;
  area.platform.SetClock(2026, 12, 22, 12, 0, 0);
  auto jam = area.Create();
  jam->BeginNewMessage();
  jam->WriteKludge("\x01MSGID: 2:280/1 12345678");
  jam->WriteLine("Hello");
  jam->SetFromName("Sysop");
  jam->SetToName("All");
  jam->SetSubject("Stats");
  // Month, day and two-digit year. The text is deliberately far from the clock's 2026, so that
  // dateWritten and dateProcessed cannot be mixed up in the header below.
  jam->SetDateText("12-21-96");
  jam->SetTimeText("18:30");
  jam->SetLocalFlag(true);
  // Zone, net, node and point. A point of 0 is left out of the text, giving "2:280/1".
  jam->SetOrigAddress({2, 280, 1, 0});
  jam->SetDestAddress({2, 280, 2, 0});
  ASSERT_EQ(jam->SaveMessage(), 0);
  ASSERT_EQ(jam->CloseArea(), 0);

  // The control line comes first, then recipient, sender, subject, destination and origin,
  // whatever order the setters were called in. A subfield takes 8 bytes plus its data, with no
  // padding or closing zero: 24 + 11 + 13 + 13 + 15 + 15 = 91.
  const std::string subfields = Bytes()
                                    .Subfield(4, "2:280/1 12345678")
                                    .Subfield(3, "All")
                                    .Subfield(2, "Sysop")
                                    .Subfield(6, "Stats")
                                    .Subfield(1, "2:280/2")
                                    .Subfield(0, "2:280/1")
                                    .str();
  ASSERT_EQ(subfields.size(), 91u);
  // The fixed part is 76 bytes: 8 for signature, revision and reserved word, then 17 fields of 4
  // bytes. Its subfieldLength must equal the size of the subfields that follow, since a reader
  // finds their end by it.
  const std::string header = Bytes()
                                 .Text(std::string("JAM\0", 4))
                                 .U16(1)           // revision
                                 .U16(0)           // reservedWord
                                 .U32(91)          // subfieldLength
                                 .U32(0)           // timesRead
                                 .U32(0x22D995C0)  // msgIdCrc of "2:280/1 12345678"
                                 .U32(0xFFFFFFFF)  // replyCrc: none
                                 .U32(0)           // replyTo
                                 .U32(0)           // firstReply
                                 .U32(0)           // nextReply
                                 .U32(851193000)   // dateWritten 1996-12-21 18:30
                                 .U32(0)           // dateReceived
                                 .U32(1797940800)  // dateProcessed 2026-12-22 12:00
                                 .U32(1)           // messageNumber
                                 .U32(0x00800001)  // local, local mail
                                 .U32(0)           // attributes2
                                 .U32(0)           // textOffset
                                 .U32(6)           // textLength
                                 .U32(0xFFFFFFFF)  // passwordCrc
                                 .U32(0)           // cost
                                 .str();
  // The same header info as after creation, with modCounter and activeCount raised from 0 to 1.
  // The clock has not moved, so dateCreated equals dateProcessed.
  const std::string info = Bytes()
                               .Text(std::string("JAM\0", 4))
                               .U32(1797940800)
                               .U32(1)  // modCounter
                               .U32(1)  // activeCount
                               .U32(0xFFFFFFFF)
                               .U32(1)
                               .Zeros(1000)
                               .str();
  EXPECT_EQ(area.Read(".jhr"), info + header + subfields);
  EXPECT_EQ(area.Read(".jdt"), "Hello\r");
  // An index record is the CRC of the recipient's name in lower case and the offset of the header
  // in .jhr. "All" is therefore stored as the CRC of "all", which makes a search by name
  // independent of case.
  EXPECT_EQ(area.Read(".jdx"), Bytes().U32(0xC4E78E22).U32(1024).str());  // crc of "all"
  EXPECT_EQ(area.Read(".jlr"), "");
  EXPECT_TRUE(area.StrayFiles().empty());
}

TEST(JamSave, SecondMessageFollowsTheFirst) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = "One\r"}), 0);
  ASSERT_EQ(SaveSimple(*jam, {.to = "Bob", .body = "Two\r"}), 0);
  const auto index = area.Index();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1].toCrc, JamStringCrc("bob"));
  const JamMessageHeader second = area.HeaderAt(index[1].headerOffset);
  // The second header starts right after the first one's subfields. Those are "All", "Sysop" and
  // "Stats" with 8 bytes each in front, 11 + 13 + 13 = 37, so it lies at 1024 + 76 + 37 = 1137.
  EXPECT_EQ(index[1].headerOffset, 1024 + 76 + area.HeaderAt(1024).subfieldLength);
  EXPECT_EQ(second.messageNumber, 2u);
  // The first text, "One\r", fills bytes 0 to 3 of .jdt.
  EXPECT_EQ(second.textOffset, 4u);
  EXPECT_EQ(area.TextAt(index[1].headerOffset), "Two\r");
  EXPECT_EQ(area.Info().activeCount, 2u);
  EXPECT_EQ(area.Info().modCounter, 2u);
}

// A message's number is baseNumber plus its position in the index, counted from 0. With base 1 the
// fifth record has position 4 and number 5.
TEST(JamSave, NumbersFollowTheIndexAndTheBaseNumber) {
  JamTestArea area;
  auto jam = area.Create();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SaveSimple(*jam, {}), 0);
  EXPECT_EQ(area.HeaderAt(area.Index()[4].headerOffset).messageNumber, 5u);
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  EXPECT_EQ(area.HeaderAt(area.Index()[5].headerOffset).messageNumber, 6u);
  // Changes the file behind the open object. The next save must take the base from the file, not
  // from a copy made at opening: six records are there already, so the new message gets 100 + 6 =
  // 106.
  area.Patch(".jhr", 20, Bytes().U32(100).str());  // baseNumber
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  EXPECT_EQ(area.HeaderAt(area.Index()[6].headerOffset).messageNumber, 106u);
  EXPECT_EQ(jam->GetHighestNumber(), 106);
}

// One control line and what it must leave in the header. An empty want means the line is dropped,
// and the CRC defaults require that lines other than MSGID and REPLY leave both CRC fields at
// "none".
struct KludgeCase {
  const char* name;
  std::string line;
  std::vector<SubfieldSeen> want;
  uint32_t msgIdCrc = kJamNoCrc;
  uint32_t replyCrc = kJamNoCrc;
};

TEST(JamSave, ControlLinesBecomeSubfields) {
  // These values are longer than their limits of 40 and 100 characters. The limits count the value
  // alone, without the keyword, and the MSGID's CRC is taken over the shortened value, so that it
  // matches the stored subfield.
  const std::string longPid = std::string("\x01PID: ").append(50, 'p');
  const std::string longMsgId = std::string("\x01MSGID: ").append(120, 'm');
  // Some literals are split, as in "\x01""FMPT", because a hex escape takes in every hex digit
  // after it: "\x01F" would be the single character 0x1F. The limit of 255 counts the whole line:
  // "\x01PATH: " takes 7 characters, leaving 248 of the value, while a line without a known
  // keyword loses only character 1 and keeps 254.
  const KludgeCase cases[] = {
      {"msgid", "\x01MSGID: 2:280/1 12345678", {{4, "2:280/1 12345678"}}, 0x22D995C0},
      {"msgid without ^A", "MSGID: 2:280/1 12345678", {{4, "2:280/1 12345678"}}, 0x22D995C0},
      {"msgid colons and blanks", "\x01MSGID:::  2:280/1 12345678  ", {{4, "2:280/1 12345678"}},
       0x22D995C0},
      {"msgid cut to 100", longMsgId, {{4, std::string(100, 'm')}},
       JamStringCrc(std::string(100, 'm'))},
      {"pid", "\x01PID: Vantrel 3.0", {{7, "Vantrel 3.0"}}},
      {"pid cut to 40", longPid, {{7, std::string(40, 'p')}}},
      {"reply", "\x01REPLY: 2:280/5 abcdef01", {{5, "2:280/5 abcdef01"}}, kJamNoCrc,
       JamStringCrc("2:280/5 abcdef01")},
      {"path", "\x01PATH: 280/1 280/2", {{2002, "280/1 280/2"}}},
      {"intl dropped", "\x01INTL 2:280/2 2:280/1", {}},
      {"topt dropped", "\x01TOPT 2", {}},
      {"fmpt dropped", "\x01""FMPT 1", {}},
      {"flags", "\x01""FLAGS DIR", {{2000, "FLAGS DIR"}}},
      {"other trimmed", "\x01  TZUTC: 0100  ", {{2000, "TZUTC: 0100"}}},
      {"keyword case matters", "\x01msgid: 1:2/3 4", {{2000, "msgid: 1:2/3 4"}}},
      // A control line is one text of at most 255 characters, its
      // character 1 included, so that every value fits the length a
      // reader takes.
      {"other line of 255 at most", std::string("\x01").append(300, 'k'), {{2000, std::string(254, 'k')}}},
      {"path line of 255 at most", std::string("\x01PATH: ").append(300, 'p'),
       {{2002, std::string(248, 'p')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new area for each case keeps the header at offset 1024 and leaves .jdt with this one body.
    JamTestArea area;
    auto jam = area.Create();
    // Empty names and an empty subject produce no subfields, so the list read back holds nothing
    // but what the control line gave.
    ASSERT_EQ(SaveSimple(*jam, {.from = "", .to = "", .subject = "", .kludges = {c.line}}), 0);
    EXPECT_EQ(area.SubfieldsAt(1024), c.want);
    EXPECT_EQ(area.HeaderAt(1024).msgIdCrc, c.msgIdCrc);
    EXPECT_EQ(area.HeaderAt(1024).replyCrc, c.replyCrc);
    EXPECT_EQ(area.Read(".jdt"), "Hello\r");  // control lines never go into the text
  }
}

// Control lines keep the order in which they were written and precede the fields from the setters.
// Subject is set before recipient here, yet the recipient is stored first, so the order of setter
// calls does not matter. INTL is dropped even when a destination is absent.
TEST(JamSave, SubfieldsOfTheDailyReportComeInTheirOrder) {
  JamTestArea area;
  auto jam = area.Create();
  jam->BeginNewMessage();
  jam->WriteKludge("\x01MSGID: 2:280/1 1");
  jam->WriteKludge("\x01PID: Vantrel");
  jam->WriteKludge("\x01INTL 2:280/2 2:280/1");
  jam->WriteLine("Body");
  jam->SetFileRequestFlag(true);
  jam->SetSubject("FILES");
  jam->SetToName("Bob");
  // A point other than 0 is appended after a dot, giving "2:280/1.3".
  jam->SetOrigAddress({2, 280, 1, 3});
  ASSERT_EQ(jam->SaveMessage(), 0);
  // File request: the subject is subfield 11; an all-zero destination and
  // an empty sender give none.
  const std::vector<SubfieldSeen> want = {
      {4, "2:280/1 1"}, {7, "Vantrel"}, {3, "Bob"}, {11, "FILES"}, {0, "2:280/1.3"}};
  EXPECT_EQ(area.SubfieldsAt(1024), want);
}

struct DateCase {
  std::string date, time;
  uint32_t want;
};

// Two-digit years from 80 on belong to the 1900s and those up to 79 to the 2000s, so "12-31-79" is
// 2079. Its value, 3471292740, is beyond a signed 32-bit integer, so the field has to stay
// unsigned. Seconds are ignored: "18:30:45" gives the same 851193000 as "18:30" does in the
// byte-for-byte test.
TEST(JamSave, DateWrittenComesFromTheDateAndTimeTexts) {
  const DateCase cases[] = {
      {"12-31-99", "23:59", 946684740},  {"01-01-00", "00:00", 946684800},
      {"03-15-96", "18:30", 826914600},  {"01-01-80", "00:00", 315532800},
      {"12-31-79", "23:59", 3471292740}, {"12-21-96", "18:30:45", 851193000},
  };
  JamTestArea area;
  auto jam = area.Create();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].date + " " + cases[i].time);
    jam->BeginNewMessage();
    jam->SetToName("All");
    jam->SetDateText(cases[i].date);
    jam->SetTimeText(cases[i].time);
    ASSERT_EQ(jam->SaveMessage(), 0);
    // All cases share one area, so case i is found through index record i and not at a fixed
    // offset.
    EXPECT_EQ(area.HeaderAt(area.Index()[i].headerOffset).dateWritten, cases[i].want);
  }
}

TEST(JamSave, DateAndTimeDefaultToNow) {
  JamTestArea area;
  area.platform.SetClock(2026, 12, 22, 9, 41, 30);
  auto jam = area.Create();
  jam->BeginNewMessage();
  // BeginNewMessage fills in both texts from the clock, so they can be read before anything is
  // set.
  EXPECT_EQ(jam->GetDateText(), "12-22-26");
  EXPECT_EQ(jam->GetTimeText(), "09:41");
  jam->SetToName("All");
  ASSERT_EQ(jam->SaveMessage(), 0);
  // 1797940800 is 12:00 on that day; three hours less and 41 minutes more make 09:41:00. The
  // clock's 30 seconds are lost because the time text holds only hours and minutes.
  EXPECT_EQ(area.HeaderAt(1024).dateWritten, 1797940800u - 3 * 3600 + 41 * 60);
}

// Kinds 0, 1 and 2 select one bit each, and kind 3 selects none. The private flag, 0x4, is set as
// well to show that the kind is added to the other attributes and does not replace them.
TEST(JamSave, MailKindSetsItsAttributeBit) {
  const std::pair<int, uint32_t> cases[] = {
      {0, 0x00800000}, {1, 0x01000000}, {2, 0x02000000}, {3, 0}};
  JamTestArea area;
  auto jam = area.Create();
  for (size_t i = 0; i < std::size(cases); ++i) {
    jam->BeginNewMessage();
    jam->SetToName("All");
    jam->SetMailKind(static_cast<uint8_t>(cases[i].first));
    jam->SetPrivateFlag(true);
    ASSERT_EQ(jam->SaveMessage(), 0);
    EXPECT_EQ(area.HeaderAt(area.Index()[i].headerOffset).attributes, cases[i].second | 0x4)
        << cases[i].first;
  }
}

struct LineEndCase {
  const char* name;
  std::string written;
  std::string stored;
};

// The ending is added only where the text stops in the middle of a line: "one\rtwo" grows from 7
// to 9 bytes. A text ending in CR or CR LF is stored unchanged, and an empty one stays empty with
// length 0. textLength counts the added bytes, so the next message's offset stays right.
TEST(JamSave, ALastLineWithoutCarriageReturnGetsCrLf) {
  const LineEndCase cases[] = {
      {"ends with CR", "one\rtwo\r", "one\rtwo\r"},
      {"ends without CR", "one\rtwo", "one\rtwo\r\n"},
      {"CR then LF", "one\r\n", "one\r\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    auto jam = area.Create();
    ASSERT_EQ(SaveSimple(*jam, {.body = c.written}), 0);
    EXPECT_EQ(area.Read(".jdt"), c.stored);
    EXPECT_EQ(area.HeaderAt(1024).textLength, c.stored.size());
  }
}

TEST(JamWrite, WrapFlagFollowsTheLastCharacterWritten) {
  JamTestArea area;
  auto jam = area.Create();
  jam->BeginNewMessage();
  jam->WriteChar('a');
  EXPECT_TRUE(jam->LineWasWrapped());
  jam->WriteChar('\r');
  EXPECT_FALSE(jam->LineWasWrapped());
  // LF after CR does not start a new line of text, so the flag stays false; the next ordinary
  // character sets it again.
  jam->WriteChar('\n');
  EXPECT_FALSE(jam->LineWasWrapped());
  jam->WriteChar('b');
  EXPECT_TRUE(jam->LineWasWrapped());
  jam->WriteKludge("\x01PID: x");  // control lines leave it alone
  EXPECT_TRUE(jam->LineWasWrapped());
}

// A text of n characters: lines of 60 characters, each ending with CR.
std::string LongText(size_t n) {
  std::string text;
  // Positions 60, 121 and so on hold a CR. The letters repeat every 26 characters and the lines
  // every 61, so a block lost, doubled or moved shows up when the texts are compared.
  for (size_t i = 0; i < n; ++i) text += (i % 61 == 60) ? '\r' : static_cast<char>('a' + i % 26);
  return text;
}

// Texts of any length are kept in memory while they are built: no file is
// made anywhere, and the bytes stored are those written.
TEST(JamSave, LongTextsAreStoredWholeWithoutATemporaryFile) {
  // The lengths lie just below, at and just above 4000, and then span several times that amount.
  for (size_t length : {3999u, 4000u, 4001u, 8000u, 61441u, 200000u}) {
    SCOPED_TRACE(length);
    JamTestArea area;
    auto jam = area.Create();
    // The final CR keeps SaveMessage from adding CR LF, so the stored length is exactly the one
    // under test.
    const std::string text = LongText(length - 1) + '\r';
    jam->BeginNewMessage();
    // In runs and character by character.
    const size_t runEnd = std::min<size_t>(text.size(), 4000);
    // For 8000 characters this means a run of 4000, then 3000 single characters, then a run of
    // 1000. Short texts fit in the first run; the loop then does nothing and the last WriteText
    // gets an empty string.
    const size_t charEnd = std::min<size_t>(text.size(), 7000);
    jam->WriteText(text.substr(0, runEnd));
    for (size_t i = runEnd; i < charEnd; ++i) jam->WriteChar(text[i]);
    jam->WriteText(text.substr(charEnd));
    // Checked before saving too, since a temporary file used while building could be gone once
    // SaveMessage returns.
    EXPECT_TRUE(area.StrayFiles().empty());
    jam->SetToName("All");
    ASSERT_EQ(jam->SaveMessage(), 0);
    EXPECT_TRUE(area.StrayFiles().empty());
    EXPECT_EQ(area.Read(".jdt"), text);
    EXPECT_EQ(area.HeaderAt(1024).textLength, length);
    // Reading back needs the message to be selected and its header read before its text can be
    // walked from the start.
    jam->SeekFrom(1);
    jam->ReadHeader();
    std::string back;
    jam->RewindText();
    while (!jam->AtTextEnd()) back += jam->ReadChar();
    EXPECT_EQ(back, text);
  }
}

struct RunCase {
  const char* name;
  std::vector<std::string> pieces;
};

// What one message comes to when its pieces go in through WriteText, or one
// character at a time through WriteChar: the wrap flag after each piece and
// the stored text.
struct Written {
  std::vector<bool> wrapped;
  std::string stored;
  uint32_t textLength = 0;
  // Compares all three members, so one comparison of two Written values covers flags, bytes and
  // length.
  bool operator==(const Written&) const = default;
};

// Uses an area of its own for each call, so .jdt holds this text alone and the header is at offset
// 1024. The flag is recorded after every piece, empty ones included.
Written WriteAndSave(const std::vector<std::string>& pieces, bool perCharacter) {
  JamTestArea area;
  auto jam = area.Create();
  Written w;
  jam->BeginNewMessage();
  for (const auto& piece : pieces) {
    if (perCharacter) {
      for (char c : piece) jam->WriteChar(c);
    } else {
      jam->WriteText(piece);
    }
    w.wrapped.push_back(jam->LineWasWrapped());
  }
  jam->SetToName("All");
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(jam->SaveMessage(), 0);
  w.stored = area.Read(".jdt");
  w.textLength = area.HeaderAt(1024).textLength;
  return w;
}

TEST(JamWrite, TextsWrittenInRunsEqualTextsWrittenByCharacter) {
  // The pieces are cut so that a run ends exactly at 4000 characters, starts there or crosses it.
  // In "empty runs" the text reaches 3998 and "\r\n\r" then fills 3999 to 4001, so the line end
  // itself is split by the boundary.
  const RunCase cases[] = {
      {"exactly 4000 at once", {LongText(4000)}},
      {"4000, then the 4001st", {LongText(4000), "x"}},
      {"a run across the boundary", {LongText(3999), "ab\r"}},
      {"one run over two boundaries", {LongText(9000) + "\r"}},
      {"runs ending in LF keep the flag", {"ab", "\n\n", "\r", "\n"}},
      {"empty runs", {"", LongText(3998), "", "\r\n\r"}},
      {"CR as the 4001st character", {LongText(3999) + "a", "\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written runs = WriteAndSave(c.pieces, false);
    const Written single = WriteAndSave(c.pieces, true);
    EXPECT_EQ(runs, single);
    std::string all;
    for (const auto& piece : c.pieces) all += piece;
    // Only the beginning is compared, because a text that stops in mid-line has CR LF added:
    // LongText(4000) ends in a letter and is stored as 4002 bytes.
    EXPECT_EQ(runs.stored.substr(0, all.size()), all);
  }
}

TEST(JamSave, ALongTextFollowsEarlierMessages) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = "first\r"}), 0);
  const std::string text = LongText(9000) + "\r";
  ASSERT_EQ(SaveSimple(*jam, {.body = text}), 0);
  ASSERT_EQ(SaveSimple(*jam, {.body = "third\r"}), 0);
  const auto index = area.Index();
  EXPECT_EQ(area.TextAt(index[1].headerOffset), text);
  // The long text starts after the 6 bytes of "first\r" and is 9,001 bytes long, so the third one
  // begins at 6 + 9001 = 9007. A wrong length for the long text would spoil the third message as
  // well.
  EXPECT_EQ(area.HeaderAt(index[1].headerOffset).textOffset, 6u);
  EXPECT_EQ(area.TextAt(index[2].headerOffset), "third\r");
  EXPECT_EQ(area.Read(".jdt"), "first\r" + text + "third\r");
}

// Where the current directory cannot take a file (gone, not writable, full),
// a long message is saved all the same.
TEST(JamSave, ALongTextNeedsNoCurrentDirectory) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  const std::string text = LongText(5000);
  {
    TempDir gone;
    ScopedCurrentDir cwd(gone.path());
    // Removes the directory the process is standing in, so a file with a relative name cannot be
    // created during the save.
    std::filesystem::remove(gone.path());
    ASSERT_EQ(SaveSimple(*jam, {.body = text}), 0);
    // Puts the directory back before cwd and gone leave scope. They are destroyed in reverse
    // order, cwd first.
    std::filesystem::create_directory(gone.path());
  }
  // Character 5000 of LongText is a letter, hence the added CR LF.
  EXPECT_EQ(area.TextAt(area.Index()[1].headerOffset), text + "\r\n");
}

// SaveMessage does not use up the message: without another BeginNewMessage, a second call appends
// a further header, text and index record. The case is repeated with 4,501 characters, since a
// text beyond 4000 must be kept just as a short one is.
TEST(JamSave, ASecondSaveStoresTheSameMessageAgain) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {.body = "same\r"}), 0);
  ASSERT_EQ(jam->SaveMessage(), 0);
  EXPECT_EQ(area.Read(".jdt"), "same\rsame\r");
  EXPECT_EQ(area.Info().activeCount, 2u);
  // A long text as well: it is kept until the next message begins.
  const std::string text = LongText(4500) + "\r";
  ASSERT_EQ(SaveSimple(*jam, {.body = text}), 0);
  ASSERT_EQ(jam->SaveMessage(), 0);
  EXPECT_EQ(area.Read(".jdt"), "same\rsame\r" + text + text);
  EXPECT_EQ(area.Info().activeCount, 4u);
}

}  // namespace
}  // namespace vantrel::testing
