// Building and saving messages: the bytes of a new message file, header
// setters in any order, netmail control lines, numbering and the names
// files are created with.
#include <gtest/gtest.h>

#include "fido_test_area.h"

namespace vantrel::testing {
namespace {

using FidoWriteTest = FidoAreaTest;

// Compares the complete file: the header, the text with a carriage return after the line, and one
// closing zero byte. Fields that were not set, the date among them, must be zero.
TEST_F(FidoWriteTest, AFirstMessageByteForByte) {
  auto area = Open();
  area->BeginNewMessage();
  area->SetFromName("Vantrel");
  area->SetSubject("Hi");
  area->WriteLine("Hello");
  ASSERT_EQ(area->SaveMessage(), 0);
  // 1.msg is where tossers keep their high-water mark; they never send it.
  EXPECT_EQ(area->GetMsgNumber(), 2);
  RawHeader h;
  h.from = "Vantrel";
  h.subject = "Hi";
  EXPECT_EQ(Get("2.msg"), h.Bytes() + "Hello\r" + std::string(1, '\0'));
  EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});  // no temporary file left
}

// Header setters must reach the header wherever writing stands in the text, and must leave that
// text alone. Both orders are therefore saved, as 2.msg and 3.msg, and compared with the same
// bytes.
TEST_F(FidoWriteTest, SettersWriteTheSameBytesBeforeOrAfterTheText) {
  auto area = Open();
  auto build = [&](bool settersFirst) {
    area->BeginNewMessage();
    auto setters = [&] {
      area->SetFromName("From");
      area->SetToName("To");
      area->SetSubject("Subject");
      area->SetDateText("03-07-96");
      area->SetTimeText("14:05:33");
      area->SetPrivateFlag(true);
      area->SetLocalFlag(true);
      area->SetCost(7);
      // The header field has 16 bits, so only the low word is kept: 0x10005 is stored as 5.
      area->SetReplyTo(0x10005);
      area->SetFirstReply(9);
    };
    if (settersFirst) setters();
    area->WriteLine("Line one");
    area->WriteText("Line ");
    area->WriteChar('2');
    area->WriteChar(kCR);
    if (!settersFirst) setters();
    return area->SaveMessage();
  };
  ASSERT_EQ(build(true), 0);
  ASSERT_EQ(build(false), 0);
  RawHeader h;
  h.from = "From";
  h.to = "To";
  h.subject = "Subject";
  h.date = "07 Mar 96  14:05:33";
  h.attribute = kFidoPrivate | kFidoLocal;
  h.cost = 7;
  h.replyTo = 5;
  h.nextReply = 9;
  const std::string want = h.Bytes() + "Line one\rLine 2\r" + std::string(1, '\0');
  EXPECT_EQ(Get("2.msg"), want);
  EXPECT_EQ(Get("3.msg"), want);
}

TEST_F(FidoWriteTest, TheTimeTextStaysInsideTheDateField) {
  struct Case {
    std::string time;
    std::string want;  // bytes 155 to 163
  };
  const Case cases[] = {
      {"14:05", std::string("14:05:00") + '\0'},
      {"14:05:33", std::string("14:05:33") + '\0'},
      {"14:05:33.25", std::string("14:05:33") + '\0'},
  };
  auto area = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    area->BeginNewMessage();
    NetAddress dest{1, 100, 5, 0};
    // Set before the time on purpose: the time starts at 144 + 11 = 155 and its closing zero is at
    // 163, so a longer write would spill over the times-read word at 164 and then the node at 166.
    // Setting the address afterwards would hide the damage.
    area->SetDestAddress(dest);  // node at 166, net at 174
    area->SetTimeText(c.time);
    ASSERT_EQ(area->SaveMessage(), 0);
    const std::string bytes = Get(FidoFileName(area->GetMsgNumber()));
    EXPECT_EQ(bytes.substr(155, 9), c.want);
    // The length is passed because the expected bytes contain zeros, at which a plain C string
    // would end.
    EXPECT_EQ(bytes.substr(164, 4), std::string("\0\0\x05\0", 4));  // times read, destination node
  }
}

