// One run end to end through the library entry: the start-up screen, the
// settings file, the not-found ending, the normal ending and its pauses.
#include <gtest/gtest.h>

#include "run_sandbox.h"
#include "support/coding.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

// The default settings record, written out field by field from its table.
std::string DefaultRecordBytes() {
  // Bytes that no field sets stay zero: the unused ends of the texts and the last 100 bytes, from
  // 565 on.
  std::string r(665, '\0');
  // A text is a length byte followed by its characters. text(53, "Sysop") puts 5 at offset 53 and
  // the letters at 54 to 58. The replace swaps equal lengths, so the record keeps its 665 bytes.
  auto text = [&](size_t offset, const std::string& s) {
    r[offset] = static_cast<char>(s.size());
    r.replace(offset + 1, s.size(), s);
  };
  r[0] = 1;
  text(1, "Velmoset BBS");
  r[47] = 2;
  r[48] = 3;
  r[49] = 1;
  r[50] = 0;
  r[51] = 1;
  r[52] = 1;
  text(53, "Sysop");
  text(104, "J:\\JAM\\PRIVATE");
  text(255, "H:\\NEXUS\\GRAPHICS\\VANTREL.ANS");
  text(406, "H:\\NEXUS\\GRAPHICS\\VANTREL.TXT");
  // Zone, net, node and point are stored low byte first. The net 9999 is 0x270F, so offset 559
  // gets 0x0F and offset 560 gets 0x27.
  const uint16_t address[4] = {2, 9999, 999, 0};
  for (size_t i = 0; i < 4; ++i) {
    r[557 + 2 * i] = static_cast<char>(address[i] & 0xFF);
    r[558 + 2 * i] = static_cast<char>(address[i] >> 8);
  }
  return r;
}

TEST(RunStart, WithoutSettingsOrFrontDoorCreatesTheDefaultsAndEndsWithTheHint) {
  RunSandbox sandbox;
  sandbox.platform.env.erase("FD");
  ASSERT_EQ(sandbox.Run(), kExitSetupNotFound);

  EXPECT_EQ(sandbox.ConfigBytes(), DefaultRecordBytes());
  // The settings are the single file the run leaves; it must not make vantrel.dat or a display
  // file on this path.
  EXPECT_EQ(sandbox.Files(), std::vector<std::string>{"work/vantrel.cfg"});

  FakePlatform& p = sandbox.platform;
  EXPECT_EQ(p.tones, (std::vector<uint32_t>{800, 600, 0}));
  EXPECT_EQ(p.sleeps, (std::vector<uint32_t>{150, 100}));
  EXPECT_EQ(sandbox.StatusTexts(), std::vector<std::string>{"SETUP.FD Was Not Found"});
  EXPECT_EQ(p.Text(11, 16, 22), "SETUP.FD Was Not Found");
  // The screen array counts row and column from 0, while Text takes column and then row from 1.
  // This cell is column 3 of row 21, two columns before the hint.
  EXPECT_EQ(p.screen[20][2].ch, '\xFE');
  EXPECT_EQ(p.screen[20][2].color, 12);
  const std::string hint = "You must add SET FD=[Front Door Directory] to your AUTOEXEC.BAT";
  EXPECT_EQ(p.Text(5, 21, static_cast<int>(hint.size())), hint);
  EXPECT_EQ(p.screen[20][4].color, 15);
  // The screen stays as it is: cleared once at the start only.
  EXPECT_EQ(p.clearCount, 1);
  EXPECT_FALSE(p.cursorVisible);
}

