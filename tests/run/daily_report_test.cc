// The daily decision and the report message, end to end through the run
// with a fixed clock, into a real JAM area read back from its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "areas/area_open.h"
#include "run/daily_report.h"
#include "recording_area.h"
#include "run_sandbox.h"
#include "support/coding.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

// One message of a JAM area, read straight from the area's files.
struct StoredMessage {
  // Kept in file order with repeats and undecoded data, so that a test can compare the exact
  // sequence of ids.
  std::vector<std::pair<uint16_t, std::string>> subfields;
  std::string text;
  uint32_t attributes = 0;
  uint32_t dateWritten = 0;
  uint32_t messageNumber = 0;
};

// Subfield ids of the JAM format.
constexpr uint16_t kOAddress = 0, kDAddress = 1, kSenderName = 2, kReceiverName = 3, kMsgId = 4,
                   kSubject = 6, kPid = 7, kFtsKludge = 2000;

// Walks the header file by its own lengths: each message is a fixed part of 76 bytes followed by
// its subfields, and the next one starts right behind them. With 100 bytes of subfields, the
// message at 1024 is followed by one at 1200. An area that holds only its 1024 bytes of header
// info gives an empty list.
std::vector<StoredMessage> ReadJamArea(const std::string& base) {
  const std::string jhr = ReadFileBytes(base + ".jhr");
  const std::string jdt = ReadFileBytes(base + ".jdt");
  std::vector<StoredMessage> messages;
  size_t at = 1024;  // past the header info
  while (at + 76 <= jhr.size()) {
    const auto* h = reinterpret_cast<const uint8_t*>(jhr.data() + at);
    // The length 4 is passed because the literal's text would otherwise end at its zero byte.
    // EXPECT is used since ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(jhr.substr(at, 4), std::string("JAM\0", 4));
    StoredMessage m;
    const uint32_t subfieldLength = GetU32(h + 8);
    m.dateWritten = GetU32(h + 36);
    m.messageNumber = GetU32(h + 48);
    m.attributes = GetU32(h + 52);
    const uint32_t textOffset = GetU32(h + 60);
    const uint32_t textLength = GetU32(h + 64);
    size_t sub = at + 76;
    const size_t end = sub + subfieldLength;
    // A subfield has 8 bytes of its own, the id at 0 and the data length at 4, ahead of its data.
    // The second condition skips the subfields of a message whose stated length runs beyond the
    // file.
    while (sub + 8 <= end && end <= jhr.size()) {
      const auto* s = reinterpret_cast<const uint8_t*>(jhr.data() + sub);
      const uint32_t length = GetU32(s + 4);
      m.subfields.emplace_back(GetU16(s), jhr.substr(sub + 8, length));
      sub += 8 + length;
    }
    // The text lies in the .jdt file at the offset the header names; an offset beyond that file's
    // end makes substr throw and so fails the test.
    m.text = jdt.substr(textOffset, textLength);
    messages.push_back(m);
    // The next header is found from the stated subfield length, not from where the inner loop
    // stopped.
    at = end;
  }
  return messages;
}

// Gives the ids in file order, so comparing the result tests presence, order and repeats at once.
std::vector<uint16_t> Ids(const StoredMessage& m) {
  std::vector<uint16_t> ids;
  for (const auto& [id, data] : m.subfields) ids.push_back(id);
  return ids;
}

// Returns the first subfield with that id. The marker for an absent one differs from an empty
// string, so a subfield with no data is told from one that is not there.
std::string Field(const StoredMessage& m, uint16_t id) {
  for (const auto& [i, data] : m.subfields)
    if (i == id) return data;
  return "<none>";
}

// Counts the given clock time as if it were UTC, so the result does not depend on the time zone of
// the machine. The struct counts years from 1900 and months from 0: December 2026 goes in as 126
// and 11.
uint32_t UnixTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<uint32_t>(timegm(&tm));
}

// Pads on the right to 27 characters, "111" getting 24 blanks. The text must not be longer than
// 27, or the unsigned subtraction wraps round.
std::string Pad27(const std::string& s) { return s + std::string(27 - s.size(), ' '); }

