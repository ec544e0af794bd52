// Reading stored messages, including files other programs wrote and files
// that are short or damaged.
#include <gtest/gtest.h>

#include "fido_test_area.h"
#include "areas/area_open.h"

namespace vantrel::testing {
namespace {

using FidoReadTest = FidoAreaTest;

// A plain "\0" literal would be taken as an empty string when appended, so the one NUL byte is
// built by count.
std::string Nul() { return std::string(1, '\0'); }

// A message file whose header date field holds `date`, with the text "x".
std::string Damaged(const std::string& date) {
  // The text has neither CR nor NUL, so it ends where the file ends.
  RawHeader h;
  h.date = date;
  return h.Bytes() + "x";
}

TEST_F(FidoReadTest, ControlLinesSetZonesPointsAndTheMessageId) {
  RawHeader h;
  h.to = "Sysop";
  h.date = "07 Mar 96  14:05:33";
  h.destNode = 5;
  h.destNet = 100;
  h.origNode = 12;
  h.origNet = 250;
  h.destZone = 9;  // zones and points of the header are not read
  h.origPoint = 9;
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
  // unsplit, the F of FMPT would become part of the character.
  Put("1.msg", h.Bytes() + "A plain line\r\x01INTL 2:250/12 1:100/5\r\x01" "FMPT 3\r" + Nul());
  Put("2.msg", h.Bytes() + "\x01MSGID: 2:250/12 1234abcd\r\n\x01" "FLAGS IMM DIR\r\n\x01TOPT 4\r\nBody\r\n" +
                   Nul());
  Put("3.msg", h.Bytes() + "\x01" "TOPT x\r\x01INTL a:1/2 3:4/5\r\x01MSGID: only\r");  // no NUL
  struct Case {
    int32_t number;
    NetAddress dest, orig;
    bool direct;
    std::string msgId;
  };
  // INTL names the destination first and gives only zones: message 1 gets 2 and 1 from it but
  // keeps net and node 100/5 and 250/12 of the header, and FMPT adds point 3. Message 2 has no
  // INTL, so both zones are the default 1. In message 3 the unreadable zone "a" and point "x"
  // become 0, while the second INTL address still counts, and a MSGID of one word keeps a blank
  // behind it.
  const Case cases[] = {
      {1, {2, 100, 5, 0}, {1, 250, 12, 3}, false, ""},
      {2, {1, 100, 5, 4}, {1, 250, 12, 0}, true, "2:250/12 1234abcd"},
      {3, {0, 100, 5, 0}, {3, 250, 12, 0}, false, "only "},
  };
  auto area = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    area->SetPosition(c.number);
    area->ReadHeader();
    EXPECT_EQ(area->Status(), 0);
    NetAddress dest, orig;
    area->GetDestAddress(dest);
    area->GetOrigAddress(orig);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(orig, c.orig);
    EXPECT_EQ(area->GetDirectFlag(), c.direct);
    EXPECT_EQ(area->GetMsgIdText(), c.msgId);
    EXPECT_EQ(area->GetDateText(), "03-07-96");
    EXPECT_EQ(area->GetTimeText(), "14:05");
    EXPECT_EQ(area->GetToName(), "Sysop");
  }
}

TEST_F(FidoReadTest, TextLinesWithCrLfEndsAndControlLinesPassedOver) {
  RawHeader h;
  Put("1.msg", h.Bytes() + "\x01MSGID: 1:2/3 4\r\nFirst line\r\n\r\nThird\r\n\x01Via x\r\n" + Nul());
  auto area = Open();
  area->SeekFrom(1);
  area->ReadHeader();
  // The loop asks for the end only before each call, so the result of the call that meets the end
  // is kept as well; it is the last empty string of the expected list.
  std::vector<std::string> lines;
  while (!area->AtTextEnd()) lines.push_back(area->ReadTextLine(79));
  // The control line before the last line is passed over too.
  EXPECT_EQ(lines, (std::vector<std::string>{"First line", "", "Third", "", ""}));
  area->RewindText();
  std::string chars;
  // ReadChar hands out the raw text, control lines and line ends included. The end is known only
  // after the call that runs into it, so it is tested before the character is added; that call and
  // later ones give NUL.
  for (char c = area->ReadChar(); !area->AtTextEnd(); c = area->ReadChar()) chars += c;
  EXPECT_EQ(chars, "\x01MSGID: 1:2/3 4\r\nFirst line\r\n\r\nThird\r\n\x01Via x\r\n");
  EXPECT_EQ(area->ReadChar(), '\0');
}

TEST_F(FidoReadTest, ReadLineCutsAtTheLastBlankOrTheLimit) {
  struct Case {
    std::string text;
    uint16_t maxLen;
    std::vector<std::string> lines;
  };
  // Without a blank the cut falls at the limit: 30 letters at limit 20 give 20 and 10. With one,
  // the line ends before it: the first 20 characters of the fox line end in the blank after "fox",
  // so 19 are returned. Blanks at the cut are dropped, both of them in "abc  def", and the byte 8D
  // ends a line as well. An empty list means that only progress and the end are checked.
  const Case cases[] = {
      {std::string(30, 'a') + "\r", 20, {std::string(20, 'a'), std::string(10, 'a')}},
      {"the quick brown fox jumps\r", 20, {"the quick brown fox", "jumps"}},
      {"abc  def\r", 4, {"abc", "def"}},
      {"soft\x8Dwrap\r", 20, {"soft", "wrap"}},
      {"tail without CR", 79, {"tail without CR"}},
      {"x" + std::string(300, ' ') + "y\r", 10, {}},  // must end, whatever it gives
      {std::string(40, 'b') + "\r", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    Put("1.msg", RawHeader{}.Bytes() + c.text + Nul());
    auto area = Open();
    area->SeekFrom(1);
    area->ReadHeader();
    std::vector<std::string> lines;
    int calls = 0;
    while (!area->AtTextEnd() && calls < 1000) {
      const int32_t before = area->GetTextPosition();
      std::string line = area->ReadLine(c.maxLen);
      // The call that finds nothing more sets the end, so it gives no line and need not move the
      // position. A tail without CR is still returned by the call before it.
      if (!area->AtTextEnd()) {
        EXPECT_GT(area->GetTextPosition(), before);  // every call moves on
        lines.push_back(line);
      }
      ++calls;
    }
    EXPECT_LT(calls, 1000);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
  }
}

TEST_F(FidoReadTest, ReadLineLeavesThePositionOnTheFirstByteNotTaken) {
  Put("1.msg", RawHeader{}.Bytes() + std::string(20, 'a') + "bcdefghij\r" + Nul());
  auto area = Open();
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_EQ(area->ReadLine(20), std::string(20, 'a'));
  // Text positions count from the start of the file, so the text begins at 190 and the "b" after
  // the 20 letters is at 210. The second line ends at its CR and so does not count as wrapped.
  EXPECT_EQ(area->GetTextPosition(), 190 + 20);
  EXPECT_TRUE(area->LineWasWrapped());
  EXPECT_EQ(area->ReadLine(20), "bcdefghij");
  EXPECT_FALSE(area->LineWasWrapped());
}

TEST_F(FidoReadTest, MovingThroughTheNumbers) {
  for (const char* name : {"3.MSG", "9.msg"}) Put(name, RawHeader{}.Bytes() + Nul());
  auto area = Open();
  EXPECT_EQ(area->CountMessages(), 2);
  area->SeekFrom(1);
  EXPECT_EQ(area->GetMsgNumber(), 3);
  area->SeekNext();
  EXPECT_EQ(area->GetMsgNumber(), 9);
  area->SeekNext();
  EXPECT_FALSE(area->PositionValid());
  // A position may be set on a number without a message; the next move finds the neighbour from
  // there. Going back past the first message gives 0 and stays there.
  area->SetPosition(8);
  area->SeekPrevious();
  EXPECT_EQ(area->GetMsgNumber(), 3);
  area->SeekPrevious();
  EXPECT_EQ(area->GetMsgNumber(), 0);
  area->SeekPrevious();
  EXPECT_EQ(area->GetMsgNumber(), 0);
  area->SeekFrom(10);
  EXPECT_FALSE(area->PositionValid());
  EXPECT_EQ(area->GetHighestActiveNumber(), 9);
  area->SeekFrom(-5);
  EXPECT_EQ(area->GetMsgNumber(), 3);
  area->SetPosition(3);
  area->ReadHeader();
  EXPECT_EQ(area->Status(), 0);  // the capital name is found
  // The sequence number is the message number itself, not its place in the area, which would be 1
  // here.
  EXPECT_EQ(area->GetSequenceNumber(), 3);
}

TEST_F(FidoReadTest, MovingThroughSparseNumbersFindsEachOneBothWays) {
  // Numbers on either side of 64-number boundaries, far apart, and the two
  // ends of the range; 32000.msg is no message of the area.
  const std::vector<int32_t> numbers = {1, 63, 64, 65, 127, 128, 191, 4000, 31935, 31936, 31999};
  for (int32_t n : numbers) Put(std::to_string(n) + ".msg", RawHeader{}.Bytes() + Nul());
  Put("32000.msg", RawHeader{}.Bytes() + Nul());
  auto area = Open();
  std::vector<int32_t> forward, backward;
  for (area->SeekFrom(1); area->PositionValid(); area->SeekNext())
    forward.push_back(area->GetMsgNumber());
  EXPECT_EQ(forward, numbers);
  // SeekPrevious leaves out the number it starts from, so the walk back starts one above the
  // highest message to take in 31999.
  area->SetPosition(32000);
  for (area->SeekPrevious(); area->PositionValid(); area->SeekPrevious()) {
    backward.push_back(area->GetMsgNumber());
  }
  EXPECT_EQ(backward, std::vector<int32_t>(numbers.rbegin(), numbers.rend()));
  struct Case {
    int32_t from, next, previous;  // SeekFrom(from); SetPosition(from) then SeekPrevious
  };
  // SeekFrom takes its own number if a message has it, SeekPrevious does not: from 64 they give 64
  // and 63. From 192 the next message is 4000, many empty stretches of 64 further on. Past the
  // last message the answer is 0 forward and 31999 backward, also for 40000, which lies beyond the
  // range.
  const Case cases[] = {
      {0, 1, 0},         {2, 63, 1},        {64, 64, 63},        {66, 127, 65},
      {129, 191, 128},   {192, 4000, 191},  {4001, 31935, 4000}, {31937, 31999, 31936},
      {32000, 0, 31999}, {40000, 0, 31999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    area->SeekFrom(c.from);
    EXPECT_EQ(area->GetMsgNumber(), c.next);
    area->SetPosition(c.from);
    area->SeekPrevious();
    EXPECT_EQ(area->GetMsgNumber(), c.previous);
  }
  // Twelve files are there but eleven count, as 32000.msg is out of range.
  EXPECT_EQ(area->CountMessages(), static_cast<int32_t>(numbers.size()));
  EXPECT_EQ(area->GetHighestNumber(), 31999);
}

TEST_F(FidoReadTest, AnEmptyAreaHasNoHighestActiveMessage) {
  // Numbers begin at 1, so 0 is free to mean that there is no message.
  auto area = Open();
  EXPECT_EQ(area->GetHighestActiveNumber(), 0);
  EXPECT_EQ(area->ReservedQuery(), 0);
}

TEST_F(FidoReadTest, TheAddresseeSearch) {
  struct Msg {
    std::string name, to;
    uint16_t attribute;
  };
  const Msg msgs[] = {
      {"1.msg", "SYSOP", 0},        {"2.msg", "Someone", 0}, {"3.msg", "sysop", kFidoReceived},
      {"4.msg", "Sysop", 0},        {"5.msg", "", 0},        {"6.msg", "The Alias", 0},
  };
  for (const Msg& m : msgs) {
    RawHeader h;
    h.to = m.to;
    h.attribute = m.attribute;
    Put(m.name, h.Bytes() + Nul());
  }
  auto area = Open();
  std::vector<int32_t> found;
  for (area->FindAddresseeFirst("sysop", "the alias"); area->FindAddresseeFound(); area->FindAddresseeNext()) {
    found.push_back(area->GetMsgNumber());
  }
  // Names match without regard to case, and either the name or the alias will do: 1 and 4 match
  // the name, 6 the alias. Message 3 has the right name but is passed over because it is already
  // marked received.
  EXPECT_EQ(found, (std::vector<int32_t>{1, 4, 6}));
  // An empty alias stands for no one, not for the message without an
  // addressee.
  found.clear();
  for (area->FindAddresseeFirst("nobody", ""); area->FindAddresseeFound(); area->FindAddresseeNext()) {
    found.push_back(area->GetMsgNumber());
  }
  EXPECT_TRUE(found.empty());
}

// Another program's files may be named in upper or mixed case: each is
// opened by the name the scan found, through the held directory, and read
// whole; the two spellings of one number open the area's own.
TEST_F(FidoReadTest, FilesNamedInAnotherCaseAreReadByTheirNumbers) {
  struct Case {
    const char* name;
    const char* from;
  };
  // The last two names are one number in two spellings, so four files make three messages. This
  // needs a file system that tells case apart; on another, the second 14 would overwrite the
  // first.
  const Case cases[] = {{"12.MSG", "upper"}, {"13.Msg", "mixed"}, {"14.msg", "own"}, {"14.MSG", "other"}};
  for (const Case& c : cases) {
    RawHeader h;
    h.from = c.from;
    Put(c.name, h.Bytes() + "text of " + c.from + "\r" + Nul());
  }
  auto area = Open();
  EXPECT_EQ(area->CountMessages(), 3);
  const std::pair<int32_t, std::string> expected[] = {{12, "upper"}, {13, "mixed"}, {14, "own"}};
  for (const auto& [number, from] : expected) {
    SCOPED_TRACE(number);
    area->SeekFrom(number);
    ASSERT_EQ(area->GetMsgNumber(), number);
    area->ReadHeader();
    EXPECT_EQ(area->GetFromName(), from);
    EXPECT_FALSE(area->GetDeletedFlag());
    area->RewindText();
    EXPECT_EQ(area->ReadLine(79), "text of " + from);
  }
}

TEST_F(FidoReadTest, DeleteRemovesTheFileInEitherCase) {
  Put("4.MSG", RawHeader{}.Bytes() + Nul());
  Put("5.msg", RawHeader{}.Bytes() + Nul());
  auto area = Open();
  area->SetPosition(4);
  area->ReadHeader();
  EXPECT_FALSE(area->GetDeletedFlag());
  area->DeleteMessage();
  EXPECT_EQ(area->LastStatus(), 0);
  EXPECT_TRUE(area->GetDeletedFlag());
  EXPECT_EQ(area->CountMessages(), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"5.msg"});
  // The position stays on the deleted number, so a repeated delete finds no file and has to answer
  // with an error.
  area->DeleteMessage();  // already gone
  EXPECT_NE(area->LastStatus(), 0);
  area->SetPosition(5);
  area->ReadHeader();
  std::filesystem::remove(Path("5.msg"));  // another program deleted it
  // The second ReadHeader must look for the file again, not answer from the header it read before.
  area->ReadHeader();
  EXPECT_EQ(area->Status(), kFidoNoMessageFile);
  EXPECT_FALSE(std::filesystem::exists(Path("5.msg")));  // reading never creates it
}

TEST_F(FidoReadTest, AFlagSetOnAStoredMessageIsWrittenIntoIt) {
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "Me", {"text"}), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_FALSE(area->GetReceivedFlag());
  area->SetReceivedFlag(true);
  // The text of a stored message is fixed: this line is dropped, and the header is rewritten
  // without it and without an error.
  area->WriteLine("never into a stored message");
  area->RewriteHeader();
  EXPECT_EQ(area->LastStatus(), 0);
  EXPECT_TRUE(area->GetReceivedFlag());
  const std::string bytes = Get("2.msg");
  // The attribute word starts at byte 186. Comparing the whole byte also shows that no other flag
  // in it was set along the way.
  EXPECT_EQ(static_cast<uint8_t>(bytes[186]), kFidoReceived);
  EXPECT_EQ(bytes.substr(190), std::string("text\r") + Nul());
}

TEST_F(FidoReadTest, AFlagSetAfterAnotherProgramReplacedTheFileWritesNothing) {
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "Me", {"text"}), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  const std::string read = Get("2.msg");
  // Another program puts a new file in the place of the one read.
  std::filesystem::remove(Path("2.msg"));
  RawHeader other;
  other.from = "Someone else";
  const std::string replaced = other.Bytes() + "other text\r" + Nul();
  Put("2.msg", replaced);
  area->SetReceivedFlag(true);
  area->RewriteHeader();
  EXPECT_NE(area->LastStatus(), 0);
  EXPECT_EQ(Get("2.msg"), replaced);
  // The refused flag must not be written late either, so the file is compared again after the
  // close.
  EXPECT_EQ(area->CloseArea(), 0);
  EXPECT_EQ(Get("2.msg"), replaced);
  EXPECT_NE(read, replaced);
}

