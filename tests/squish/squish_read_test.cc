// Reading: the area path, lines of text, seeking, the addressee search,
// rewriting a header, the last-read file, and file names in either case.
#include <gtest/gtest.h>

#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

// Only a dot after the last slash starts an extension, and its case does not matter. The dots in
// "echo.areas", ".fido" and "dir.x" belong to directories and stay; cutting at the last dot of the
// whole path would turn "/srv/echo.areas/net" into "/srv/echo".
TEST(SquishPath, TheExtensionIsCutFromTheLastComponentOnly) {
  SquishTestArea t;
  // Relative paths are completed with the current directory, so it has to be the test directory
  // while SetAreaPath runs for the last two cases.
  ScopedCurrentDir cwd(t.dir.path());
  struct Case {
    std::string given;
    std::string base;
  };
  const Case cases[] = {
      {"/srv/echo.areas/net", "/srv/echo.areas/net"},
      {"/home/sysop/.fido/local.sqd", "/home/sysop/.fido/local"},
      {"/mail/area", "/mail/area"},
      {"area.SQD", t.dir.path() + "/area"},
      {"sub/dir.x/area", t.dir.path() + "/sub/dir.x/area"},
  };
  for (const auto& c : cases) {
    SquishMessageBase area;
    area.SetAreaPath(c.given);
    EXPECT_EQ(area.BasePath(), c.base) << c.given;
  }
}

TEST(SquishPath, APathThatDoesNotFitIsRefusedNeverCut) {
  SquishTestArea t;
  // One slash and 79 letters make 80 characters, the longest base path that fits; the next one has
  // 81.
  const std::string fits = "/" + std::string(79, 'a');
  const std::string tooLong = "/" + std::string(80, 'a');
  SquishMessageBase ok;
  ok.SetAreaPath(fits);
  EXPECT_EQ(ok.BasePath(), fits);
  SquishMessageBase area;
  area.SetAreaPath(tooLong + ".sqd");
  // The limit counts the path without its extension. BasePath still gives all 81 characters, so a
  // caller learns of the refusal from the status of OpenArea or CreateArea, not from a shortened
  // name.
  EXPECT_EQ(area.BasePath(), tooLong);
  EXPECT_EQ(area.OpenArea(), kSquishPathTooLong);
  EXPECT_EQ(area.CreateArea(0, 0), kSquishPathTooLong);
}

TEST(SquishPath, TheBaseNameFieldKeepsSeventySevenCharacters) {
  SquishTestArea t;
  std::string base = t.dir.path() + "/";
  // Pads the path to exactly the limit. The test directory's own path must be shorter than that,
  // as the unsigned subtraction would otherwise wrap to a huge count.
  base.append(kSquishBasePathLimit - base.size(), 'n');
  ASSERT_EQ(base.size(), 80u);
  SquishMessageBase area;
  area.SetAreaPath(base);
  ASSERT_EQ(area.CreateArea(0, 0), 0);
  const std::string sqd = ReadFileBytes(base + ".sqd");
  // The name field is the 80 bytes at offset 24 of the base header. An 80-character path is
  // accepted, but its last three characters are left out there and the field ends in three NULs.
  EXPECT_EQ(sqd.substr(24, 80), base.substr(0, 77) + std::string(3, '\0'));
}