// The report's text for the sample counters and the given date line and
// closing form.
std::string ReportText(const std::string& date, int areaKind, const std::string& origin) {
  std::string t = Cp437Text("    ──══[ Daily Report Created By Vantrel 3.00 ]══──") + "\r";
  t += " \r \r";
  t += " Report For Date              - " + date + "\r";
  t += " Total calls in today         - " + Pad27("111") + "\r";
  t += " Total calls out today        - " + Pad27("112") + "\r";
  t += " Total BBS calls today        - " + Pad27("113") + "\r";
  t += " Total files received today   - " + Pad27("114") + "\r";
  t += " Total files sent today       - " + Pad27("115") + "\r";
  t += " Total files requested        - " + Pad27("116") + "\r";
  t += " Total K-bytes received today - " + Pad27("117") + "  \r";
  // The fixture sets bytesSent to 5000; 5000 / 1024 is 4.88, and the report drops the fraction.
  // Dividing by 1000 would show 5.
  t += " Total K-bytes sent today     - " + Pad27("4") + " \r";
  // Only echomail carries an origin line, and it also has its own sequence of line ends ahead of
  // the tagline. The text is compared byte for byte, so both variants are spelled out.
  if (areaKind == 3) {
    t += " \r\r\n\r";
    t += std::string(kEchoTagline) + "\r";
    t += "--- Via Vantrel v3.00\r";
    t += " * Origin: Velmoset BBS (" + origin + ")\r";
  } else {
    t += " \r \r";
    t += std::string(kPlainTagline) + "\r";
    t += "--- Via Vantrel v3.00\r";
  }
  return t;
}

// Sets up a sandbox with an empty JAM area and a last-call record, then lets a test choose the
// stored date and the configuration before Run. The results are read back from the date file, the
// status lines, the recorded pauses and the area's own files.
class DailyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    config = RunSandbox::SandboxConfig();
    config.createDisplayFiles = 0;
    config.dailyReport = 1;
    config.messageBaseType = 2;
    config.areaKind = 3;
    config.areaPath = "C:\\MAIL\\DAILY";
    config.nodeAddress = {2, 250, 12, 0};
    sandbox.WriteSetup();
    LastCallRecord own = SampleLastCall(100);
    // Chosen so that whole K-bytes and thousands differ; ReportText expects 4.
    own.reportCounts.bytesSent = 5000;
    sandbox.WriteLastCall("LASTCALL.FD", own);
    std::filesystem::create_directories(sandbox.Host("mail"));
    // The letter in front of the path names the format, J for JAM. The directory has to exist
    // before the area is made in it, and the run does not make a missing area itself.
    CreateArea("JC:\\MAIL\\DAILY");
  }
  void CreateArea(const std::string& spec) {
    // The area code works on the current platform, so the sandbox's one is put in place for the
    // length of this call and the DOS path lands in the sandbox.
    ScopedPlatform current(sandbox.platform);
    MessageArea area;
    ASSERT_TRUE(MakeMessageArea(area, spec));
    ASSERT_EQ(area->CreateArea(0, 0), 0);
    DisposeMessageArea(area);
  }
  int Run() {
    // The configuration is written at each run, so a test changes the member and calls Run again
    // without further steps.
    sandbox.WriteConfig(config);
    return sandbox.Run();
  }
  void StoreDate(const std::string& bytes) { WriteFileBytes(sandbox.Host("work/vantrel.dat"), bytes); }
  std::string StoredDate() const { return ReadFileBytes(sandbox.Host("work/vantrel.dat")); }
  std::vector<StoredMessage> Messages() const { return ReadJamArea(sandbox.Host("mail/DAILY")); }

  RunSandbox sandbox;  // clock: Monday December 21, 2026, 14:30:00
  StatsConfig config;
};

