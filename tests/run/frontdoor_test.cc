// FrontDoor's files: finding them through FD and SETUP.FD, summing the
// task counters and reading the own task's record, seen in the plain-text
// display file.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/run_helpers.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::WriteFileBytes;

// Cuts at each CR LF pair and drops the pair. A last piece without one still counts as a line,
// while a closing CR LF adds no empty line, so the indexes used by the tests match the rows of the
// file.
std::vector<std::string> SplitLines(const std::string& file) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find("\r\n", start);
    if (end == std::string::npos) end = file.size();
    lines.push_back(file.substr(start, end - start));
    // After an unterminated last line this lands two past the end, which the loop test takes as
    // finished.
    start = end + 2;
  }
  return lines;
}

// Removes only the blanks that pad a field on the right; leading blanks stay, so a shifted column
// still fails a comparison.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What the plain-text file (no BBS codes) shows.
struct Shown {
  std::string received;  // the 73 characters of the received line
  std::string made;
  std::vector<std::string> figures;  // the eight totals
};

// Picks texts and figures by fixed row and column, counted from 0. Row 16 is the last one read, so
// a file of fewer than 17 rows gives an empty Shown, whose missing figures make a comparison with
// eight totals fail.
Shown ReadShown(const RunSandbox& sandbox) {
  std::vector<std::string> lines = SplitLines(sandbox.AsciiFile());
  Shown s;
  if (lines.size() < 17) return s;
  // Both text lines keep their padding, so a test can check the full width of 73 as well as the
  // words.
  s.received = lines[3].substr(3, 73);
  s.made = lines[6].substr(3, 73);
  for (size_t i = 9; i <= 16; ++i) s.figures.push_back(Trimmed(lines[i].substr(48, 27)));
  return s;
}

// Type 0 keeps BBS codes out of the file; codes would shift the columns ReadShown cuts at.
StatsConfig PlainConfig(uint8_t taskNumber = 1) {
  StatsConfig c = RunSandbox::SandboxConfig();
  c.bbsType = 0;
  c.taskNumber = taskNumber;
  return c;
}

LastCallRecord Counters(uint16_t callsIn, int32_t bytesReceived = 0, int32_t bytesSent = 0) {
  LastCallRecord r;
  r.displayCounts.callsIn = callsIn;
  r.displayCounts.bytesReceived = bytesReceived;
  r.displayCounts.bytesSent = bytesSent;
  // The report block is one higher on purpose: if the run summed the wrong block, Counters(7)
  // would show 8 instead of 7. The cast lets 65535 wrap to 0.
  r.reportCounts.callsIn = static_cast<uint16_t>(callsIn + 1);
  return r;
}

TEST(TaskCounters, NoLastCallFileGivesZerosAndNoReadingStatus) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_EQ(ReadShown(sandbox).figures, std::vector<std::string>(8, "0"));
  // rfind with position 0 matches only at the start, so this rejects a status that begins with the
  // word.
  for (const std::string& s : sandbox.StatusTexts()) EXPECT_NE(s.rfind("Reading", 0), 0u) << s;
  // No own record: the separator and blanks.
  EXPECT_EQ(ReadShown(sandbox).received, " - " + std::string(70, ' '));
}

// Tasks 2 and 4 to 7 have no file, so a gap must not end the search. The sum is 40000 + 40000 + 5
// = 80005, which less 65536 is 14469; adding task 9 would make it 15469.
TEST(TaskCounters, SumsTasksOneToEightWithGapsAndSixteenBitWrap) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", Counters(40000));
  sandbox.WriteLastCall("LASTC003.FD", Counters(40000));
  sandbox.WriteLastCall("LASTC008.FD", Counters(5));
  sandbox.WriteLastCall("LASTC009.FD", Counters(1000));  // above 8: never summed
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_EQ(ReadShown(sandbox).figures[0], "14469");
  std::vector<std::string> status = sandbox.StatusTexts();
  // Stops the test before the indexes below could run past the list.
  ASSERT_GE(status.size(), 4u);
  EXPECT_EQ(status[0], "Reading LASTCALL.FD     ");
  EXPECT_EQ(status[1], "Reading LASTC003.FD");
  EXPECT_EQ(status[2], "Reading LASTC008.FD");
  EXPECT_EQ(status[3], "Creating Display Files");
}

// Each counter has its own value, so a swapped or skipped field changes a figure. The last one
// shows that bytes are added before the division: 108 K and 1008 K make 1116 K, and the 2046 spare
// bytes hold one more whole K, giving 1117.
TEST(TaskCounters, EveryCounterIsSummedFromItsOwnBlock) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
  sandbox.WriteLastCall("LASTC002.FD", SampleLastCall(1000));
  ASSERT_EQ(sandbox.Run(), 0);
  // 101 + 1001, ..., and the K-byte lines: (107 + 1007) K, (108 + 1008) K + 2046 bytes.
  EXPECT_EQ(ReadShown(sandbox).figures,
            (std::vector<std::string>{"1102", "1104", "1106", "1108", "1110", "1112", "1114",
                                      "1117"}));
}