TEST_F(FidoWriteTest, LongTextsAreCutToTheirFields) {
  auto area = Open();
  area->BeginNewMessage();
  area->SetFromName(std::string(40, 'f'));
  area->SetToName(std::string(40, 't'));
  area->SetSubject(std::string(80, 's'));
  ASSERT_EQ(area->SaveMessage(), 0);
  // There is no 1.msg, so seeking from 1 lands on message 2, the one just saved.
  area->SeekFrom(1);
  area->ReadHeader();
  EXPECT_EQ(area->GetMsgNumber(), 2);
  EXPECT_EQ(area->GetFromName(), std::string(35, 'f'));
  EXPECT_EQ(area->GetToName(), std::string(35, 't'));
  EXPECT_EQ(area->GetSubject(), std::string(71, 's'));
  EXPECT_EQ(Get("2.msg")[72 + 71], '\0');
}

// Control lines are written by the address setters as they are called, and only for kind 2. A
// point of 0 gives no FMPT line. INTL appears when the destination is set after an origin in
// another zone; with the destination first it is missing, and so it is when both are in zone 1.
// Callers that need INTL must set the origin first.
TEST_F(FidoWriteTest, NetmailControlLinesByKindAndOrder) {
  const NetAddress orig{2, 250, 12, 3};
  const NetAddress dest{1, 100, 5, 7};
  const NetAddress origZone1{1, 250, 12, 0};
  struct Case {
    std::string name;
    uint8_t kind;
    bool origFirst;
    NetAddress o, d;
    std::string wantText;
  };
  const Case cases[] = {
      {"netmail, origin first", 2, true, orig, dest,
       "Body\r\x01" "FMPT 3\r\x01" "TOPT 7\r\x01" "INTL 1:100/5 2:250/12\r"},
      {"netmail, destination first", 2, false, orig, dest, "Body\r\x01" "TOPT 7\r\x01" "FMPT 3\r"},
      {"netmail from zone 1", 2, true, origZone1, dest, "Body\r\x01" "TOPT 7\r"},
      {"local mail", 0, true, orig, dest, "Body\r"},
      {"echomail", 1, true, orig, dest, "Body\r"},
  };
  auto area = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area->BeginNewMessage();
    area->SetMailKind(c.kind);
    area->WriteLine("Body");
    if (c.origFirst) {
      area->SetOrigAddress(c.o);
      area->SetDestAddress(c.d);
    } else {
      area->SetDestAddress(c.d);
      area->SetOrigAddress(c.o);
    }
    ASSERT_EQ(area->SaveMessage(), 0);
    const std::string bytes = Get(FidoFileName(area->GetMsgNumber()));
    // The text starts at 190, right after the header, so this compares the body, the control lines
    // and the closing zero.
    EXPECT_EQ(bytes.substr(190), c.wantText + std::string(1, '\0'));
    // The header holds both addresses in full.
    const std::string words{static_cast<char>(c.d.zone), 0, static_cast<char>(c.o.zone), 0,
                            static_cast<char>(c.d.point), 0, static_cast<char>(c.o.point), 0};
    EXPECT_EQ(bytes.substr(176, 8), words);
  }
}

// Unfinished text gets a carriage return before the first control line, otherwise the line would
// be read as part of the text. Each SetDirectFlag(true) adds a FLAGS DIR line of its own, and a
// later false neither adds nor removes one.
TEST_F(FidoWriteTest, AControlLineAlwaysStartsALine) {
  auto area = Open();
  area->BeginNewMessage();
  area->SetMailKind(2);
  area->WriteText("no line end");
  area->SetOrigAddress(NetAddress{2, 250, 12, 3});
  area->SetDirectFlag(true);
  area->SetDirectFlag(true);
  area->SetDirectFlag(false);
  ASSERT_EQ(area->SaveMessage(), 0);
  EXPECT_EQ(Get("2.msg").substr(190),
            std::string("no line end\r\x01" "FMPT 3\r\x01" "FLAGS DIR\r\x01" "FLAGS DIR\r") + '\0');
  // A static member, so its value is shared by all area objects and outlives this one. It is still
  // true after the last call with false.
  EXPECT_TRUE(FidoMessageBase::directFlag);
}

