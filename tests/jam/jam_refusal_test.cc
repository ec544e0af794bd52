// Saves and changes that are refused whole, with nothing written: a header
// file that is no JAM header, an area that may only be read, numbers and
// files at their limits, subfields that do not fit a header; and the mail
// kind that the echo flag chooses.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

// Only a header file that starts with a whole header info carrying the
// signature is taken for a JAM area; nothing is ever written into another.
TEST(JamOpen, RefusesAHeaderFileThatIsNoJamHeader) {
  const std::string info = Bytes().Text(std::string("JAM\0", 4)).Zeros(16).U32(1).Zeros(1000).str();
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"a short text file", "This is not a message area, just 51 bytes of text.\n"},
      {"one byte short", info.substr(0, 1023)},
      {"no signature", "JAX" + info.substr(3)},
      {"signature without NUL", "JAMX" + info.substr(4)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    JamTestArea area;
    { auto jam = area.Create(); }
    area.Write(".jhr", bytes);
    auto jam = area.Make();
    EXPECT_EQ(jam->OpenArea(), kJamNotAnArea);
    EXPECT_EQ(area.Read(".jhr"), bytes);
  }
  JamTestArea area;
  { auto jam = area.Create(); }
  area.Write(".jhr", info);
  auto jam = area.Make();
  EXPECT_EQ(jam->OpenArea(), 0);
}

// A platform on which the area's files may be read but not written (a
// read-only file system, or files this user may only read).
class ReadOnlyPlatform : public FakePlatform {
 public:
  uint16_t refusal = kDosAccessDenied;
  uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) override {
    if ((openMode & 0x07) != 0) {
      *handle = kNoHandle;
      return refusal;
    }
    return FakePlatform::OpenFile(path, openMode, handle);
  }
};

// An area that may only be read is opened for reading: it can be listed and
// read, and every change fails at once with the answer the writable open
// got, writing nothing and waiting for no lock.
TEST(JamOpen, AReadOnlyAreaIsReadAndRefusesChanges) {
  for (uint16_t refusal : {kDosAccessDenied, kDosWriteProtected}) {
    SCOPED_TRACE(refusal);
    JamTestArea area;
    {
      auto jam = area.Create();
      ASSERT_EQ(SaveSimple(*jam, {.body = "readable\r"}), 0);
      jam->SetLastRead(7, 1);
    }
    const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx"),
                                  area.Read(".jlr")};
    ReadOnlyPlatform platform;
    platform.refusal = refusal;
    ScopedPlatform scoped(platform);
    auto jam = area.Make();
    ASSERT_EQ(jam->OpenArea(), 0);
    EXPECT_EQ(jam->CountMessages(), 1);
    jam->SeekFrom(1);
    ASSERT_TRUE(jam->PositionValid());
    jam->ReadHeader();
    EXPECT_EQ(jam->GetToName(), "All");
    EXPECT_EQ(AllLines(*jam, 79), std::vector<std::string>{"readable"});
    EXPECT_EQ(jam->GetLastRead(7), 1);

    jam->SetReceivedFlag(true);
    jam->RewriteHeader();
    EXPECT_EQ(jam->LastStatus(), refusal);
    jam->DeleteMessage();
    EXPECT_EQ(jam->LastStatus(), refusal);
    jam->SetLastRead(7, 2);
    EXPECT_EQ(jam->LastStatus(), refusal);
    EXPECT_EQ(SaveSimple(*jam, {}), refusal);
    EXPECT_TRUE(platform.sleeps.empty());
    EXPECT_EQ(jam->CloseArea(), 0);
    EXPECT_EQ(area.Read(".jhr"), before[0]);
    EXPECT_EQ(area.Read(".jdt"), before[1]);
    EXPECT_EQ(area.Read(".jdx"), before[2]);
    EXPECT_EQ(area.Read(".jlr"), before[3]);
  }
}

TEST(JamSave, MessageNumbersNeverPass2147483647) {
  JamTestArea area;
  auto jam = area.Create();
  area.Patch(".jhr", 20, Bytes().U32(0x7FFFFFFE).str());  // baseNumber
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  EXPECT_EQ(jam->GetMsgNumber(), 2147483647);
  const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
  EXPECT_EQ(SaveSimple(*jam, {}), kJamNumbersExhausted);
  EXPECT_EQ(area.Read(".jhr"), before[0]);
  EXPECT_EQ(area.Read(".jdt"), before[1]);
  EXPECT_EQ(area.Read(".jdx"), before[2]);
}