struct KiloCase {
  int32_t bytes;
  std::string shown;
};

TEST(TaskCounters, ByteCountersShowWholeKBytesTruncatedTowardZero) {
  // The negative cases tell division from a shift: -3000 / 1024 is -2.9 and shows as -2, where
  // rounding down would give -3. In the same way -1 shows as 0.
  const KiloCase cases[] = {{0, "0"},       {1023, "0"},          {1024, "1"},
                            {2047, "1"},    {1048575, "1023"},    {-1, "0"},
                            {-2048, "-2"},  {-3000, "-2"},        {2147483647, "2097151"}};
  for (const KiloCase& k : cases) {
    SCOPED_TRACE(k.bytes);
    // A fresh sandbox for each case keeps the files of the previous one out of the totals.
    RunSandbox sandbox;
    sandbox.WriteConfig(PlainConfig());
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", Counters(0, k.bytes, k.bytes));
    ASSERT_EQ(sandbox.Run(), 0);
    Shown s = ReadShown(sandbox);
    EXPECT_EQ(s.figures[6], k.shown);
    EXPECT_EQ(s.figures[7], k.shown);
  }
}

TEST(TaskCounters, ByteSumsWrapAroundThirtyTwoBits) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", Counters(0, 2147483647, 0));
  // With 1025 the wrapped sum is an exact multiple of 1024, so rounding has no part in the
  // expected figure.
  sandbox.WriteLastCall("LASTC002.FD", Counters(0, 1025, 0));
  ASSERT_EQ(sandbox.Run(), 0);
  // 2^31 - 1 + 1025 wraps to -2^31 + 1024: -2097151 K.
  EXPECT_EQ(ReadShown(sandbox).figures[6], "-2097151");
}

TEST(TaskCounters, SixteenBitFiguresAreShownUnsigned) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", Counters(65535));
  ASSERT_EQ(sandbox.Run(), 0);
  // Reads the raw columns instead of ReadShown's trimmed figure, to check the padding too: 5
  // digits and 22 blanks fill the 27. Taken as signed, the count would show as -1.
  EXPECT_EQ(SplitLines(sandbox.AsciiFile())[9].substr(48, 27), "65535" + std::string(22, ' '));
}

struct OwnTaskCase {
  uint8_t taskNumber;
  std::string file;        // the own file that exists (empty: none matches)
  bool shown;              // its texts appear
  std::string statusText;  // the own "Reading" status, empty when none
};

// The own record and the totals are chosen separately. Task 12 shows its texts but adds nothing to
// the totals; task 0 shows no texts, yet LASTCALL.FD is still summed. For 255 the file bears its
// last two digits, 55, and still must not be taken.
TEST(OwnTask, TheConfiguredTaskFeedsTheTextsButOnlyTasksOneToEightTheTotals) {
  const OwnTaskCase cases[] = {
      {1, "LASTCALL.FD", true, "Reading LASTCALL.FD      "},
      {2, "LASTC002.FD", true, "Reading LASTC002.FD      "},
      {12, "LASTC012.FD", true, "Reading LASTC012.FD      "},
      {99, "LASTC099.FD", true, "Reading LASTC099.FD      "},
      {0, "LASTCALL.FD", false, ""},
      {100, "LASTC100.FD", false, ""},
      {255, "LASTC055.FD", false, ""},
  };
  for (const OwnTaskCase& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.taskNumber));
    RunSandbox sandbox;
    sandbox.WriteConfig(PlainConfig(k.taskNumber));
    sandbox.WriteSetup();
    LastCallRecord own = SampleLastCall(500);
    sandbox.WriteLastCall(k.file, own);
    ASSERT_EQ(sandbox.Run(), 0);
    Shown s = ReadShown(sandbox);
    if (k.shown) {
      EXPECT_EQ(Trimmed(s.received), own.lastInName + " - " + own.lastInDetail);
      EXPECT_EQ(Trimmed(s.made), own.lastOutName + " - " + own.lastOutDetail.substr(0, 35));
    } else {
      EXPECT_EQ(s.received, " - " + std::string(70, ' '));
      EXPECT_EQ(s.made, " - " + std::string(70, ' '));
    }
    // Of the files in the table only these two belong to tasks 1 to 8. The sample made with 500
    // has 501 as its first counter.
    bool summed = k.file == "LASTCALL.FD" || k.file == "LASTC002.FD";
    EXPECT_EQ(s.figures[0], summed ? "501" : "0");
    std::vector<std::string> status = sandbox.StatusTexts();
    // The own record's status ends in six blanks, while the summing pass writes five or none, so
    // the match can't come from that pass.
    bool sawOwn = std::find(status.begin(), status.end(), k.statusText) != status.end();
    EXPECT_EQ(sawOwn, !k.statusText.empty());
  }
}