TEST_F(FidoWriteTest, TheNextNumberFollowsTheHighestRecognisedFile) {
  struct Case {
    std::vector<std::string> files;
    int32_t highest, count;
    std::string next;
  };
  // Gaps are not filled: 1, 2 and 17 lead to 18. Names outside 1 to 31999 count neither towards
  // the highest number nor the total, so 32000.msg beside 5.msg still leads to 6. An empty area
  // reports 0 but starts at 2.
  const Case cases[] = {
      {{}, 0, 0, "2.msg"},
      {{"1.msg"}, 1, 1, "2.msg"},
      {{"1.MSG", "2.MSG", "17.MSG"}, 17, 3, "18.msg"},
      {{"2.msg", "31999.msg", "32000.msg"}, 31999, 2, ""},
      {{"5.msg", "32000.msg", "65537.msg", "0.msg", "README.MSG", "lastread"}, 5, 1, "6.msg"},
      {{"9.Msg", "3.mSg"}, 9, 2, "10.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.size() > 0 ? c.files.back() : "empty");
    std::filesystem::remove_all(areaDir_);
    std::filesystem::create_directories(areaDir_);
    RawHeader h;
    for (const std::string& f : c.files) Put(f, h.Bytes() + '\0');
    // Opened only after the files are in place, because the expected highest number and count
    // describe what opening finds.
    auto area = Open();
    EXPECT_EQ(area->GetHighestNumber(), c.highest);
    EXPECT_EQ(area->CountMessages(), c.count);
    // Counts every name, including the unrecognised ones, so the checks below compare the change
    // in files and not the number of messages.
    const size_t before = Names().size();
    const uint16_t rc = SaveSimple(*area, "Me", {"Text"});
    if (c.next.empty()) {
      // Above 31,999 a message would be stored where no scan sees it.
      EXPECT_EQ(rc, kFidoAreaFull);
      EXPECT_EQ(Names().size(), before);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(HostFileExists(Path(c.next)));
      EXPECT_EQ(Names().size(), before + 1);
    }
  }
}

TEST_F(FidoWriteTest, ANumberTakenMeanwhileIsNeverOverwritten) {
  auto area = Open();
  ASSERT_EQ(SaveSimple(*area, "First", {"one"}), 0);
  // Another program stores 3 and 4 after the scan, one of them in capitals.
  Put("3.msg", "theirs 3");
  Put("4.MSG", "theirs 4");
  // The area still takes 2 as the highest number, so 3 is the next candidate. 3.msg exists, and 4
  // is taken by 4.MSG, which a case-sensitive file system would not treat as a clash with 4.msg.
  // The save therefore has to compare names without regard to case before it settles on 5.
  ASSERT_EQ(SaveSimple(*area, "Second", {"two"}), 0);
  EXPECT_EQ(area->GetMsgNumber(), 5);
  EXPECT_EQ(Get("3.msg"), "theirs 3");
  EXPECT_EQ(Get("4.MSG"), "theirs 4");
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.msg", "4.MSG", "5.msg"}));
}

TEST_F(FidoWriteTest, ASaveWithoutAMessageStoresNothing) {
  auto area = Open();
  // Nothing was begun yet. A successful save also uses up its message, so each save needs a
  // BeginNewMessage of its own.
  EXPECT_EQ(area->SaveMessage(), kFidoNothingToSave);
  ASSERT_EQ(SaveSimple(*area, "Once", {"x"}), 0);
  // A second save of the same message neither stores nor numbers anything.
  EXPECT_EQ(area->SaveMessage(), kFidoNothingToSave);
  EXPECT_EQ(area->GetHighestNumber(), 2);
  EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});
}