TEST(SquishPath, FilesAreCreatedInLowerCaseAndOpenInEitherCase) {
  SquishTestArea t;
  t.Create();
  EXPECT_TRUE(HostFileExists(t.File(".sqd")));
  EXPECT_TRUE(HostFileExists(t.File(".sqi")));
  EXPECT_TRUE(HostFileExists(t.File(".sql")));
  // An area another program made in upper case opens and takes saves.
  for (const char* ext : {".sqd", ".sqi", ".sql"}) {
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::rename(t.File(ext).c_str(), (t.dir.Join("AREA") + upper).c_str());
  }
  SquishMessageBase area;
  // The area is named in lower case while only AREA.SQD, AREA.SQI and AREA.SQL exist, so the open
  // must find the files by the other spelling.
  area.SetAreaPath(t.dir.Join("area"));
  EXPECT_TRUE(area.AreaExists());
  ASSERT_EQ(area.OpenArea(), 0);
  ASSERT_EQ(SquishTestArea::Save(area, TestMessage()), 0);
  area.SetLastRead(2, 1);
  // Entries are 4 bytes each and counted from 0: writing entry 2 fills offsets 8 to 11, which
  // makes the file 12 bytes long.
  EXPECT_EQ(ReadFileBytes(t.dir.Join("AREA.SQL")).size(), 12u);
  EXPECT_FALSE(HostFileExists(t.File(".sqd")));  // no second area beside it
  EXPECT_EQ(area.CountMessages(), 1);
}

// Reads every line of one stored text with ReadLine(width).
std::vector<std::string> Lines(const std::string& text, uint16_t width,
                               std::vector<bool>* wrapped = nullptr) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  TestMessage m;
  m.text = text;
  EXPECT_EQ(SquishTestArea::Save(*area, m), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  area->RewindText();
  std::vector<std::string> lines;
  // The guard ends the loop after 1000 lines, so a ReadLine that takes no characters fails the
  // comparison instead of hanging the test.
  for (int guard = 0; !area->AtTextEnd() && guard < 1000; ++guard) {
    lines.push_back(area->ReadLine(width));
    // The flag describes the line read last, so it is fetched before the next ReadLine.
    if (wrapped != nullptr) wrapped->push_back(area->LineWasWrapped());
  }
  return lines;
}