TEST_F(DailyReport, FirstRunCreatesTheDateFileAndPostsNothing) {
  ASSERT_EQ(Run(), 0);
  // Without a stored day there is nothing to report on, so the run only records today; the next
  // day's run is then the first that can post.
  EXPECT_EQ(StoredDate(), "Monday December 21, 2026\r\n");
  EXPECT_EQ(sandbox.StatusTexts().back(), "Daily report is not needed.  ");
  // Compared with a run on the same day there is one more pause, the 1000 after the notice that no
  // report is needed.
  EXPECT_EQ(sandbox.platform.sleeps, (std::vector<uint32_t>{700, 700, 1000, 2000}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DailyReport, SameDayDoesNothingAndReadsOnlyTheFirstLine) {
  // The second line names another day. If it were looked at, a report would follow, and the
  // unchanged file shows that it is not rewritten either.
  const std::string stored = "Monday December 21, 2026\r\nSunday December 20, 2026\r\n";
  StoreDate(stored);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(StoredDate(), stored);
  // A run on the stored day is silent about the report: no status line may mention it or a message
  // base.
  for (const std::string& s : sandbox.StatusTexts()) {
    EXPECT_EQ(s.find("Daily"), std::string::npos) << s;
    EXPECT_EQ(s.find("Message"), std::string::npos) << s;
  }
  EXPECT_EQ(sandbox.platform.sleeps, (std::vector<uint32_t>{700, 700, 2000}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DailyReport, NextDayPostsOneEchomailReportDatedWithTheStoredDay) {
  StoreDate("Sunday December 20, 2026\r\n");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(StoredDate(), "Monday December 21, 2026\r\n");
  EXPECT_EQ(sandbox.StatusTexts(),
            (std::vector<std::string>{"Reading LASTCALL.FD     ", "Reading LASTCALL.FD      ",
                                      "Creating Daily Reports       ",
                                      "Using A JAM Message Base     ", "Message Saved           "}));
  // The first five pauses come to 4100 ms, which takes the clock from 14:30:00 to 14:30:04 by the
  // time the message is composed. The 1000 after them follows the saved message and the 2000 ends
  // the run.
  EXPECT_EQ(sandbox.platform.sleeps,
            (std::vector<uint32_t>{700, 700, 1000, 1000, 700, 1000, 2000}));

  std::vector<StoredMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const StoredMessage& m = messages[0];
  // The serial is the packed date and time when the MSGID line was written:
  // 14:30:04 after the pauses, 21 December 2026.
  EXPECT_EQ(Ids(m), (std::vector<uint16_t>{kMsgId, kPid, kReceiverName, kSenderName, kSubject,
                                           kOAddress}));
  // The upper half packs the date: (2026 - 1980) * 512 + 12 * 32 + 21 = 23957, or 5d95. The lower
  // half packs the time with seconds halved: 14 * 2048 + 30 * 32 + 4 / 2 = 29634, or 73c2. An
  // added or dropped pause can therefore change this text.
  EXPECT_EQ(Field(m, kMsgId), "2:250/12.0 5d9573c2");
  EXPECT_EQ(Field(m, kPid), "Vantrel 3.00");
  EXPECT_EQ(Field(m, kReceiverName), "Sysop");
  EXPECT_EQ(Field(m, kSenderName), "Vantrel");
  EXPECT_EQ(Field(m, kSubject), "Today's Stats");
  // The point is left out here when it is 0, while the MSGID line above always writes it.
  EXPECT_EQ(Field(m, kOAddress), "2:250/12");
  EXPECT_EQ(m.text, ReportText("Sunday December 20, 2026", 3, "2:250/12"));
  // JAM keeps the minute of the time text.
  EXPECT_EQ(m.dateWritten, UnixTime(2026, 12, 21, 14, 30, 0));
  EXPECT_EQ(m.attributes & 0x00000005u, 0x00000001u);  // local, not private
  EXPECT_EQ(m.messageNumber, 1u);
}

struct KindCase {
  uint8_t areaKind;
  NetAddress node;
  std::vector<uint16_t> ids;
  std::string msgId;
  std::string origin;  // own address text in the origin line and OADDRESS
};

TEST_F(DailyReport, EchoNetmailAndNeitherGetTheirControlAndClosingLines) {
  // Netmail differs in one stored subfield, the FLAGS line between MSGID and PID. The last case
  // has a point other than 0, which then appears in the origin line and OADDRESS too.
  const KindCase cases[] = {
      {3, {2, 250, 12, 0}, {kMsgId, kPid, kReceiverName, kSenderName, kSubject, kOAddress},
       "2:250/12.0", "2:250/12"},
      {2, {2, 250, 12, 0},
       {kMsgId, kFtsKludge, kPid, kReceiverName, kSenderName, kSubject, kOAddress},
       "2:250/12.0", "2:250/12"},
      {1, {2, 250, 12, 0}, {kMsgId, kPid, kReceiverName, kSenderName, kSubject, kOAddress},
       "2:250/12.0", "2:250/12"},
      {3, {2, 250, 12, 7}, {kMsgId, kPid, kReceiverName, kSenderName, kSubject, kOAddress},
       "2:250/12.7", "2:250/12.7"},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE("areaKind " + std::to_string(k.areaKind) + " point " +
                 std::to_string(k.node.point));
    // Each round needs a new start: an empty area so that exactly one message is found,
    // yesterday's date because the previous run stored today's, and the clock set back because the
    // pauses moved it.
    std::filesystem::remove_all(sandbox.Host("mail"));
    std::filesystem::create_directories(sandbox.Host("mail"));
    CreateArea("JC:\\MAIL\\DAILY");
    config.areaKind = k.areaKind;
    config.nodeAddress = k.node;
    StoreDate("Sunday December 20, 2026\r\n");
    sandbox.platform.SetClock(2026, 12, 21, 14, 30, 0);
    ASSERT_EQ(Run(), 0);
    std::vector<StoredMessage> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    const StoredMessage& m = messages[0];
    EXPECT_EQ(Ids(m), k.ids);
    // Compares the address and the blank behind it, 11 characters for "2:250/12.0 ", and leaves
    // out the serial. The blank makes sure that the address ends there.
    EXPECT_EQ(Field(m, kMsgId).substr(0, k.msgId.size() + 1), k.msgId + " ");
    EXPECT_EQ(Field(m, kOAddress), k.origin);
    if (k.areaKind == 2) {
      EXPECT_EQ(Field(m, kFtsKludge), "FLAGS DIR");
    }
    // No kind of area gets a destination address subfield, not even netmail.
    EXPECT_EQ(Field(m, kDAddress), "<none>");
    EXPECT_EQ(m.text, ReportText("Sunday December 20, 2026", k.areaKind, k.origin));
  }
}

TEST_F(DailyReport, AReportRunningOverMidnightStoresTheNewDay) {
  // Three seconds before midnight: the pauses ahead of the message come to 4.1 seconds, so the day
  // changes while the report is being made.
  sandbox.platform.SetClock(2026, 12, 21, 23, 59, 57);
  StoreDate("Sunday December 20, 2026\r\n");
  ASSERT_EQ(Run(), 0);
  std::vector<StoredMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(" Report For Date              - Sunday December 20, 2026\r"),
            std::string::npos);
  // The date to store is taken after the report's pauses, not when the run began, so it is already
  // the 22nd. The report itself keeps the day that was stored before.
  EXPECT_EQ(StoredDate(), "Tuesday December 22, 2026\r\n");
}

struct DateCase {
  const char* name;
  std::string stored;
  std::string dateLine;  // the date the report carries
};

TEST_F(DailyReport, AnyOtherTextCountsAsANewDay) {
  // The stored line is compared as text and not read as a date. A later day, other letter case or
  // a cut line therefore all count as a different day, and the line goes into the report as it
  // stands.
  const DateCase cases[] = {
      {"empty file", "", ""},
      {"a later day", "Tuesday December 22, 2026\r\n", "Tuesday December 22, 2026"},
      {"other letter case", "monday december 21, 2026\r\n", "monday december 21, 2026"},
      {"damaged line", "Mon\x01\xFF day\r\n", "Mon\x01\xFF day"},
      {"no line end", "Monday December 21, 202", "Monday December 21, 202"},
      // The date line is one text of at most 255 characters: 32 of the
      // label, 223 of a long stored line.
      {"a line of 255 characters", std::string(255, 'x') + "\r\n", std::string(223, 'x')},
  };
  for (const DateCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove_all(sandbox.Host("mail"));
    std::filesystem::create_directories(sandbox.Host("mail"));
    CreateArea("JC:\\MAIL\\DAILY");
    StoreDate(k.stored);
    sandbox.platform.SetClock(2026, 12, 21, 14, 30, 0);
    ASSERT_EQ(Run(), 0);
    std::vector<StoredMessage> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The label in front and the line end behind are part of the search, so a date line with
    // anything extra or missing is not found.
    EXPECT_NE(messages[0].text.find(" Report For Date              - " + k.dateLine + "\r"),
              std::string::npos);
    EXPECT_EQ(StoredDate(), "Monday December 21, 2026\r\n");
  }
}

struct OpenFailCase {
  uint8_t messageBaseType;
  std::string areaPath;
  std::vector<std::string> statusTail;
};

TEST_F(DailyReport, AnAreaThatDoesNotOpenIsShownAndTheDayStillStored) {
  // A known format is announced before the attempt, and the spec shown is its letter plus the
  // path, so an empty path leaves just "J". Types 0 and 4 stand for no format: nothing is
  // announced and the spec is empty.
  const OpenFailCase cases[] = {
      {2, "C:\\MAIL\\NONE",
       {"Using A JAM Message Base     ", "Unable to open JC:\\MAIL\\NONE"}},
      {2, "", {"Using A JAM Message Base     ", "Unable to open J"}},
      {0, "C:\\MAIL\\DAILY", {"Creating Daily Reports       ", "Unable to open "}},
      {4, "C:\\MAIL\\DAILY", {"Creating Daily Reports       ", "Unable to open "}},
  };
  for (const OpenFailCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.messageBaseType) + " " + k.areaPath);
    // A sandbox of its own for each case, so that the status lines and pauses counted from the end
    // belong to this run alone.
    RunSandbox fresh;
    fresh.WriteSetup();
    StatsConfig c = config;
    c.messageBaseType = k.messageBaseType;
    c.areaPath = k.areaPath;
    fresh.WriteConfig(c);
    WriteFileBytes(fresh.Host("work/vantrel.dat"), "Sunday December 20, 2026\r\n");
    ASSERT_EQ(fresh.Run(), kExitReportNotPosted);
    std::vector<std::string> status = fresh.StatusTexts();
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(status.end() - 2, status.end()), k.statusTail);
    // The day moves on although nothing was posted. A second run on the same day finds its own
    // date and does not try the report again.
    EXPECT_EQ(ReadFileBytes(fresh.Host("work/vantrel.dat")), "Monday December 21, 2026\r\n");
    // The unopened area's pause follows its status line.
    std::vector<uint32_t>& sleeps = fresh.platform.sleeps;
    ASSERT_GE(sleeps.size(), 2u);
    // The last pause is the one that ends the run, so the area's pause is the one before it.
    EXPECT_EQ(sleeps[sleeps.size() - 2], 1000u);
    EXPECT_FALSE(HostFileExists(fresh.Host("mail/NONE.jhr")));
  }
}

