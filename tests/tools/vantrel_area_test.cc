// vantrel-area run as a sysop runs it: real areas in temporary directories,
// the built program with its arguments, standard input and exit code.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

using Json = nlohmann::json;

// The exact key set of a message in list --json. It is compared for equality, so adding or
// dropping a key in the tool's output has to be matched here; read --json has these and two more.
const std::set<std::string> kHeaderKeys = {"number", "sequence", "from",  "to",
                                           "subject", "date",    "time",  "orig",
                                           "dest",   "flags",    "msgid"};

// A set makes the comparison independent of the order in which the keys are written.
std::set<std::string> KeysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

// Tests call Create first where they need an area, then work on it through the helpers, which all
// use the one spec. Results are checked twice over: in the tool's own output and in the bytes of
// the JAM files at base.
class VantrelAreaTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Members are initialized in the order they are declared: base needs dir, and spec needs base,
  // so these three lines cannot be reordered.
  std::string base = dir.Join("stats");
  std::string spec = "J" + base;

  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "",
                     const std::vector<std::string>& env = {}) {
    return RunBuilt("vantrel-area", args, dir.path(), input, env);
  }

  void Create() {
    const ProcessResult r = Tool({"create", spec});
    // A failing ASSERT leaves Create but not the calling test, which goes on without an area.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // Posts a message and returns the number the tool printed.
  int Post(const std::string& subject, const std::string& body,
           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"post", spec, "--from", "Stats Robot", "--to", "All",
                                     "--subject", subject};
    // Extra options follow the required ones, so they must not repeat --from, --to or --subject:
    // an option given twice is a bad argument.
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = Tool(args, body);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // std::stoi stops at the newline, so "3\n" gives 3. After a failed run there may be no number
    // to parse and stoi would throw; -1 matches no message number instead.
    return r.exitCode == 0 ? std::stoi(r.out) : -1;
  }

  Json ReadJson(int number) {
    const ProcessResult r = Tool({"read", spec, std::to_string(number), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Parsing is skipped after a failure because empty output would make the parser throw; the
    // caller gets a null value.
    return r.exitCode == 0 ? Json::parse(r.out) : Json();
  }

  Json ListJson() {
    const ProcessResult r = Tool({"list", spec, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? Json::parse(r.out) : Json();
  }

  // Returns the raw output, newline included, without checking the exit code; callers compare it
  // with text such as "2\n".
  std::string Count() { return Tool({"count", spec}).out; }

  // The names in the temporary directory other than the area's files.
  std::vector<std::string> StrayFiles() {
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // rfind with start position 0 tests for a prefix: "stats.jhr" is passed over, while a name
      // without "stats." in front is reported.
      if (name.rfind("stats.", 0) != 0) stray.push_back(name);
    }
    return stray;
  }
};

TEST_F(VantrelAreaTest, CreateMakesAnEmptyAreaWithLowerCaseFiles) {
  Create();
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(HostFileExists(base + ext)) << ext;
  }
  EXPECT_EQ(ReadFileBytes(base + ".jhr").size(), 1024u);
  // The length 4 is given because the signature contains a zero byte; without it the string would
  // end after "JAM".
  EXPECT_EQ(ReadFileBytes(base + ".jhr").substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Count(), "0\n");
  EXPECT_EQ(ListJson(), Json::array());
}

TEST_F(VantrelAreaTest, CreateLeavesAnExistingAreaAlone) {
  Create();
  ASSERT_EQ(Post("first", "text\n"), 1);
  const std::string header = ReadFileBytes(base + ".jhr");

  // The limits are passed as well, so the byte comparison below also shows that they were not
  // written into the existing area's header.
  const ProcessResult again = Tool({"create", spec, "--max-msgs", "100", "--keep-days", "30"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFileBytes(base + ".jhr"), header);
  EXPECT_EQ(Count(), "1\n");
}

TEST_F(VantrelAreaTest, PostStoresHeaderKludgesAndTextThatReadGivesBack) {
  Create();
  const int number = Post("Daily stats ÄÖ", "Grüße aus Zürich\n\nline three\n",
                          {"--orig", "2:250/12", "--dest", "2:250/0.3", "--private", "--kind",
                           "echo", "--kludge", "MSGID: 2:250/12 0badcafe", "--kludge",
                           "PID: vantrel 3.0", "--kludge", "FLAGS DIR"});
  ASSERT_EQ(number, 1);

  const Json m = ReadJson(1);
  // Read adds the text and the written field to the eleven header keys, thirteen in all.
  std::set<std::string> keys = kHeaderKeys;
  keys.insert("lines");
  keys.insert("written");
  EXPECT_EQ(KeysOf(m), keys);
  EXPECT_EQ(m["number"], 1);
  EXPECT_EQ(m["sequence"], 1);
  EXPECT_EQ(m["from"], "Stats Robot");
  EXPECT_EQ(m["to"], "All");
  EXPECT_EQ(m["subject"], "Daily stats ÄÖ");
  // An address posted without a point comes back with point 0: 2:250/12 reads as 2:250/12.0.
  EXPECT_EQ(m["orig"], "2:250/12.0");
  EXPECT_EQ(m["dest"], "2:250/0.3");
  // The msgid field drops the "MSGID: " label, while the control line itself stays whole among the
  // lines below.
  EXPECT_EQ(m["msgid"], "2:250/12 0badcafe");
  // Only --private was asked for; post sets local and unscanned by itself, and the echo kind does
  // not appear among the flags.
  EXPECT_EQ(m["flags"], Json::parse(R"(["local", "private", "unscanned"])"));
  // Control lines come first, in the order of their options and with byte 1 in front. The blank
  // line is kept, and the final newline does not produce an empty last line.
  EXPECT_EQ(m["lines"], Json::parse(R"([
      "\u0001MSGID: 2:250/12 0badcafe",
      "\u0001PID: vantrel 3.0",
      "\u0001FLAGS DIR",
      "Grüße aus Zürich",
      "",
      "line three"])"));

  // The text is stored in code page 437 with CR line ends.
  EXPECT_EQ(ReadFileBytes(base + ".jdt"), "Gr\x81\xe1" "e aus Z\x81rich\r\rline three\r");
}

TEST_F(VantrelAreaTest, PostStampsTheMessageWithTheCurrentDateAndTime) {
  Create();
  const std::string faketime = FindProgram("faketime");
  ASSERT_FALSE(faketime.empty()) << "faketime is one of the packages the tests need";
  // RunProcess is used because the program started is faketime, with the tool as its argument.
  // Faketime preloads a library, and a build with AddressSanitizer would refuse to start behind it
  // unless the link order check is turned off.
  const ProcessResult r =
      RunProcess({faketime, "2024-01-15 12:34:56", BuiltProgram("vantrel-area"), "post", spec,
                  "--from", "A", "--to", "B", "--subject", "dated"},
                 ProcessOptions{dir.path(), {"ASAN_OPTIONS=verify_asan_link_order=0"}, "x\n", 60});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json m = ReadJson(1);
  // The date reads month, day, year, and the time is cut to the minute: 12:34:56 gives 12:34.
  EXPECT_EQ(m["date"], "01-15-24");
  EXPECT_EQ(m["time"], "12:34");
}

TEST_F(VantrelAreaTest, PostSetsTheMailKindBitOfTheHeader) {
  struct Case {
    std::vector<std::string> args;
    // The one bit expected among the three kind bits, whose sum 0x03800000 is the mask used below.
    uint32_t kindBit;
  };
  const Case cases[] = {
      {{}, 0x00800000},
      {{"--kind", "local"}, 0x00800000},
      {{"--kind", "echo"}, 0x01000000},
      {{"--kind", "net"}, 0x02000000},
  };
  Create();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The size before the post locates the new header. In the first round the file has 1024 bytes,
    // so the attributes are read at 1024 + 52 = 1076.
    const std::string before = ReadFileBytes(base + ".jhr");
    ASSERT_EQ(Post("kind", "x\n", cases[i].args), static_cast<int>(i + 1));
    // The new header starts where the header file ended.
    const uint32_t attributes = Le32(ReadFileBytes(base + ".jhr"), before.size() + 52);
    // Masking with all three kind bits and testing for equality also catches a second kind bit set
    // by mistake.
    EXPECT_EQ(attributes & 0x03800000u, cases[i].kindBit) << "case " << i;
    EXPECT_EQ(attributes & 0x00000001u, 1u) << "local flag, case " << i;
  }
}

TEST_F(VantrelAreaTest, PostNumbersMessagesOneAfterAnother) {
  Create();
  EXPECT_EQ(Post("one", "a\n"), 1);
  EXPECT_EQ(Post("two", "b\n"), 2);
  // An empty body is accepted, and reads back as no lines at all rather than one empty line.
  EXPECT_EQ(Post("three", ""), 3);
  EXPECT_EQ(Count(), "3\n");
  EXPECT_EQ(ReadJson(3)["lines"], Json::array());
}

TEST_F(VantrelAreaTest, PostTakesCrLfInputAndALastLineWithoutLineEnd) {
  Create();
  // CR LF counts as one line end, and the unfinished last line is given its own: both lines are
  // stored with a single CR.
  ASSERT_EQ(Post("ends", "first\r\nsecond"), 1);
  EXPECT_EQ(ReadFileBytes(base + ".jdt"), "first\rsecond\r");
  EXPECT_EQ(ReadJson(1)["lines"], Json::parse(R"(["first", "second"])"));
}

TEST_F(VantrelAreaTest, LongTextIsStoredWholeAndLeavesNoTemporaryFile) {
  Create();
  std::string body;
  std::vector<std::string> want;
  for (int i = 0; i < 120; ++i) {
    // The number and the changing letter make every line different, so a lost, repeated or swapped
    // piece shows in the comparison. The lines take 68 to 70 bytes with their newline, 8290 in
    // all.
    want.push_back("line " + std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i % 26)));
    body += want.back() + "\n";
  }
  ASSERT_GT(body.size(), 4000u);
  ASSERT_EQ(Post("long", body), 1);
  EXPECT_EQ(ReadJson(1)["lines"], Json(want));
  // The tool ran with this directory as its working directory, so a temporary file left there
  // would be listed.
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