TEST(OwnTask, TextsAreCutToTheirFieldsAndLines) {
  RunSandbox sandbox;
  sandbox.WriteConfig(PlainConfig());
  sandbox.WriteSetup();
  LastCallRecord own;
  own.lastInName = std::string(30, 'N');
  own.lastInDetail = std::string(52, 'd');
  own.lastOutName = "Out";
  // The change from x to y falls at the cut, so one character too many would show a y.
  own.lastOutDetail = std::string(35, 'x') + std::string(17, 'y');
  sandbox.WriteLastCall("LASTCALL.FD", own);
  // A length byte above the field's capacity is taken as the capacity.
  std::string bytes = vantrel::testing::ReadFileBytes(sandbox.Host("fd/sys/LASTCALL.FD"));
  // Byte 0 is the length of lastInName. The name already fills its 30 characters, so a length of
  // 255 must leave the shown text as it was.
  bytes[0] = '\xFF';
  WriteFileBytes(sandbox.Host("fd/sys/LASTCALL.FD"), bytes);
  ASSERT_EQ(sandbox.Run(), 0);
  Shown s = ReadShown(sandbox);
  // The whole text is 30 + 3 + 52 = 85 characters; the line keeps 73, so the last 12 are lost.
  EXPECT_EQ(s.received, (std::string(30, 'N') + " - " + std::string(52, 'd')).substr(0, 73));
  EXPECT_EQ(Trimmed(s.made), "Out - " + std::string(35, 'x'));
}

struct LocateCase {
  const char* name;
  std::string fd;           // FD (with "@" for the sandbox's host path)
  std::string setupField;   // SETUP.FD's system directory field
  bool lowerCaseNames;      // FrontDoor's files in lower case on disk
  bool found;               // LASTCALL.FD is read
};

// The count of 7 is the marker: the run ends with 0 whether or not LASTCALL.FD is found, and only
// the first total tells which.
TEST(LocateFrontDoor, HostPathRulesHoldForFdAndTheSystemDirectory) {
  // The field with zero bytes is built with its length, 6 + 2 + 4 = 12, because a plain literal
  // would end at the first zero.
  const LocateCase cases[] = {
      {"drive path without trailing backslash", "C:\\FD", "C:\\FD\\SYS\\", false, true},
      {"drive path with one backslash", "C:\\FD\\", "C:\\FD\\SYS\\", false, true},
      {"drive path with two backslashes", "C:\\FD\\\\", "C:\\FD\\SYS\\", false, true},
      {"lower-case file names on disk", "C:\\FD", "C:\\FD\\SYS\\", true, true},
      {"lower-case directory in FD", "c:\\fd", "c:\\fd\\sys\\", false, true},
      {"host path in FD", "@/fd", "C:\\FD\\SYS\\", false, true},
      {"zero bytes inside the field", "C:\\FD", std::string("C:\\FD\\\0\0SYS\\", 12), false, true},
      {"blanks around the directory", "C:\\FD", "  C:\\FD\\SYS\\  ", false, true},
      {"directory without trailing backslash", "C:\\FD", "C:\\FD\\SYS", false, false},
  };
  for (const LocateCase& k : cases) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    std::string fd = k.fd;
    // The host path is known only once the sandbox exists, so "@" is replaced here.
    if (!fd.empty() && fd[0] == '@') fd = sandbox.dir.path() + fd.substr(1);
    sandbox.platform.env["FD"] = fd;
    sandbox.WriteConfig(PlainConfig());
    sandbox.WriteSetup(k.setupField);
    sandbox.WriteLastCall("LASTCALL.FD", Counters(7));
    if (k.lowerCaseNames) {
      std::filesystem::rename(sandbox.Host("fd/SETUP.FD"), sandbox.Host("fd/setup.fd"));
      std::filesystem::rename(sandbox.Host("fd/sys/LASTCALL.FD"),
                              sandbox.Host("fd/sys/lastcall.fd"));
    }
    ASSERT_EQ(sandbox.Run(), 0);
    // Separates the two look-ups. In the last case SETUP.FD is found, and only the directory
    // without its closing backslash leads to no task file.
    ASSERT_NE(sandbox.StatusTexts().at(0), "SETUP.FD Was Not Found");
    EXPECT_EQ(ReadShown(sandbox).figures.at(0), k.found ? "7" : "0");
  }
}

// One digit gets a leading zero, longer text keeps its last two characters, and empty text stays
// empty. Trimming takes blanks only: a tab stops it, so blanks behind the tab stay.
TEST(RunHelpers, TwoDigitTextAndBlankTrimming) {
  const std::pair<std::string, std::string> twoDigit[] = {
      {"", ""}, {"7", "07"}, {"12", "12"}, {"123", "23"}, {"1234", "34"}};
  for (const auto& [in, want] : twoDigit) EXPECT_EQ(TwoDigitText(in), want) << in;
  EXPECT_EQ(TrimLeadingBlanks("   C:\\FD\\"), "C:\\FD\\");
  EXPECT_EQ(TrimLeadingBlanks("\t C"), "\t C");
  EXPECT_EQ(TrimTrailingBlanks("    "), "");
  EXPECT_EQ(TrimTrailingBlanks("C:\\ \t "), "C:\\ \t");
}

}  // namespace
}  // namespace vantrel::run::testing