struct LongPathCase {
  uint8_t messageBaseType;
  std::string areaPath;
  std::string status;  // the status line that follows "Using A ..."
  std::string reason;  // row 21, from column 5
};

TEST_F(DailyReport, AnAreaPathLongerThanItsFormatHoldsIsRefusedWithTheReasonNeverCut) {
  // A JAM area whose path is as long as JAM holds: a longer path cut to
  // 124 characters would name it.
  const std::string base = "C:\\MAIL\\" + std::string(116, 'd');
  CreateArea("J" + base);
  const std::string squish = "C:\\MAIL\\" + std::string(73, 's');
  const std::string fido = "C:\\MAIL\\" + std::string(103, 'f');
  const LongPathCase cases[] = {
      {2, base + "X", "Unable to open J" + base + "X",
       "Area path too long: 125 characters; a JAM area holds at most 124"},
      {2, base + std::string(26, 'y'), "Unable to open J" + base + std::string(26, 'y'),
       "Area path too long: 150 characters; a JAM area holds at most 124"},
      {3, squish, "Unable to open S" + squish,
       "Area path too long: 81 characters; a Squish area holds at most 80"},
      {1, fido, "Unable to open F" + fido,
       "Area path too long: 111 characters; a *.MSG area holds at most 110"},
  };
  for (const LongPathCase& k : cases) {
    SCOPED_TRACE(k.areaPath.size());
    config.messageBaseType = k.messageBaseType;
    config.areaPath = k.areaPath;
    StoreDate("Sunday December 20, 2026\r\n");
    sandbox.WriteConfig(config);
    // A new platform for each case keeps the console log and pauses of earlier cases out of the
    // search below.
    FakePlatform p;
    ASSERT_EQ(sandbox.RunOn(p), kExitReportNotPosted) << p.stdoutText;
    const std::vector<std::string> status = RunSandbox::StatusTexts(p);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), k.status);
    // Below the status box, as the hint of a missing SETUP.FD stands (the
    // run's ending clears the screen, so the writes are looked at).
    const std::vector<std::string> problem = {"color:12", "goto:3,21", "write:\xFE", "endline",
                                              "goto:5,21", "color:15", "write:" + k.reason,
                                              "endline"};
    // Looks for the whole sequence without gaps, so position, colour and text must follow each
    // other directly.
    EXPECT_NE(std::search(p.consoleLog.begin(), p.consoleLog.end(), problem.begin(),
                          problem.end()),
              p.consoleLog.end());
    EXPECT_EQ(p.sleeps[p.sleeps.size() - 2], 1000u);
    // The existing area with the path of 124 characters must stay empty; a message in it would
    // mean that a longer path had been cut.
    EXPECT_TRUE(ReadJamArea(sandbox.Host("mail/" + std::string(116, 'd'))).empty());
    EXPECT_EQ(StoredDate(), "Monday December 21, 2026\r\n");
  }
}

