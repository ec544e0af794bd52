// vantrel-area list, read, copy and check as they stream and name what
// they cannot read: ranges, several messages at once, JSON written element
// by element and one object a line, ISO dates, the kind a copy keeps, the
// damaged messages named and passed over on request, and nothing from an
// area reaching the terminal with its control characters raw.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

using Json = nlohmann::ordered_json;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Goes from the highest byte down, so the bytes 00 FF FF 7F give 0x7FFFFF00. The test in the loop
// head comes before the decrement because an unsigned index cannot fall below 0. at() throws when
// a file is too short, instead of reading past its end.
uint32_t Le32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes.at(offset + i));
  return v;
}

// Replaces bytes in place, so the offsets of everything behind the patch stay right. The offset
// must lie within the file, or replace throws.
void Patch(const std::string& path, size_t offset, const std::string& bytes) {
  std::string all = ReadFileBytes(path);
  all.replace(offset, bytes.size(), bytes);
  WriteFileBytes(path, all);
}

// Splits without keeping the newlines. "a\nb\n" gives two elements and no empty third one, an
// empty text gives none, and a last line without a newline is still taken. Tests can therefore
// compare the size with the number of objects printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Some tests give spec another area. HeaderOffset reads the files under base, so base has to be
// changed along with spec wherever the offset is wanted.
class VantrelAreaStreamTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.Join("stats");
  std::string spec = "J" + base;

  // Built by appending: g++ 12's Release build misreads a prefix
  // concatenation here as an overlapping copy.
  std::string Spec(char letter, const std::string& name) {
    std::string s(1, letter);
    s += dir.Join(name);
    return s;
  }

  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, dir.path(), input);
  }

  // An area of `count` messages "Message 1" ... with two text lines each.
  void Fill(const std::string& area, int count, std::vector<std::string> extra = {}) {
    // With a count of 0 the loop is passed over and the area exists but is empty.
    ASSERT_EQ(Tool({"create", area}).exitCode, 0);
    for (int i = 1; i <= count; ++i) {
      std::vector<std::string> args = {"post",      area,  "--from", "Robot " + std::to_string(i),
                                       "--to",      "All", "--subject",
                                       "Message " + std::to_string(i)};
      args.insert(args.end(), extra.begin(), extra.end());
      const ProcessResult r = Tool(args, "line one of " + std::to_string(i) + "\nline two\n");
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }

  // Runs list --json with the given options and keeps the numbers in the order they were printed.
  // After a failed command it returns an empty list without parsing, because output that is no
  // JSON would make the parser throw.
  std::vector<int> ListedNumbers(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"list", spec, "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult r = Tool(all);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> out;
    if (r.exitCode != 0) return out;
    for (const Json& m : Json::parse(r.out)) out.push_back(m["number"].get<int>());
    return out;
  }

  // Where message `index` (0-based) of the JAM area has its header.
  uint32_t HeaderOffset(size_t index) { return Le32(ReadFileBytes(base + ".jdx"), 8 * index + 4); }
};

TEST_F(VantrelAreaStreamTest, ListOutputIsWhatItAlwaysWas) {
  Fill(spec, 2);
  const ProcessResult r = Tool({"list", spec});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The time of posting is not known to the test, so date and time come from read and are set into
  // the expected rows.
  const Json one = Json::parse(Tool({"read", spec, "1", "--json"}).out);
  const Json two = Json::parse(Tool({"read", spec, "2", "--json"}).out);
  // Builds one row as list should print it: the number right-aligned in 6 columns, the names in
  // 16, the subject in 20, with a space between columns. resize pads a short text and would cut a
  // long one. Number 1 starts with five spaces.
  auto row = [](const std::string& number, const Json& m) {
    std::string from = m["from"].get<std::string>();
    from.resize(16, ' ');
    std::string subject = m["subject"].get<std::string>();
    subject.resize(20, ' ');
    return std::string(6 - number.size(), ' ') + number + " " + from + " All              " +
           subject + " " + m["date"].get<std::string>() + " " + m["time"].get<std::string>() +
           "\n";
  };
  EXPECT_EQ(r.out, "Number From             To               Subject              Date     Time\n" +
                       row("1", one) + row("2", two) + "2 messages\n");
}