TEST(SquishRead, ReadLine) {
  struct Case {
    const char* name;
    std::string text;
    uint16_t width;
    std::vector<std::string> lines;
  };
  // A text that ends in CR gives one more, empty line, because the end is not yet reported after
  // the last CR; a text without it ends with its last word. At width 12 the cut falls inside
  // "gamma", so the line goes back to the blank before it and that blank is dropped. The literal
  // after \x8D is split because the hex escape would otherwise take in the "c".
  const Case cases[] = {
      {"lines end at CR", "one\rtwo\r", 80, {"one", "two", ""}},
      {"LF and soft return", "a\r\nb\x8D" "c", 80, {"a", "b", "c"}},
      {"cut at the last blank", "alpha beta gamma\r", 12, {"alpha beta", "gamma", ""}},
      {"trailing blanks go", "word   \r", 80, {"word", ""}},
      // A long word, also one that continues a cut line, is broken at the
      // width: every call takes characters.
      {"long word", "abcdefghij\r", 4, {"abcd", "efgh", "ij", ""}},
      {"long word after a cut", "ab cdefghijkl\r", 4, {"ab", "cdef", "ghij", "kl", ""}},
      {"width 0 still moves on", "xy", 0, {"x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
}

TEST(SquishRead, WrapFlagFollowsTheLines) {
  std::vector<bool> wrapped;
  EXPECT_EQ(Lines("alpha beta\rgo", 6, &wrapped), (std::vector<std::string>{"alpha", "beta", "go"}));
  // "alpha" is cut at width 6 and counts as wrapped, "beta" ends at its CR and does not. "go" ends
  // with the text and no CR, which also counts as wrapped.
  EXPECT_EQ(wrapped, (std::vector<bool>{true, false, true}));
}

TEST(SquishRead, ControlLinesInTheTextArePassedOverByReadTextLine) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  TestMessage m;
  m.kludges = {"MSGID: 2:250/12 1", "PID: x"};
  m.text = "Body\r";
  ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_TRUE(area->GetControlLines().empty());  // this class keeps them in the text
  area->RewindText();
  // A single call has to pass over both control lines and return the first line of the body.
  EXPECT_EQ(area->ReadTextLine(80), "Body");
}

TEST(SquishRead, SeekingInAFreshAndAFilledArea) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  EXPECT_EQ(area->CountMessages(), 0);
  EXPECT_EQ(area->GetHighestNumber(), 0);
  EXPECT_EQ(area->GetHighestActiveNumber(), 0);
  area->SeekFrom(1);
  // In an empty area the sequence number is 1 although no message is there; PositionValid is what
  // tells whether a message can be read.
  EXPECT_EQ(area->GetSequenceNumber(), 1);
  EXPECT_FALSE(area->PositionValid());
  t.SaveMany(*area, 4);
  ASSERT_EQ(area->DeleteMessageById(2), 0);
  // Id 2 is gone, so the seek lands on the next higher id, 3, which is now second among 1, 3 and
  // 4.
  area->SeekFrom(2);
  EXPECT_EQ(area->GetMsgNumber(), 3);
  EXPECT_EQ(area->GetSequenceNumber(), 2);
  area->SeekPrevious();
  area->SeekPrevious();
  EXPECT_EQ(area->GetSequenceNumber(), 0);  // not -1
  EXPECT_FALSE(area->PositionValid());
  // Deleting does not renumber: the highest number stays 4 while the count falls to 3.
  EXPECT_EQ(area->GetHighestNumber(), 4);
  EXPECT_EQ(area->CountMessages(), 3);
  EXPECT_EQ(area->HighestIndexedId(), 4);
}

TEST(SquishRead, AnotherProgramsSaveIsSeenByTheNextScan) {
  SquishTestArea t;
  t.Create();
  auto reader = t.Open();
  // Both objects are open before anything is saved, so the reader can list the messages only by
  // looking at the files again.
  auto writer = t.Open();
  t.SaveMany(*writer, 2);
  EXPECT_EQ(SquishTestArea::Listing(*reader).size(), 2u);
  t.SaveMany(*writer, 1, 2);
  EXPECT_EQ(SquishTestArea::Listing(*reader).size(), 3u);
  ASSERT_EQ(writer->DeleteMessageById(1), 0);
  EXPECT_EQ(SquishTestArea::Listing(*reader),
            (std::vector<std::string>{"2|to 1|text 1\r", "3|to 2|text 2\r"}));
  // The reader saves on top of what the writer did, and nothing is lost.
  t.SaveMany(*reader, 1, 3);
  // Ids 2 and 3 plus the reader's own save make three. Saving from a stale view of the area would
  // lose one of them or bring the deleted one back.
  EXPECT_EQ(SquishTestArea::Listing(*writer).size(), 3u);
}

TEST(SquishRead, AddresseeSearchAndReceivedRewrite) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  for (const char* to : {"Sysop", "All", "SYSOP", "Other", "sysop"}) {
    TestMessage m;
    m.to = to;
    ASSERT_EQ(SquishTestArea::Save(*area, m), 0);
  }
  std::vector<int32_t> found;
  for (area->FindAddresseeFirst("sysop", "Other"); area->FindAddresseeFound();
       area->FindAddresseeNext())
    found.push_back(area->GetMsgNumber());
  // Either name matches, whatever its case: 1, 3 and 5 are to the sysop, 4 is to "Other", and 2,
  // to "All", stays out.
  EXPECT_EQ(found, (std::vector<int32_t>{1, 3, 4, 5}));

  // Marked received, message 3 drops out: its index hash becomes 0.
  area->SeekFrom(3);
  area->ReadHeader();
  area->SetReceivedFlag(true);
  area->RewriteHeader();
  ASSERT_EQ(area->LastStatus(), 0);
  EXPECT_EQ(t.Index()[2].nameHash, 0u);
  found.clear();
  for (area->FindAddresseeFirst("SYSOP", ""); area->FindAddresseeFound(); area->FindAddresseeNext())
    found.push_back(area->GetMsgNumber());
  // Message 4 is missing because "Other" is not searched for this time, message 3 because it is
  // received.
  EXPECT_EQ(found, (std::vector<int32_t>{1, 5}));
}