// What the report hands its area, step by step: JAM keeps neither the
// INTL line nor the order of the header setters, so they are seen here.
TEST(DailyReportSteps, NetmailControlLinesComeFirstAndTheHeaderIsSetLastInItsOrder) {
  FakePlatform platform;
  // Composed directly, without the pauses of a run, so the serial below is exact: 6 seconds halve
  // to 3, and the last digit is 3 instead of the 2 of the full run.
  platform.SetClock(2026, 12, 21, 14, 30, 6);
  ScopedPlatform current(platform);
  StatsConfig config = RunSandbox::SandboxConfig();
  config.areaKind = 2;
  ReportHeader h;
  ResetReportHeader(h);
  h.origAddress = {2, 250, 12, 7};
  h.ownAddressText = "2:250/12.7";
  CallTotals totals;
  totals.reportCounts = SampleLastCall(100).reportCounts;
  totals.reportCounts.bytesSent = 5000;

  RecordingArea area;
  ComposeDailyReport(area, config, totals, "Sunday December 20, 2026", h);

  // The order is part of the expectation: control lines first, then the header setters. The FLAGS
  // literal is split because F is a hex digit and would otherwise join the \x01 escape.
  EXPECT_EQ(area.calls, (std::vector<std::string>{
                            "begin",
                            "kludge:\x01MSGID: 2:250/12.7 5d9573c3",
                            "kludge:\x01INTL 0:0/0.0 2:250/12.7",
                            "kludge:\x01" "FLAGS DIR",
                            "kludge:\x01PID: Vantrel 3.00",
                            "from:Vantrel",
                            "to:Sysop",
                            "subject:Today's Stats",
                            "private:0",
                            "date:12-21-26",
                            "time:14:30:06",
                            "local:1",
                            "echo:0",
                            "orig:2:250/12.7",
                            "dest:0:0/0.0",
                        }));
  EXPECT_EQ(area.text, ReportText("Sunday December 20, 2026", 2, "2:250/12.7"));
}

TEST_F(DailyReport, SwitchOtherThanOneLeavesTheDateFileAlone) {
  // Only the value 1 turns the report on. Here 2 and 255 act like 0, and the date file is not even
  // created.
  for (uint8_t value : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
    config.dailyReport = value;
    ASSERT_EQ(Run(), 0);
    EXPECT_FALSE(HostFileExists(sandbox.Host("work/vantrel.dat"))) << int(value);
  }
}

TEST_F(DailyReport, AnUnreadableDateFileEndsTheRunWithItsCode) {
  // A directory in the file's place exists but cannot be opened as a file, unlike a missing one,
  // which counts as a first run. The run stops with the error's number as its exit code.
  std::filesystem::create_directory(sandbox.Host("work/vantrel.dat"));
  EXPECT_EQ(Run(), 5);
  EXPECT_NE(sandbox.platform.stdoutText.find("Runtime error 5 (opening vantrel.dat)"),
            std::string::npos)
      << sandbox.platform.stdoutText;
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vantrel::run::testing