TEST_F(VantrelAreaTest, ListGivesEveryMessageInReadingOrder) {
  Create();
  for (const char* subject : {"alpha", "beta", "gamma"}) Post(subject, "text\n");
  const Json list = ListJson();
  ASSERT_EQ(list.size(), 3u);
  for (size_t i = 0; i < list.size(); ++i) {
    // The listing carries header fields only; the text is left to read.
    EXPECT_EQ(KeysOf(list[i]), kHeaderKeys);
    EXPECT_EQ(list[i]["number"], i + 1);
  }
  EXPECT_EQ(list[0]["subject"], "alpha");
  EXPECT_EQ(list[2]["subject"], "gamma");
  EXPECT_EQ(list[1]["flags"], Json::parse(R"(["local", "unscanned"])"));
  // A message posted without --dest is listed with an address of zeros.
  EXPECT_EQ(list[1]["dest"], "0:0/0.0");
}

TEST_F(VantrelAreaTest, DeleteTakesAMessageOutOfListCountAndRead) {
  Create();
  for (const char* subject : {"alpha", "beta", "gamma"}) Post(subject, "text\n");
  ProcessResult r = Tool({"delete", spec, "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(), "2\n");
  const Json list = ListJson();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["number"], 1);
  // Deleting does not renumber: the third message keeps number 3, and a gap stays at 2.
  EXPECT_EQ(list[1]["number"], 3);
  EXPECT_EQ(Tool({"read", spec, "2"}).exitCode, 1);

  // A second delete of the same message finds nothing and changes nothing.
  const std::string header = ReadFileBytes(base + ".jhr");
  r = Tool({"delete", spec, "2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(ReadFileBytes(base + ".jhr"), header);
  EXPECT_EQ(Count(), "2\n");
}

TEST_F(VantrelAreaTest, ReadOfAMessageThatIsNotThereFails) {
  Create();
  Post("only", "text\n");
  // One number just past the last message and one far beyond it.
  for (const char* number : {"2", "99"}) {
    const ProcessResult r = Tool({"read", spec, number, "--json"});
    EXPECT_EQ(r.exitCode, 1) << number;
    EXPECT_EQ(r.out, "") << number;
    EXPECT_FALSE(r.err.empty()) << number;
  }
}

TEST_F(VantrelAreaTest, LastReadIsStoredPerUser) {
  Create();
  // A user with nothing stored yet reads as 0, with exit code left to the other tests.
  EXPECT_EQ(Tool({"lastread", spec, "7"}).out, "0\n");
  // The area has no messages, yet 42 is stored as given: the number is not checked against what
  // the area holds.
  EXPECT_EQ(Tool({"lastread", spec, "7", "42"}).exitCode, 0);
  EXPECT_EQ(Tool({"lastread", spec, "8", "5"}).exitCode, 0);
  EXPECT_EQ(Tool({"lastread", spec, "7"}).out, "42\n");
  EXPECT_EQ(Tool({"lastread", spec, "7", "43"}).exitCode, 0);
  EXPECT_EQ(Tool({"lastread", spec, "7"}).out, "43\n");
  EXPECT_EQ(Tool({"lastread", spec, "8"}).out, "5\n");
  // Three stores for two users give two records of 16 bytes. A store that appended instead of
  // updating user 7 in place would make it 48.
  EXPECT_EQ(ReadFileBytes(base + ".jlr").size(), 32u);
}

TEST_F(VantrelAreaTest, PersonViewsShowHeaderAndText) {
  Create();
  Post("Readable", "body line\n", {"--kludge", "MSGID: 1:2/3 00000001"});
  const ProcessResult list = Tool({"list", spec});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("Readable"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("1 message"), std::string::npos) << list.out;
  const ProcessResult read = Tool({"read", spec, "1"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("Subject: Readable\n"), std::string::npos) << read.out;
  // The view for people prints the control byte as "@"; the check after this one makes sure the
  // raw byte does not reach the terminal.
  EXPECT_NE(read.out.find("\n@MSGID: 1:2/3 00000001\nbody line\n"), std::string::npos)
      << read.out;
  EXPECT_EQ(read.out.find('\x01'), std::string::npos);
}

TEST_F(VantrelAreaTest, ListFitsAnEightyColumnTerminal) {
  Create();
  // Names and subject as long as JAM readers commonly allow.
  const ProcessResult post = Tool({"post", spec, "--from", std::string(36, 'f'), "--to",
                                   "Zoë " + std::string(32, 't'), "--subject",
                                   std::string(72, 's')},
                                  "text\n");
  ASSERT_EQ(post.exitCode, 0) << post.err;
  const ProcessResult list = Tool({"list", spec});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  size_t start = 0;
  while (start < list.out.size()) {
    const size_t end = list.out.find('\n', start);
    const std::string line = list.out.substr(start, end - start);
    size_t columns = 0;
    // Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx: "ë" is
    // two bytes and adds one column.
    for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(columns, 79u) << line;
    // A last line without a newline ends the loop here; npos + 1 wraps to 0 and would start again
    // from the top.
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TEST_F(VantrelAreaTest, BadArgumentsExitWithTwoAndTouchNothing) {
  // No area exists in this test. A missing area alone would exit with 1, so the expected 2 shows
  // that arguments are judged before the area is opened. 99999999999 is a well-formed number that
  // does not fit in 32 bits.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", spec},
      {"list"},
      {"list", spec, "extra"},
      {"list", spec, "--bogus"},
      {"list", spec, "--json=yes"},
      {"count", spec, "--json"},
      {"read", spec},
      {"read", spec, "abc"},
      {"read", spec, "0"},
      {"read", spec, "-3"},
      {"read", spec, "99999999999"},
      {"delete", spec},
      {"create", spec, "--max-msgs", "70000"},
      {"create", spec, "--keep-days"},
      {"post", spec, "--to", "B", "--subject", "S"},
      {"post", spec, "--from", "A", "--subject", "S"},
      {"post", spec, "--from", "A", "--to", "B"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S", "--kind", "bulk"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S", "--orig", "one:2/3"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S", "--from", "C"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S", "--private=1"},
      // Names, subject and control lines that code page 437 cannot hold.
      {"post", spec, "--from", "A", "--to", "B", "--subject", "日本"},
      {"post", spec, "--from", "€", "--to", "B", "--subject", "S"},
      {"post", spec, "--from", "A", "--to", "日本", "--subject", "S"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "bad \xff"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S", "--kludge", "PID: €"},
      {"lastread", spec},
      {"lastread", spec, "user"},
      {"lastread", spec, "7", "x"},
      {"lastread", spec, "7", "1", "2"},
      {"count", "J" + std::string(200, 'a')},
      {"check"},
      {"check", spec, "--repair=yes"},
      {"check", spec, "--json"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const ProcessResult r = Tool(args, "text\n");
    EXPECT_EQ(r.exitCode, 2) << shown << r.err;
    EXPECT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
  // Some of the cases are create and post commands, so this also shows that none got as far as
  // making the area.
  EXPECT_FALSE(HostFileExists(base + ".jhr"));
}

TEST_F(VantrelAreaTest, AreaPathsAreTakenUpToTheLengthTheAreaKeeps) {
  // The JAM class keeps 124 characters of a path; one more would name
  // another area.
  std::string longest = dir.path() + "/";
  // The subtraction on the next line is unsigned and would wrap if the temporary path were already
  // longer. With a path of 30 characters, slash included, 94 are appended.
  ASSERT_LT(longest.size(), 124u);
  longest.append(124 - longest.size(), 'x');
  ASSERT_EQ(Tool({"create", "J" + longest}).exitCode, 0);
  EXPECT_EQ(Tool({"count", "J" + longest}).out, "0\n");
  EXPECT_TRUE(HostFileExists(longest + ".jhr"));

  const std::string tooLong = longest + "y";
  for (const char* command : {"create", "count"}) {
    // Count matters as much as create: cut to 124 characters, the path would name the area made
    // above, and count would answer 0 instead of refusing.
    const ProcessResult r = Tool({command, "J" + tooLong});
    EXPECT_EQ(r.exitCode, 2) << command;
    EXPECT_FALSE(r.err.empty()) << command;
  }
  EXPECT_FALSE(HostFileExists(tooLong + ".jhr"));
}

TEST_F(VantrelAreaTest, MissingAreaExitsWithOneAndCreatesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"list", spec},
      {"list", spec, "--json"},
      {"read", spec, "1"},
      {"post", spec, "--from", "A", "--to", "B", "--subject", "S"},
      {"delete", spec, "1"},
      {"count", spec},
      {"lastread", spec, "7"},
      {"lastread", spec, "7", "1"},
      {"check", spec},
      {"check", spec, "--repair"},
      {"count", "X" + base},
  };
  for (const auto& args : cases) {
    const ProcessResult r = Tool(args, "text\n");
    // A type letter no format has is a bad argument, not a missing area.
    const int want = args[1][0] == 'X' ? 2 : 1;
    EXPECT_EQ(r.exitCode, want) << args[0] << " " << args[1] << r.err;
    EXPECT_FALSE(r.err.empty()) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  // Checked separately because StrayFiles passes over names that begin with "stats.".
  EXPECT_FALSE(HostFileExists(base + ".jhr"));
}

TEST_F(VantrelAreaTest, TextCodePage437CannotHoldIsRefusedBeforeTheAreaChanges) {
  Create();
  const std::string header = ReadFileBytes(base + ".jhr");
  ProcessResult r = Tool({"post", spec, "--from", "A", "--to", "B", "--subject", "S"}, "price: 5 €\n");
  // The same character in an option exits with 2. The message text comes from standard input, not
  // from the arguments, so here the code is 1.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  r = Tool({"post", spec, "--from", "A", "--to", "B", "--subject", "S"}, "bad \xff\xfe bytes\n");
  EXPECT_EQ(r.exitCode, 1);
  // One comparison covers both refused posts, the unmappable character and the bytes that are not
  // UTF-8.
  EXPECT_EQ(ReadFileBytes(base + ".jhr"), header);
  EXPECT_EQ(Count(), "0\n");
}

}  // namespace
}  // namespace vantrel::testing