TEST(SquishRead, RewriteKeepsWhatAnotherProgramChanged) {
  SquishTestArea t;
  t.Create();
  auto mine = t.Open();
  auto other = t.Open();
  t.SaveMany(*mine, 1);
  mine->SeekFrom(1);
  mine->ReadHeader();
  // The other object reads and rewrites after "mine" has read its header, so "mine" now holds an
  // outdated copy. Its own rewrite may carry over only the flag it changed; writing the whole copy
  // back would undo the sent flag and the subject.
  other->SeekFrom(1);
  other->ReadHeader();
  other->SetSentFlag(true);
  other->SetSubject("Changed elsewhere");
  other->RewriteHeader();
  // The first frame starts at 256, right after the base header, and its frame header takes 28
  // bytes; the message header that is rewritten begins behind it.
  const std::string framesBefore = t.Read(".sqd").substr(256, 28);
  mine->SetReceivedFlag(true);
  mine->RewriteHeader();
  EXPECT_EQ(t.Read(".sqd").substr(256, 28), framesBefore);  // the frame header is left alone
  // A newly opened object shows what is in the file, not what either writer still holds in memory.
  auto check = t.Open();
  check->SeekFrom(1);
  check->ReadHeader();
  EXPECT_TRUE(check->GetSentFlag());
  EXPECT_TRUE(check->GetReceivedFlag());
  EXPECT_EQ(check->GetSubject(), "Changed elsewhere");
}

TEST(SquishRead, LastReadFileGrowsWithZeros) {
  SquishTestArea t;
  t.Create();
  // Creating the area also makes this file; without it a read must give 0 and the first write must
  // create it.
  std::remove(t.File(".sql").c_str());
  auto area = t.Open();
  EXPECT_EQ(area->GetLastRead(3), 0);
  area->SetLastRead(9, 0x01020304);
  // Entry 9 starts at 9 * 4 = 36, and the gap before it is filled with zeros, which read as
  // "nothing read yet".
  EXPECT_EQ(t.Read(".sql"), Bytes().Zeros(36).U32(0x01020304).str());
  area->SetLastRead(1, 7);
  // Entry 1 is written in place at offset 4; 4 + 4 + 28 = 36, so entry 9 keeps its position and
  // value.
  EXPECT_EQ(t.Read(".sql"), Bytes().Zeros(4).U32(7).Zeros(28).U32(0x01020304).str());
  EXPECT_EQ(area->GetLastRead(9), 0x01020304);
  EXPECT_EQ(area->GetLastRead(1), 7);
  EXPECT_EQ(area->GetLastRead(10), 0);  // beyond the end
  EXPECT_EQ(area->GetLastRead(-1), 0);
}

TEST(SquishRead, DatesAndFieldsComeBack) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  TestMessage m;
  m.date = "06-15-40";
  m.time = "14:07:09";
  m.dest = {1, 100, 5, 7};
  // Build only prepares the message, so the fields set after it are stored together with it by
  // SaveMessage.
  SquishTestArea::Build(*area, m);
  area->SetReplyTo(17);
  area->SetFirstReply(23);
  area->SetCrashFlag(true);
  area->SetDirectFlag(true);
  ASSERT_EQ(area->SaveMessage(), 0);
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_EQ(area->GetDateText(), "06-15-40");
  // Seconds are not kept by a save: 09 comes back as 00.
  EXPECT_EQ(area->GetTimeText(), "14:07:00");
  NetAddress dest;
  area->GetDestAddress(dest);
  EXPECT_EQ(dest, (NetAddress{1, 100, 5, 7}));
  EXPECT_EQ(area->GetReplyTo(), 17);
  EXPECT_EQ(area->GetFirstReply(), 23);
  EXPECT_TRUE(area->GetCrashFlag());
  EXPECT_TRUE(area->GetLocalFlag());
  // The direct flag was set before saving but does not come back, unlike the crash flag.
  EXPECT_FALSE(area->GetDirectFlag());
  EXPECT_FALSE(area->GetDeletedFlag());
  EXPECT_EQ(area->ReservedQuery(), 0);
}

}  // namespace
}  // namespace vantrel::testing