TEST(RunStart, DrawsTheBannerAndTheVersionInItsColours) {
  RunSandbox sandbox;
  sandbox.platform.env.erase("FD");
  ASSERT_EQ(sandbox.Run(), kExitSetupNotFound);
  FakePlatform& p = sandbox.platform;
  EXPECT_EQ(p.consoleLog.at(0), "clear");
  EXPECT_EQ(p.consoleLog.at(1), "cursor:off");
  EXPECT_EQ(p.consoleLog.at(2), "background:0");
  EXPECT_EQ(p.consoleLog.at(3), "banner");
  size_t lines = 0;
  // Stepping by 2 passes the CR LF just found, so the search does not find the same pair again.
  for (size_t at = 0; (at = p.stdoutText.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 22u);
  EXPECT_EQ(p.Text(3, 8, 21), "Version Number - 3.00");
  // The line starts at column index 2. "Version Number " takes 15 cells, so "- " begins at 17 and
  // "3.00" at 19; the colour is checked at the first cell of each part.
  EXPECT_EQ(p.screen[7][2].color, 7);   // "Version Number "
  EXPECT_EQ(p.screen[7][17].color, 3);  // "- "
  EXPECT_EQ(p.screen[7][19].color, 15); // "3.00"
}

// FD is set here, but its directory holds no SETUP.FD. The ending must be the same as without FD,
// though a last-call file is present, and settings that exist already must not be replaced by the
// defaults.
TEST(RunStart, FrontDoorDirectoryWithoutSetupTakesTheNotFoundEnding) {
  RunSandbox sandbox;
  sandbox.WriteConfig(RunSandbox::SandboxConfig());
  const std::string config = sandbox.ConfigBytes();
  sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
  ASSERT_EQ(sandbox.Run(), kExitSetupNotFound);
  EXPECT_EQ(sandbox.StatusTexts(), std::vector<std::string>{"SETUP.FD Was Not Found"});
  EXPECT_EQ(sandbox.ConfigBytes(), config);
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.ANS")));
}

TEST(RunEnding, WithBothSwitchesOffStillReadsFrontDoorAndEndsAfterThePause) {
  RunSandbox sandbox;
  StatsConfig c = RunSandbox::SandboxConfig();
  c.createDisplayFiles = 0;
  c.dailyReport = 0;
  sandbox.WriteConfig(c);
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_EQ(sandbox.StatusTexts(),
            (std::vector<std::string>{"Reading LASTCALL.FD     ", "Reading LASTCALL.FD      "}));
  // One pause of 700 follows each of the two status texts, and 2000 is the pause before the screen
  // is cleared.
  EXPECT_EQ(sandbox.platform.sleeps, (std::vector<uint32_t>{700, 700, 2000}));
  // The normal ending clears a second time, unlike the not-found ending, which leaves its hint on
  // the screen.
  EXPECT_EQ(sandbox.platform.clearCount, 2);
  EXPECT_EQ(sandbox.platform.consoleLog.back(), "clear");
  EXPECT_EQ(sandbox.platform.background, 0);
  EXPECT_TRUE(sandbox.platform.stdoutText.find("Runtime error") == std::string::npos);
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.ANS")));
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.TXT")));
}

// A file is wanted when the switch is 1 and its path is not empty; the two paths are judged
// separately.
struct SwitchCase {
  const char* name;
  uint8_t createDisplayFiles;
  std::string ansiPath;
  std::string asciiPath;
  bool wantAnsi;
  bool wantAscii;
};

TEST(RunEnding, DisplaySwitchAndPathsChooseTheFilesWritten) {
  const SwitchCase cases[] = {
      {"both", 1, "C:\\OUT\\VANTREL.ANS", "C:\\OUT\\VANTREL.TXT", true, true},
      {"ascii only", 1, "", "C:\\OUT\\VANTREL.TXT", false, true},
      {"ansi only", 1, "C:\\OUT\\VANTREL.ANS", "", true, false},
      {"switch 2 is off", 2, "C:\\OUT\\VANTREL.ANS", "C:\\OUT\\VANTREL.TXT", false, false},
  };
  for (const SwitchCase& k : cases) {
    SCOPED_TRACE(k.name);
    // A new sandbox for each case, so a file written by an earlier case cannot be taken for this
    // one's.
    RunSandbox sandbox;
    StatsConfig c = RunSandbox::SandboxConfig();
    c.createDisplayFiles = k.createDisplayFiles;
    c.ansiFilePath = k.ansiPath;
    c.asciiFilePath = k.asciiPath;
    sandbox.WriteConfig(c);
    sandbox.WriteSetup();
    ASSERT_EQ(sandbox.Run(), 0);
    EXPECT_EQ(HostFileExists(sandbox.Host("out/VANTREL.ANS")), k.wantAnsi);
    EXPECT_EQ(HostFileExists(sandbox.Host("out/VANTREL.TXT")), k.wantAscii);
  }
}

TEST(RunSettings, ALongerFileIsReadForItsFirstRecordAndLeftAsItIs) {
  RunSandbox sandbox;
  StatsConfig c = RunSandbox::SandboxConfig();
  c.bbsType = 2;
  std::string bytes(665, '\0');
  EncodeStatsConfig(c, reinterpret_cast<uint8_t*>(bytes.data()));
  // The file is now 700 bytes long: one record of 665 and a tail too short for a second.
  bytes += std::string(35, '\x01');  // bbsType 1 would follow if records were misread
  sandbox.WriteConfigBytes(bytes);
  sandbox.WriteSetup();
  ASSERT_EQ(sandbox.Run(), 0);
  // The whole file is compared, so cutting off the tail or writing the record back at its own
  // length would show.
  EXPECT_EQ(sandbox.ConfigBytes(), bytes);
  EXPECT_EQ(sandbox.AsciiFile().substr(0, 5), "%CL\r\n");
}

TEST(RunSettings, LengthBytesAboveCapacityAreTakenAsTheCapacity) {
  std::string bytes(665, '\0');
  EncodeStatsConfig(RunSandbox::SandboxConfig(), reinterpret_cast<uint8_t*>(bytes.data()));
  // The length byte claims 255 characters. Taken at its word, the name would run past offset 46
  // into the switches and the texts behind them.
  bytes[1] = '\xFF';  // systemName holds at most 45
  for (size_t i = 0; i < 45; ++i) bytes[2 + i] = static_cast<char>('a' + i % 26);
  bytes[104] = '\xC8';  // areaPath: 200 > 150
  StatsConfig c = DecodeStatsConfig(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(c.systemName.size(), 45u);
  EXPECT_EQ(c.systemName.substr(0, 3), "abc");
  EXPECT_EQ(c.areaPath.size(), 150u);
  // The area path ends at offset 254, right before this field, so an intact value shows that the
  // capped length did not shift what follows.
  EXPECT_EQ(c.ansiFilePath, "C:\\OUT\\VANTREL.ANS");
}

// The values differ from the default record, so a field that encoding or decoding leaves out shows
// up in the comparison.
TEST(RunSettings, RecordCodecRoundTripsEveryField) {
  StatsConfig c;
  c.bbsType = 7;
  c.systemName = "North Shore";
  c.messageBaseType = 3;
  c.areaKind = 2;
  c.taskNumber = 42;
  c.spareSwitch = 9;
  c.dailyReport = 0;
  c.createDisplayFiles = 5;
  c.sysopName = "Ada";
  c.areaPath = "D:\\MAIL\\NET";
  c.ansiFilePath = "D:\\A.ANS";
  c.asciiFilePath = "D:\\A.TXT";
  c.nodeAddress = {21, 65535, 513, 7};
  std::string bytes(665, '\0');
  EncodeStatsConfig(c, reinterpret_cast<uint8_t*>(bytes.data()));
  EXPECT_EQ(DecodeStatsConfig(reinterpret_cast<const uint8_t*>(bytes.data())), c);
  // 513 is 0x0201 and is stored as 01 02, which would reveal swapped bytes. The length 8 is given
  // because the text contains zero bytes, at which a plain literal would end.
  EXPECT_EQ(bytes.substr(557, 8), std::string("\x15\x00\xFF\xFF\x01\x02\x07\x00", 8));
  EXPECT_EQ(bytes.substr(565), std::string(100, '\0'));
}

}  // namespace
}  // namespace vantrel::run::testing