// Off a terminal (a pipe, as here and under cron) no progress line is ever
// drawn, and --quiet changes nothing else.
TEST_F(VantrelAreaStreamTest, ListAndCopyDrawNoProgressOffATerminalAndTakeQuiet) {
  Fill(spec, 3);
  const std::string target = "S" + dir.Join("copy");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", spec}, {"list", spec, "--json"}}) {
    const ProcessResult plain = Tool(args);
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const ProcessResult silenced = Tool(quiet);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(silenced.exitCode, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(silenced.err, "");
    // The option may affect the progress line alone, so both runs must print the same bytes.
    EXPECT_EQ(plain.out, silenced.out);
  }
  const ProcessResult copy = Tool({"copy", spec, target, "--quiet"});
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_EQ(copy.err, "");
  // The closing count is a result and not progress, so --quiet leaves it in place.
  EXPECT_EQ(copy.out, "copied 3 of 3 messages\n");
}

// The same for check, which shows its progress on a terminal only.
TEST_F(VantrelAreaStreamTest, CheckDrawsNoProgressOffATerminalAndTakesQuiet) {
  for (char letter : {'J', 'S', 'F'}) {
    SCOPED_TRACE(letter);
    // The letter is part of the name too, which keeps the three areas apart in the one directory.
    const std::string area = Spec(letter, std::string("check") + letter);
    Fill(area, 3);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", area}, {"check", area, "--repair"}}) {
      const ProcessResult plain = Tool(args);
      std::vector<std::string> quiet = args;
      quiet.push_back("--quiet");
      const ProcessResult silenced = Tool(quiet);
      EXPECT_EQ(plain.exitCode, 0) << plain.err;
      EXPECT_EQ(silenced.exitCode, 0) << silenced.err;
      EXPECT_EQ(plain.err, "");
      EXPECT_EQ(silenced.err, "");
      // On an undamaged area --repair prints the same line as a plain check, as there is nothing
      // to mend.
      EXPECT_EQ(plain.out, "area " + area + " is clean\n");
      EXPECT_EQ(silenced.out, plain.out);
    }
  }
}