TEST_F(FidoReadTest, ShortAndDamagedFilesReadAsFarAsTheyGo) {
  RawHeader h;
  h.from = "Writer";
  h.date = "07 Mar 96  14:05:33";
  h.destNet = 100;
  h.attribute = kFidoPrivate;
  const std::string full = h.Bytes();
  struct Case {
    std::string name;
    std::string bytes;
    std::string from, date, text;
    uint16_t destNet;
    bool isPrivate;
  };
  // What the file does not reach reads as zero or empty, and the status stays 0. Cut at 150, the
  // date field holds only "07 Mar", so the year reads 00 and the net behind it 0. Cut at 186, the
  // net is there but the attribute is not, so the private flag reads false. A full header without
  // text is no special case.
  const Case cases[] = {
      {"empty file", "", "", "00-00-00", "", 0, false},
      {"three bytes", "Wri", "Wri", "00-00-00", "", 0, false},
      {"cut in the date", full.substr(0, 150), "Writer", "03-07-00", "", 0, false},
      {"cut before the attribute", full.substr(0, 186), "Writer", "03-07-96", "", 100, false},
      {"header only", full, "Writer", "03-07-96", "", 100, true},
      {"text without NUL", full + "abc\rdef", "Writer", "03-07-96", "abc\rdef", 100, true},
      {"bytes after the NUL", full + "abc" + Nul() + "junk", "Writer", "03-07-96", "abc", 100, true},
      {"a damaged date", Damaged("\xff\x01\x02\x03"), "", "09-06-89", "x", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("1.msg", c.bytes);
    auto area = Open();
    area->SeekFrom(1);
    area->ReadHeader();
    EXPECT_EQ(area->Status(), 0);
    EXPECT_EQ(area->GetFromName(), c.from);
    EXPECT_EQ(area->GetDateText(), c.date);
    NetAddress dest;
    area->GetDestAddress(dest);
    EXPECT_EQ(dest.net, c.destNet);
    EXPECT_EQ(area->GetPrivateFlag(), c.isPrivate);
    std::string text;
    // Both loops are bounded, so a text end that is never reported fails the test instead of
    // hanging it.
    for (int i = 0; i < 100; ++i) {
      const char ch = area->ReadChar();
      if (area->AtTextEnd()) break;
      text += ch;
    }
    EXPECT_EQ(text, c.text);
    area->RewindText();
    int lines = 0;
    while (!area->AtTextEnd() && lines < 100) {
      area->ReadLine(79);
      ++lines;
    }
    EXPECT_LT(lines, 100);
  }
}

TEST_F(FidoReadTest, AnUnknownDateReadsAsTheFixedTexts) {
  // This is a readable date in another form than the header's; it gets the same fixed texts as a
  // damaged one and is not interpreted.
  Put("1.msg", Damaged("1996-03-07T14:05"));
  auto area = Open();
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_EQ(area->GetDateText(), "09-06-89");
  EXPECT_EQ(area->GetTimeText(), "19:76");
}

TEST_F(FidoReadTest, TheControlLineParsersOneByOne) {
  auto area = Open();
  struct Case {
    std::string line;
    uint16_t flagsAt;  // ParseFlagsLine's answer
    NetAddress dest, orig;
  };
  // The addresses start from a header read with default zone 1.
  const Case cases[] = {
      {"FLAGS DIR", 7, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"flags imm dir", 11, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"FLAGS IMM", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"PID: DIRECT 1.0", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"INTL 3:1/2 4:5/6", 0, {3, 0, 0, 0}, {4, 0, 0, 0}},
      {"INTL x:1/2 4:5/6", 0, {0, 0, 0, 0}, {4, 0, 0, 0}},
      {"TOPT 12", 0, {1, 0, 0, 12}, {1, 0, 0, 0}},
      {"FMPT 70000", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"FMPT -3", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"fmpt 9", 0, {1, 0, 0, 0}, {1, 0, 0, 9}},
  };
  Put("1.msg", RawHeader{}.Bytes() + "\n\x01x\r" + std::string(1, '\0'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    area->SetPosition(1);
    // Reading the header again puts addresses and flags back to their start, so nothing parsed for
    // one case carries over into the next.
    area->ReadHeader();
    EXPECT_EQ(area->ParseFlagsLine(c.line), c.flagsAt);
    EXPECT_EQ(area->GetDirectFlag(), c.flagsAt != 0);
    // Each parser is given every line and must leave alone those that are not its own.
    area->ParseIntlLine(c.line);
    area->ParsePointLine(c.line);
    NetAddress dest, orig;
    area->GetDestAddress(dest);
    area->GetOrigAddress(orig);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(orig, c.orig);
  }
  // SkipLineStart steps over one LF, then one ^A.
  area->SetPosition(1);
  area->ReadHeader();
  area->SkipLineStart();
  // The text starts at 190 with the LF, then ^A, so "x" is at 192. Once it is read the position is
  // on the CR at 193, which is not stepped over.
  EXPECT_EQ(area->GetTextPosition(), 192);
  EXPECT_EQ(area->ReadChar(), 'x');
  area->SkipLineStart();
  EXPECT_EQ(area->GetTextPosition(), 193);
  EXPECT_EQ(area->ReadHeaderWord(189), 0);  // a word across the header's end is not read
  EXPECT_EQ(area->ReadHeaderByte(500), 0);
  // A field that runs past the header's end gives nothing at all, not the part that would fit.
  EXPECT_EQ(area->ReadHeaderField(180, 100), "");
}

TEST_F(FidoReadTest, TheLetterFOpensTheArea) {
  MessageArea area;
  ASSERT_TRUE(OpenMessageArea(area, "f" + areaDir_));
  EXPECT_NE(dynamic_cast<FidoMessageBase*>(area.get()), nullptr);
  // Nothing but a text line is set, and the save still succeeds. As elsewhere, the first message
  // of an empty area becomes 2.msg.
  area->BeginNewMessage();
  area->WriteLine("through the interface");
  EXPECT_EQ(area->SaveMessage(), 0);
  EXPECT_TRUE(CloseMessageArea(area));
  EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});
  // A directory that does not exist is refused, and the area is left null, so a caller can test
  // either one.
  EXPECT_FALSE(OpenMessageArea(area, "F" + dir_.Join("missing")));
  EXPECT_EQ(area, nullptr);
}

}  // namespace
}  // namespace vantrel::testing
