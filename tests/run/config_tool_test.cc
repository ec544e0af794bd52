// vantrel-config: every field shown, set and read back; bad values refused
// without touching the file; init and its refusal; the JSON form.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "program_runner.h"
#include "run/config_tool.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::ScopedCurrentDir;
using vantrel::testing::WriteFileBytes;

// What one call of the tool gives back. The two streams are kept apart so that a test can parse
// out as it stands and look for an explanation in err. The tests below expect exit status 0 for
// success, 1 when the state of the file stands in the way (missing, short or already there) and 2
// for a bad value or command line.
struct ToolResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Each test works in its own temporary directory: it puts a vantrel.cfg there with init or
// WriteFileBytes, runs commands through Tool, and compares the bytes that File reads back.
class ConfigTool : public ::testing::Test {
 protected:
  ToolResult Tool(std::vector<std::string> args) {
    // The tool resolves file names against the current directory, so the switch must be in place
    // before RunConfigTool is called and last until it returns.
    ScopedCurrentDir cwd(dir.path());
    std::ostringstream out, err;
    int rc = RunConfigTool(args, out, err);
    return {rc, out.str(), err.str()};
  }
  std::string File() const { return ReadFileBytes(dir.Join("vantrel.cfg")); }
  // A record whose every byte is known: the defaults over a patterned
  // background, so that kept bytes are told from zeros.
  std::string PatternedRecord() const {
    std::string bytes(665, '\0');
    // The background runs from 0xA0 to 0xBE and holds no zero: byte 30 is 0xBE and byte 31 is 0xA0
    // again. A command that cleared the slack behind a text would therefore leave a record that
    // differs from this one.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA0 + i % 31);
    EncodeStatsConfig(DefaultStatsConfig(), reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  }
  TempDir dir;
};

TEST_F(ConfigTool, InitWritesTheDefaultRecordAndRefusesToOverwrite) {
  ToolResult r = Tool({"init"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A new record is the defaults encoded over zeros, so the unused bytes must be zero as well;
  // comparing the whole file also fixes its length at 665.
  std::string bytes(665, '\0');
  EncodeStatsConfig(DefaultStatsConfig(), reinterpret_cast<uint8_t*>(bytes.data()));
  EXPECT_EQ(File(), bytes);

  // The patterned record holds the same field values as the defaults but other slack bytes, so an
  // init that wrote the file in spite of its refusal would show.
  WriteFileBytes(dir.Join("vantrel.cfg"), PatternedRecord());
  r = Tool({"init"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(File(), PatternedRecord());

  r = Tool({"init", "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // With --force the zero-backed record is back: init replaces the whole record and keeps none of
  // the pattern, unlike set.
  EXPECT_EQ(File(), bytes);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ConfigTool, ShowNamesEveryFieldWithTheMeaningOfItsValue) {
  ASSERT_EQ(Tool({"init"}).exitCode, 0);
  ToolResult r = Tool({"show"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const char* want[] = {
      "bbsType            = 1 (Nexus)\n",
      "systemName         = \"Velmoset BBS\"\n",
      "messageBaseType    = 2 (JAM)\n",
      "areaKind           = 3 (echomail)\n",
      "taskNumber         = 1 (LASTCALL.FD)\n",
      "spareSwitch        = 0\n",
      "dailyReport        = 1 (on)\n",
      "createDisplayFiles = 1 (on)\n",
      "sysopName          = \"Sysop\"\n",
      "areaPath           = \"J:\\JAM\\PRIVATE\"\n",
      "ansiFilePath       = \"H:\\NEXUS\\GRAPHICS\\VANTREL.ANS\"\n",
      "asciiFilePath      = \"H:\\NEXUS\\GRAPHICS\\VANTREL.TXT\"\n",
      "nodeAddress        = 2:9999/999.0\n",
  };
  // The lines are joined and compared as one text, so their order and the absence of further lines
  // are tested too.
  std::string all;
  for (const char* line : want) all += line;
  EXPECT_EQ(r.out, all);
}

TEST_F(ConfigTool, ShowNamesTheOtherEnumeratedValues) {
  ASSERT_EQ(Tool({"init"}).exitCode, 0);
  // The task number chooses the file name that show explains: 1 gives LASTCALL.FD, 7 is padded to
  // LASTC007.FD, and 100 in the next round has no file of its own.
  ASSERT_EQ(Tool({"set", "bbsType=10", "messageBaseType=3", "areaKind=2", "taskNumber=7"}).exitCode,
            0);
  std::string out = Tool({"show"}).out;
  EXPECT_NE(out.find("bbsType            = 10 (Remote Access)"), std::string::npos) << out;
  EXPECT_NE(out.find("messageBaseType    = 3 (Squish)"), std::string::npos);
  EXPECT_NE(out.find("areaKind           = 2 (netmail)"), std::string::npos);
  EXPECT_NE(out.find("taskNumber         = 7 (LASTC007.FD)"), std::string::npos);
  ASSERT_EQ(Tool({"set", "bbsType=0", "messageBaseType=1", "areaKind=1", "taskNumber=100"}).exitCode,
            0);
  out = Tool({"show"}).out;
  EXPECT_NE(out.find("bbsType            = 0 (none: no BBS codes)"), std::string::npos) << out;
  EXPECT_NE(out.find("messageBaseType    = 1 (*.MSG)"), std::string::npos);
  EXPECT_NE(out.find("areaKind           = 1 (neither netmail nor echomail)"), std::string::npos);
  EXPECT_NE(out.find("taskNumber         = 100 (no own last-call file)"), std::string::npos);
}

TEST_F(ConfigTool, SetRoundTripsEveryFieldAndKeepsEveryOtherByte) {
  const std::string before = PatternedRecord();
  // The file is longer than a record on purpose: the 14 bytes behind byte 664 must survive a set.
  WriteFileBytes(dir.Join("vantrel.cfg"), before + "trailing bytes");
  ToolResult r = Tool({"set", "bbsType=255", "systemName=Café Nord", "messageBaseType=0",
                       "areaKind=2", "taskNumber=99", "spareSwitch=17", "dailyReport=0",
                       "createDisplayFiles=2", "sysopName=Åsa Öberg", "areaPath=/var/spool/jam/rep",
                       "ansiFilePath=C:\\BBS\\V.ANS", "asciiFilePath=", "nodeAddress=2:250/12.7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string after = File();
  ASSERT_EQ(after.size(), before.size() + 14);
  EXPECT_EQ(after.substr(665), "trailing bytes");

  StatsConfig c = DecodeStatsConfig(reinterpret_cast<const uint8_t*>(after.data()));
  EXPECT_EQ(c.bbsType, 255);
  // The é arrives as two bytes of UTF-8 and is stored as the single byte 0x82, so the stored text
  // has 9 characters.
  EXPECT_EQ(c.systemName, "Caf\x82 Nord");  // CP437
  EXPECT_EQ(c.messageBaseType, 0);
  EXPECT_EQ(c.areaKind, 2);
  EXPECT_EQ(c.taskNumber, 99);
  EXPECT_EQ(c.spareSwitch, 17);
  EXPECT_EQ(c.dailyReport, 0);
  EXPECT_EQ(c.createDisplayFiles, 2);
  // The literal is split after \x99 because the b and e of "berg" are hex digits and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(c.sysopName, "\x8Fsa \x99" "berg");
  EXPECT_EQ(c.areaPath, "/var/spool/jam/rep");
  EXPECT_EQ(c.ansiFilePath, "C:\\BBS\\V.ANS");
  EXPECT_EQ(c.asciiFilePath, "");
  EXPECT_EQ(c.nodeAddress, (NetAddress{2, 250, 12, 7}));

  // Every byte that no field's value covers is as it was: the slack after
  // each text and the reserved tail.
  std::vector<bool> covered(665, false);
  // Marks what each field's new value occupies: one byte for a number, eight for the four 16-bit
  // parts of an address, and for a text its length byte plus that many characters. The 9
  // characters of the new systemName cover 10 bytes. The emptied asciiFilePath covers just its
  // length byte, so the 29 characters of the old path must still stand behind it.
  for (const ConfigField& f : kConfigFields) {
    size_t length = f.kind == FieldKind::kByte ? 1 : f.kind == FieldKind::kAddress ? 8 : 0;
    // The length byte is read from the new record, and through uint8_t, since a plain char may be
    // signed and would turn lengths above 127 negative.
    if (f.kind == FieldKind::kText) length = 1 + static_cast<uint8_t>(after[f.offset]);
    for (size_t i = 0; i < length; ++i) covered[f.offset + i] = true;
  }
  for (size_t i = 0; i < 665; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }

  // And show gives back what was set, in UTF-8.
  nlohmann::json j = nlohmann::json::parse(Tool({"show", "--json"}).out);
  EXPECT_EQ(j["systemName"], "Café Nord");
  EXPECT_EQ(j["sysopName"], "Åsa Öberg");
  EXPECT_EQ(j["nodeAddress"], "2:250/12.7");
  EXPECT_EQ(j["bbsType"], 255);
}

TEST_F(ConfigTool, ShowJsonHasEveryFieldAsNumberOrText) {
  ASSERT_EQ(Tool({"init"}).exitCode, 0);
  ToolResult r = Tool({"show", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> names;
  for (const ConfigField& f : kConfigFields) names.push_back(f.name);
  // Both lists are sorted because the order of the keys is not under test; a missing or an extra
  // key still makes them differ.
  std::sort(keys.begin(), keys.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(keys, names);
  EXPECT_EQ(j["bbsType"], 1);
  EXPECT_TRUE(j["taskNumber"].is_number_integer());
  EXPECT_EQ(j["areaPath"], "J:\\JAM\\PRIVATE");
  EXPECT_EQ(j["nodeAddress"], "2:9999/999.0");
}

struct RefusedCase {
  std::string setting;
  std::string message;  // part of the explanation on standard error
};

TEST_F(ConfigTool, RefusesBadValuesWithStatusTwoAndLeavesTheFile) {
  // Most limits are tried one step beyond: 256 for a byte, 46 characters where 45 fit, 65536 for a
  // 16-bit address part. The others are malformed: trailing characters, hex notation, an address
  // without its zone or net, a field name in the wrong letter case, and a setting without an
  // equals sign.
  const RefusedCase cases[] = {
      {"bbsType=256", "0 to 255"},
      {"bbsType=-1", "0 to 255"},
      {"taskNumber=", "0 to 255"},
      {"dailyReport=1x", "0 to 255"},
      {"areaKind=0x3", "0 to 255"},
      {"systemName=" + std::string(46, 'n'), "at most 45"},
      {"sysopName=" + std::string(51, 's'), "at most 50"},
      {"areaPath=" + std::string(151, 'p'), "at most 150"},
      {"systemName=Price €5", "code page 437"},
      {"systemName=Tab\there", "control character"},
      {"nodeAddress=2:250", "complete address"},
      {"nodeAddress=2:250/12.", "complete address"},
      {"nodeAddress=2:250/12.1.1", "complete address"},
      {"nodeAddress=2:65536/1", "complete address"},
      {"nodeAddress=250/12", "complete address"},
      {"nodeAddress=2:250/12@fidonet", "complete address"},
      {"sysopname=Ann", "no setting"},
      {"bbsType", "NAME=VALUE"},
  };
  const std::string before = PatternedRecord();
  // Written once, ahead of the loop: since no case may change the file, each one starts from the
  // same record.
  WriteFileBytes(dir.Join("vantrel.cfg"), before);
  for (const RefusedCase& k : cases) {
    SCOPED_TRACE(k.setting);
    // A good setting beside the bad one is not stored either.
    ToolResult r = Tool({"set", "bbsType=3", k.setting});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(File(), before);
  }
  // Texts exactly as long as their fields are taken.
  EXPECT_EQ(Tool({"set", "systemName=" + std::string(45, 'n')}).exitCode, 0);
  // The format has to go to 0 in the same command. The stored default is JAM, which holds 124
  // characters, so a path of 150 would be refused although the field has room for it.
  EXPECT_EQ(Tool({"set", "messageBaseType=0", "areaPath=" + std::string(150, 'p')}).exitCode, 0);
  EXPECT_EQ(Tool({"set", "nodeAddress=65535:65535/65535.65535"}).exitCode, 0);
}

// A stored format and path, the settings applied over them, and the outcome. The stored half
// matters because a set may change just one of the two and is then judged together with the other.
struct FitCase {
  uint8_t storedType;
  size_t storedPath;  // characters of the stored area path
  std::vector<std::string> settings;
  int exitCode;
  std::string message;  // part of the explanation; empty when taken
};

TEST_F(ConfigTool, AnAreaPathMustFitTheFormatItIsConfiguredFor) {
  auto path = [](size_t n) { return "areaPath=" + std::string(n, 'p'); };
  // The limits are 124 for JAM, 80 for Squish and 110 for *.MSG, and the check looks at the
  // outcome of all settings together. The path of 150 stands before messageBaseType=0 and is still
  // taken, so the order of the arguments does not count. In the last case 100 stored characters
  // already exceed Squish's 80, but a command that touches neither field is not held up by that.
  const FitCase cases[] = {
      {2, 14, {path(124)}, 0, ""},
      {2, 14, {path(125)}, 2, "125 characters; a JAM area path holds at most 124"},
      {2, 14, {"messageBaseType=3", path(80)}, 0, ""},
      {2, 14, {"messageBaseType=3", path(81)}, 2, "81 characters; a Squish area path holds at most 80"},
      {2, 14, {"messageBaseType=1", path(111)}, 2, "111 characters; a *.MSG area path holds at most 110"},
      {2, 14, {path(150), "messageBaseType=0"}, 0, ""},
      // The format changes under a stored path.
      {2, 100, {"messageBaseType=3"}, 2, "100 characters; a Squish area path holds at most 80"},
      {2, 100, {"messageBaseType=1"}, 0, ""},
      {3, 100, {"messageBaseType=2", path(125)}, 2, "at most 124"},
      // A setting of neither leaves a stored path alone.
      {3, 100, {"bbsType=4"}, 0, ""},
  };
  for (const FitCase& k : cases) {
    SCOPED_TRACE(k.settings.back() + " over type " + std::to_string(k.storedType));
    std::string before = PatternedRecord();
    StatsConfig c = DecodeStatsConfig(reinterpret_cast<const uint8_t*>(before.data()));
    c.messageBaseType = k.storedType;
    c.areaPath = std::string(k.storedPath, 'q');
    // Encoding directly goes round the tool's own check, which is how the last cases get a Squish
    // record with a path of 100 characters.
    EncodeStatsConfig(c, reinterpret_cast<uint8_t*>(before.data()));
    WriteFileBytes(dir.Join("vantrel.cfg"), before);
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), k.settings.begin(), k.settings.end());
    ToolResult r = Tool(args);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    if (k.exitCode != 0) {
      EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
      EXPECT_EQ(File(), before);
    } else {
      // An accepted command must really alter the file; the stored paths are made of q and the new
      // ones of p, so an ignored setting cannot look like a stored one.
      EXPECT_NE(File(), before);
    }
  }
}

TEST_F(ConfigTool, ReportsAMissingOrShortFile) {
  ToolResult r = Tool({"show"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("init"), std::string::npos) << r.err;
  // A set on a missing file fails as well and must not create one; only init does that.
  EXPECT_EQ(Tool({"set", "bbsType=2"}).exitCode, 1);
  EXPECT_FALSE(HostFileExists(dir.Join("vantrel.cfg")));

  // One byte less than a record: the file is refused with its size in the message and is neither
  // filled up nor rewritten.
  WriteFileBytes(dir.Join("vantrel.cfg"), std::string(664, '\0'));
  r = Tool({"set", "bbsType=2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("664 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(File(), std::string(664, '\0'));
}

TEST_F(ConfigTool, FileOptionNamesAnotherFile) {
  std::filesystem::create_directory(dir.Join("etc"));
  ASSERT_EQ(Tool({"init", "--file", "etc/other.cfg"}).exitCode, 0);
  // The option is accepted with its value as the next argument and joined by an equals sign; both
  // forms are used here on the same file.
  ASSERT_EQ(Tool({"set", "--file=etc/other.cfg", "taskNumber=4"}).exitCode, 0);
  EXPECT_FALSE(HostFileExists(dir.Join("vantrel.cfg")));
  // Byte 49 holds taskNumber. The init before it stored the default 1, so the 4 shows that set
  // edited the named file.
  EXPECT_EQ(ReadFileBytes(dir.Join("etc/other.cfg"))[49], 4);
}

TEST_F(ConfigTool, BadCommandLinesAreUsageErrors) {
  // Options belong to their commands: --force is refused for show and --json for init. The rest
  // are no command, an unknown one, a set without settings, and --file without its value.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"frobnicate"}, {"show", "--force"}, {"init", "--json"},
        {"set"}, {"show", "--file"}}) {
    ToolResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
}

TEST_F(ConfigTool, TheProgramEditsTheFileTheRunReads) {
  // The name comes back empty when the build directory is not given, and the test is then skipped,
  // not failed.
  std::string program = BuiltProgram("vantrel-config");
  if (program.empty()) GTEST_SKIP() << "VANTREL_BIN_DIR is not set";
  ASSERT_EQ(RunProgram(program, {"init"}, dir.path(), {}).exitCode, 0);
  // Unlike the tests above, this one starts the real program, so the UTF-8 text passes through an
  // actual command line on its way to the record.
  ProgramResult r = RunProgram(program, {"set", "systemName=Über Node", "nodeAddress=2:236/100"},
                               dir.path(), {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunProgram(program, {"show", "--json"}, dir.path(), {});
  ASSERT_EQ(r.exitCode, 0);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["systemName"], "Über Node");
  // An address given without a point is stored with point 0, and show writes that out.
  EXPECT_EQ(j["nodeAddress"], "2:236/100.0");
  r = RunProgram(program, {"set", "bbsType=300"}, dir.path(), {});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("bbsType"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::run::testing