// Offsets and lengths are 32-bit, and readers take a header offset as a
// signed number: a save that would carry a file past them is refused before
// anything is written (the files are sparse, so they take no room).
TEST(JamSave, FilesAtTheirOffsetLimitRefuseTheSave) {
  struct Case {
    const char* ext;
    uintmax_t size;
  };
  const Case cases[] = {
      {".jdt", 0x100000000u},  {".jdt", 0xFFFFFFFEu}, {".jdt", 0x120000000u},
      {".jdx", 0x100000000u},  {".jdx", 0xFFFFFFF8u}, {".jhr", 0x80000000u},
      {".jhr", 0x100000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " of " + std::to_string(c.size));
    JamTestArea area;
    auto jam = area.Create();
    std::filesystem::resize_file(area.File(c.ext), c.size);
    const std::string files[] = {".jhr", ".jdt", ".jdx"};
    std::map<std::string, uintmax_t> sizes;
    for (const auto& ext : files) sizes[ext] = std::filesystem::file_size(area.File(ext));
    EXPECT_EQ(SaveSimple(*jam, {}), kJamFileLimit);
    for (const auto& ext : files) EXPECT_EQ(std::filesystem::file_size(area.File(ext)), sizes[ext]) << ext;
    EXPECT_EQ(area.Info().activeCount, 0u);
  }
}

// The daily report marks an echomail report with SetEchoFlag only; the
// kind chosen with SetMailKind for the message comes first.
TEST(JamSave, TheEchoFlagSetsTheEchomailTypeWhenNoKindWasChosen) {
  struct Case {
    const char* name;
    int kind;  // -1 = SetMailKind not called for the message
    bool echo;
    uint32_t want;
  };
  const Case cases[] = {
      {"echo flag alone", -1, true, 0x01000000},   {"neither", -1, false, 0x00800000},
      {"echo flag off", -1, false, 0x00800000},    {"local chosen", 0, true, 0x00800000},
      {"netmail chosen", 2, true, 0x02000000},     {"echo chosen", 1, false, 0x01000000},
  };
  JamTestArea area;
  auto jam = area.Create();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    jam->BeginNewMessage();
    jam->SetToName("All");
    if (cases[i].kind >= 0) jam->SetMailKind(static_cast<uint8_t>(cases[i].kind));
    jam->SetEchoFlag(cases[i].echo);
    ASSERT_EQ(jam->SaveMessage(), 0);
    EXPECT_EQ(area.HeaderAt(area.Index()[i].headerOffset).attributes & 0x03800000u, cases[i].want);
    jam->SetMailKind(0);  // a kind chosen for one message is not the next one's choice
  }
}

struct RoomCase {
  const char* name;
  int fillers;        // control lines of 100 bytes each (8 + 92)
  size_t lastLength;  // data bytes of one more control line, 0 = none
  std::string to;     // the addressee, added when the message is saved
  uint16_t want;
};

// Subfields stay below 4000 bytes. A message whose subfields do not all fit
// is refused whole, never stored without some of them.
TEST(JamSave, SubfieldsThatDoNotFitRefuseTheSave) {
  const RoomCase cases[] = {
      {"3999 bytes fit", 39, 91, "", 0},
      {"a control line past the room", 39, 92, "", kJamHeaderFull},
      {"the addressee past the room", 39, 91, "All", kJamHeaderFull},
      {"room left for the addressee", 39, 80, "All", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    auto jam = area.Create();
    ASSERT_EQ(SaveSimple(*jam, {.body = "first\r"}), 0);
    const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
    jam->BeginNewMessage();
    for (int i = 0; i < c.fillers; ++i) {
      jam->WriteKludge(std::string("\x01").append(92, static_cast<char>('A' + i % 26)));
    }
    if (c.lastLength > 0) jam->WriteKludge(std::string("\x01").append(c.lastLength, 'z'));
    jam->WriteLine("body");
    jam->SetToName(c.to);
    EXPECT_EQ(jam->SaveMessage(), c.want);
    if (c.want != 0) {
      EXPECT_EQ(area.Read(".jhr"), before[0]);
      EXPECT_EQ(area.Read(".jdt"), before[1]);
      EXPECT_EQ(area.Read(".jdx"), before[2]);
      EXPECT_EQ(area.Info().activeCount, 1u);
      // Trying again changes nothing: the message still does not fit.
      EXPECT_EQ(jam->SaveMessage(), c.want);
      EXPECT_EQ(area.Read(".jdx"), before[2]);
    } else {
      const uint32_t offset = area.Index()[1].headerOffset;
      EXPECT_LT(area.HeaderAt(offset).subfieldLength, 4000u);
      EXPECT_EQ(area.SubfieldsAt(offset).size(),
                static_cast<size_t>(c.fillers + (c.lastLength > 0) + !c.to.empty()));
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