TEST_F(VantrelAreaStreamTest, JsonIsOneArrayWrittenAsOneDumpOfItWould) {
  // None, one and several elements are the cases where writing an array piece by piece differs: no
  // element at all, no comma, and commas between.
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    spec = Spec('J', "json" + std::to_string(count));
    Fill(spec, count);
    const ProcessResult list = Tool({"list", spec, "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const Json parsed = Json::parse(list.out);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(count));
    // Parsing and dumping again must give the same bytes, indentation included. This works because
    // Json is the ordered kind, which keeps keys as they were read; the plain kind would sort
    // them.
    EXPECT_EQ(list.out, parsed.dump(2) + "\n");
    // One object a line, the same objects.
    const ProcessResult lines = Tool({"list", spec, "--json-lines"});
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    const std::vector<std::string> each = Lines(lines.out);
    ASSERT_EQ(each.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < each.size(); ++i) EXPECT_EQ(Json::parse(each[i]), parsed[i]);
  }
}

TEST_F(VantrelAreaStreamTest, ListTakesARange) {
  Fill(spec, 6);
  // Leaves a gap in the numbers, so the cases can tell a message's number from its place in the
  // list.
  ASSERT_EQ(Tool({"delete", spec, "5"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::vector<int> numbers;
  };
  // --last counts messages that exist, so 2 gives 4 and 6. The others then work on that choice:
  // the last three are 3, 4 and 6, of which --limit 1 leaves 3; the last four are 2, 3, 4 and 6,
  // of which --from 3 leaves three. Starting past the end is an empty list and no error.
  const Case cases[] = {
      {{}, {1, 2, 3, 4, 6}},
      {{"--from", "3"}, {3, 4, 6}},
      {{"--from", "5"}, {6}},
      {{"--from", "7"}, {}},
      {{"--limit", "2"}, {1, 2}},
      {{"--from", "2", "--limit", "3"}, {2, 3, 4}},
      {{"--last", "2"}, {4, 6}},
      {{"--last", "9"}, {1, 2, 3, 4, 6}},
      {{"--last", "3", "--limit", "1"}, {3}},
      {{"--last", "4", "--from", "3"}, {3, 4, 6}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    EXPECT_EQ(ListedNumbers(c.args), c.numbers);
  }
  // The count line counts what was listed.
  EXPECT_TRUE(Has(Tool({"list", spec, "--limit", "2"}).out, "\n2 messages\n"));
  // Counting starts at 1, so 0 is refused like a word, and the two JSON forms exclude each other.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--from", "0"}, {"--limit", "0"}, {"--last", "x"},
        {"--json", "--json-lines"}}) {
    std::vector<std::string> args = {"list", spec};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(Tool(args).exitCode, 2) << bad[0];
  }
}

TEST_F(VantrelAreaStreamTest, ReadTakesSeveralNumbersAndGivesTheDateInIso8601) {
  Fill(spec, 3);
  const ProcessResult one = Tool({"read", spec, "2", "--json"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const Json m = Json::parse(one.out);
  // A single number gives a bare object; more than one, as below, gives an array.
  ASSERT_TRUE(m.is_object());
  // MM-DD-YY and HH:MM beside it, the same moment.
  const std::string date = m["date"], time = m["time"], written = m["written"];
  // Puts the parts in a new order: "03-09-24" and "14:05" become 2024-03-09T14:05:00. The seconds
  // are expected as 00.
  EXPECT_EQ(written, "20" + date.substr(6, 2) + "-" + date.substr(0, 2) + "-" +
                         date.substr(3, 2) + "T" + time.substr(0, 5) + ":00");

  const ProcessResult several = Tool({"read", spec, "3", "1", "--json"});
  ASSERT_EQ(several.exitCode, 0) << several.err;
  const Json array = Json::parse(several.out);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2u);
  // The order asked for is kept, 3 before 1, and not the order in the area.
  EXPECT_EQ(array[0]["subject"], "Message 3");
  EXPECT_EQ(array[1]["subject"], "Message 1");
  EXPECT_EQ(several.out, array.dump(2) + "\n");
  EXPECT_EQ(array[1], Json::parse(Tool({"read", spec, "1", "--json"}).out));

  const ProcessResult lines = Tool({"read", spec, "1", "2", "--json-lines"});
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  ASSERT_EQ(Lines(lines.out).size(), 2u);
  EXPECT_EQ(Json::parse(Lines(lines.out)[1])["subject"], "Message 2");

  // A missing number among them: the others are shown, the exit is 1.
  const ProcessResult text = Tool({"read", spec, "1", "9", "3"});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_TRUE(Has(text.err, "holds no message 9")) << text.err;
  EXPECT_TRUE(Has(text.out, "Subject: Message 1\n")) << text.out;
  EXPECT_TRUE(Has(text.out, "Subject: Message 3\n")) << text.out;
  // The output is that of two single reads with one newline between them. The missing message 9
  // leaves no gap on standard output, since its complaint goes to standard error.
  EXPECT_EQ(text.out, Tool({"read", spec, "1"}).out + "\n" + Tool({"read", spec, "3"}).out);
}

TEST_F(VantrelAreaStreamTest, CopyKeepsTheKindOrTakesItFromKind) {
  // Message 1 of each source is local mail without a destination, which
  // *.MSG reads as 1:0/0.
  struct Case {
    const char* what;
    char from;
    std::vector<std::string> postArgs;
    std::vector<std::string> copyArgs;
    uint32_t kindBit;
  };
  // --kind fills in a kind where the source leaves it open, as the *.MSG messages here do. A JAM
  // message posted as echo stays echo although the copy asks for net.
  const Case cases[] = {
      {"*.MSG without a destination", 'F', {}, {}, 0x00800000},
      {"*.MSG with --kind echo", 'F', {}, {"--kind", "echo"}, 0x01000000},
      {"*.MSG with --kind net", 'F', {}, {"--kind", "net"}, 0x02000000},
      {"JAM echomail", 'J', {"--kind", "echo"}, {}, 0x01000000},
      {"JAM echomail, --kind ignored", 'J', {"--kind", "echo"}, {"--kind", "net"}, 0x01000000},
      {"JAM netmail", 'J', {"--kind", "net", "--dest", "2:250/14"}, {}, 0x02000000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Numbers the areas, so that each case copies from a new source into a new target.
    const std::string name = std::to_string(++n);
    const std::string source = Spec(c.from, "src" + name);
    const std::string targetBase = dir.Join("dst" + name);
    Fill(source, 1, c.postArgs);
    std::vector<std::string> args = {"copy", source, "J" + targetBase};
    args.insert(args.end(), c.copyArgs.begin(), c.copyArgs.end());
    const ProcessResult r = Tool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first message header follows the 1024 bytes of the JAM file header, and its attributes
    // stand 52 bytes into it.
    const uint32_t attributes = Le32(ReadFileBytes(targetBase + ".jhr"), 1024 + 52);
    // The mask joins the three kind bits of the cases. Comparing the whole masked value also fails
    // when a second kind bit is set beside the right one.
    EXPECT_EQ(attributes & 0x03800000u, c.kindBit);
  }
  // An unknown kind is a wrong argument, so the code is 2.
  EXPECT_EQ(Tool({"copy", spec, Spec('J', "x"), "--kind", "mail"}).exitCode, 2);
}

TEST_F(VantrelAreaStreamTest, ControlCharactersFromAnAreaNeverReachTheTerminal) {
  // *.MSG file names as check names them.
  const std::string fido = Spec('F', "netmail");
  Fill(fido, 1);
  // The file name itself holds an escape character. check has to complain about the file, yet
  // print the name with a dot in that character's place.
  WriteFileBytes(dir.Join("netmail") + "/2\x1b[31m.msg", "x");
  const ProcessResult check = Tool({"check", fido});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_TRUE(Has(check.out, "2.[31m.msg")) << check.out;
  EXPECT_FALSE(Has(check.out, "\x1b")) << check.out;

  // A name and subject as another program stored them.
  Fill(spec, 1);
  // The fixed part of the header takes 76 bytes and the first subfield's own header 8 more, so
  // this overwrites the first character of that subfield's text. The length stays the same and the
  // message remains readable.
  Patch(base + ".jhr", HeaderOffset(0) + 76 + 8, "\x1b");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", spec}, {"read", spec, "1"}}) {
    const ProcessResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(Has(r.out, "\x1b")) << args[0];
  }

  // A refused character that is a control of its own (CSI, U+009B) is
  // named by its code point only.
  const ProcessResult post =
      Tool({"post", spec, "--from", "A", "--to", "B", "--subject", "x\xc2\x9b" "31m"}, "t\n");
  // The bytes C2 9B are U+009B in UTF-8. The literal above is split after \x9b because the digits
  // 3 and 1 would otherwise be read as part of the hex escape.
  EXPECT_EQ(post.exitCode, 2);
  EXPECT_TRUE(Has(post.err, "U+009B")) << post.err;
  EXPECT_FALSE(Has(post.err, "\xc2\x9b")) << post.err;
}

TEST_F(VantrelAreaStreamTest, ATextLineThatWouldTurnIntoAControlLineIsRefused) {
  // An empty area, so the count at the end shows whether the refused text was stored.
  Fill(spec, 0);
  const ProcessResult r =
      Tool({"post", spec, "--from", "A", "--to", "B", "--subject", "S"}, "fine\n\x01MSGID: 1\n");
  EXPECT_EQ(r.exitCode, 1);
  // Lines are counted from 1. The exit code is 1 and not 2, because the fault lies in the text and
  // not in the arguments.
  EXPECT_TRUE(Has(r.err, "text line 2 starts with the control-line character 1")) << r.err;
  EXPECT_EQ(Tool({"count", spec}).out, "0\n");
}

// An area of three messages whose second is damaged as each format can be:
// a JAM header that lost its signature, a Squish index entry that points
// past the end of the data file, a *.MSG file cut inside its header.
class VantrelAreaDamagedTest : public VantrelAreaStreamTest,
                               public ::testing::WithParamInterface<char> {
 protected:
  // Runs before each test and damages the second message of a sound area. Asserts that fail here
  // keep the test body from running, so no test works on an area that was not damaged as planned.
  void SetUp() override {
    spec = Spec(GetParam(), "damaged");
    Fill(spec, 3);
    const ProcessResult listed = Tool({"list", spec, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The numbers must be taken before the damage, while list can still show all three messages.
    for (const Json& m : Json::parse(listed.out)) numbers.push_back(m["number"].get<int>());
    ASSERT_EQ(numbers.size(), 3u);
    const std::string path = dir.Join("damaged");
    switch (GetParam()) {
      case 'J':
        // HeaderOffset looks under base, which still names the fixture's default area until this
        // line.
        base = path;
        Patch(path + ".jhr", HeaderOffset(1), "XAM");
        break;
      case 'S':
        // Index entries are 12 bytes, so the second one starts at 12, with the offset of its
        // message first: 0x7FFFFF00. The length 4 is given because the string starts with a zero
        // byte and would otherwise come out empty.
        Patch(path + ".sqi", 12, std::string("\x00\xff\xff\x7f", 4));
        break;
      case 'F': {
        const std::string file = path + "/" + std::to_string(numbers[1]) + ".msg";
        // A *.MSG header is 190 bytes long, so 100 bytes end in the middle of it.
        WriteFileBytes(file, ReadFileBytes(file).substr(0, 100));
        break;
      }
    }
    // The area's own check sees the damage.
    const ProcessResult check = Tool({"check", spec});
    ASSERT_EQ(check.exitCode, 1) << check.out << check.err;
  }

  // Stops at the opening bracket because the reason behind it differs from format to format.
  std::string Damaged() const { return "message " + std::to_string(numbers[1]) + ": damaged ("; }

  std::vector<int> numbers;
};

TEST_P(VantrelAreaDamagedTest, ListNamesTheDamagedMessageAndShowsTheOthers) {
  for (const char* form : {"", "--json", "--json-lines"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> args = {"list", spec};
    // The empty form stands for the plain table and must not be passed on as an empty argument.
    if (*form != '\0') args.push_back(form);
    const ProcessResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, Damaged())) << r.err;
    // The complaint ends with the command that examines this very area, ready to be copied.
    EXPECT_TRUE(Has(r.err, "; vantrel-area check " + spec + "\n")) << r.err;
    EXPECT_TRUE(Has(r.out, "Message 1")) << r.out;
    // Message 3 comes after the damaged one, so finding it shows that list went on; the exit code
    // still reports the loss.
    EXPECT_TRUE(Has(r.out, "Message 3")) << r.out;
    EXPECT_FALSE(Has(r.out, "Message 2")) << r.out;
  }
}

TEST_P(VantrelAreaDamagedTest, ReadOfTheDamagedMessageSaysSo) {
  const ProcessResult r = Tool({"read", spec, std::to_string(numbers[1])});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, Damaged())) << r.err;
  EXPECT_EQ(r.out, "");
  // Damage to one message must not keep its neighbour from being read.
  EXPECT_EQ(Tool({"read", spec, std::to_string(numbers[2])}).exitCode, 0);
}

TEST_P(VantrelAreaDamagedTest, CopyStopsAtTheDamagedMessageUnlessToldToSkipIt) {
  // Into a format other than the source's.
  const char other = GetParam() == 'J' ? 'S' : 'J';
  const ProcessResult stopped = Tool({"copy", spec, Spec(other, "stopped")});
  EXPECT_EQ(stopped.exitCode, 1);
  // Message 1 was copied before the stop, hence 1 of 3, and message 3 is not tried.
  EXPECT_TRUE(Has(stopped.err, "copied 1 of 3; stopped at " + Damaged())) << stopped.err;

  const ProcessResult skipped = Tool({"copy", spec, Spec(other, "skipped"), "--skip-damaged"});
  // Skipping on request still exits with 1, so that a script notices the copy is incomplete.
  EXPECT_EQ(skipped.exitCode, 1);
  EXPECT_TRUE(Has(skipped.err, Damaged())) << skipped.err;
  EXPECT_TRUE(Has(skipped.out, "copied 2 of 3 messages\n")) << skipped.out;
  // The target holds messages 1 and 3, counted anew from its own files and not taken from what
  // copy claimed.
  EXPECT_EQ(Tool({"count", Spec(other, "skipped")}).out, "2\n");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, VantrelAreaDamagedTest, ::testing::Values('J', 'S', 'F'),
                         [](const ::testing::TestParamInfo<char>& param) {
                           // Turns the letter into a string of one character, since a test name
                           // has to be text.
                           return std::string(1, param.param);
                         });

}  // namespace
}  // namespace vantrel::testing