TEST_F(FidoWriteTest, AnUnsavedMessageLeavesNoFile) {
  {
    // The inner scope destroys the area before the last check, so the second message has to be
    // dropped by destruction and the first by the second BeginNewMessage.
    auto area = Open();
    area->BeginNewMessage();
    area->WriteLine("dropped");
    area->BeginNewMessage();  // discards the first
    area->WriteLine("dropped too");
    // The message being built has no name the directory shows (or a
    // temporary one).
    EXPECT_LE(Names().size(), 1u);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(FidoWriteTest, ATextLongerThanTheWindowIsStoredWhole) {
  auto area = Open();
  area->BeginNewMessage();
  std::string want;
  // 500 lines are enough to push the start of the message out of the window, so the subject set
  // afterwards has to be written back at its header offset, not at the current text position.
  for (int i = 0; i < 500; ++i) {
    const std::string line = "Line " + std::to_string(i) + " of a long text";
    area->WriteLine(line);
    want += line + "\r";
  }
  area->SetSubject("set after 10 KB of text");
  ASSERT_EQ(area->SaveMessage(), 0);
  const std::string bytes = Get("2.msg");
  EXPECT_EQ(bytes.substr(190), want + '\0');
  // 23 characters and the closing zero make 24 bytes, starting at 72 behind the two 36-byte names.
  EXPECT_EQ(bytes.substr(72, 24), std::string("set after 10 KB of text") + '\0');
}

TEST_F(FidoWriteTest, TheLastReadFileGrowsWithZeroEntries) {
  auto area = Open();
  struct Case {
    int32_t user, number;
    std::string want;
  };
  // The cases build on one another in the same file, so their order matters. User 3 lands at
  // offset 6 behind three zero entries, user 1 then changes offset 2 in place, and user 4 extends
  // the file to 10 bytes. 0x12345 doesn't fit in 16 bits and is stored as 0x2345, low byte first.
  const Case cases[] = {
      {3, 0x0102, std::string("\0\0\0\0\0\0\x02\x01", 8)},
      {1, 7, std::string("\0\0\x07\0\0\0\x02\x01", 8)},
      {4, 0x12345, std::string("\0\0\x07\0\0\0\x02\x01\x45\x23", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    area->SetLastRead(c.user, c.number);
    EXPECT_EQ(area->LastStatus(), 0);
    EXPECT_EQ(Get("lastread"), c.want);
    EXPECT_EQ(area->GetLastRead(c.user), c.number & 0xFFFF);
  }
  // User 0 was only filled in as padding, and reads the same as a user beyond the end or a
  // negative one: 0.
  EXPECT_EQ(area->GetLastRead(0), 0);
  EXPECT_EQ(area->GetLastRead(5), 0);  // beyond the end
  EXPECT_EQ(area->GetLastRead(-1), 0);
}

TEST_F(FidoWriteTest, AnExistingLastReadFileIsUsedInAnyCase) {
  Put("LASTREAD", std::string("\x05\0", 2));
  auto area = Open();
  EXPECT_EQ(area->GetLastRead(0), 5);
  // The update must go to the file that is already there. Creating a lower-case "lastread" beside
  // it would leave two files with different positions.
  area->SetLastRead(0, 6);
  EXPECT_EQ(Get("LASTREAD"), std::string("\x06\0", 2));
  EXPECT_EQ(Names(), std::vector<std::string>{"LASTREAD"});
}

TEST_F(FidoWriteTest, AnAreaPathTooLongIsNeverCut) {
  const std::string longDir = areaDir_ + "/" + std::string(120, 'd');
  // Makes the directory that a path cut at the limit would name. If the area shortened its path
  // silently, OpenArea would succeed here and work in the wrong directory.
  std::filesystem::create_directories(longDir.substr(0, kFidoAreaDirLimit));
  FidoMessageBase area;
  area.SetAreaPath(longDir);
  EXPECT_NE(area.OpenArea(), 0);
  EXPECT_NE(area.CreateArea(0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(longDir));
}

TEST_F(FidoWriteTest, CreateAreaMakesTheDirectory) {
  FidoMessageBase area;
  area.SetAreaPath(dir_.Join("new/netmail"));
  EXPECT_FALSE(area.AreaExists());
  // Opening reports the missing directory and does not create it. The same object can be opened
  // later, once CreateArea has made the directory along with its missing parent "new".
  EXPECT_EQ(area.OpenArea(), kFidoNoAreaDir);
  EXPECT_EQ(area.CreateArea(100, 10), 0);
  EXPECT_TRUE(area.AreaExists());
  EXPECT_EQ(area.OpenArea(), 0);
}

}  // namespace
}  // namespace vantrel::testing
