// vantrel-area as a new sysop meets it: --help and --version, a SPEC
// without its type letter, and text that code page 437 cannot hold, named
// by its line and character or transliterated on request.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

using Json = nlohmann::json;

// Tests that post work on spec, which is not const: a test may point it at another area, and Count
// then follows. Helpers run the tool with the temporary directory as working directory; a test
// that needs another one calls RunProcess itself.
class VantrelAreaTextTest : public ::testing::Test {
 protected:
  TempDir dir;
  // This initializer calls Spec, which reads dir, so dir has to stay declared above it.
  std::string spec = Spec('J', "stats");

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

  int Count() {
    const ProcessResult r = Tool({"count", spec});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Gives -1 after a failed run, which no expected count equals, instead of letting stoi throw
    // on missing output.
    return r.exitCode == 0 ? std::stoi(r.out) : -1;
  }
};

TEST_F(VantrelAreaTextTest, HelpAndVersionAnswerOnStandardOutput) {
  const ProcessResult help = Tool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  // Every command and every argument is explained.
  for (const char* part : {"create SPEC", "list SPEC", "read SPEC NUMBER", "post SPEC",
                           "delete SPEC NUMBER", "count SPEC", "lastread SPEC USER", "check SPEC",
                           "copy SPEC TARGET", "stopped at message K: CAUSE",
                           "USER     a user number", "kept\n         by Squish only",
                           "--transliterate", "34,000 characters"}) {
    // The fragments are matched literally. "kept\n         by Squish only" includes the line break
    // and the indentation, so rewrapping the help text fails here.
    EXPECT_TRUE(Has(help.out, part)) << part;
  }
  const ProcessResult version = Tool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("vantrel-area ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  // The prefix and the newline alone would satisfy the checks above; the extra length proves that
  // something stands between them.
  EXPECT_GT(version.out.size(), std::string("vantrel-area \n").size());
}

TEST_F(VantrelAreaTextTest, ASpecWithoutATypeLetterSaysWhichLettersThereAre) {
  // Three ways to get it wrong: a path with no letter in front, a letter that names no format, and
  // a single letter with no path after it.
  for (const std::string& bad : {dir.Join("stats"), Spec('X', "stats"), std::string("Q")}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"create", bad}, {"count", bad}, {"list", bad}}) {
      const ProcessResult r = Tool(args);
      EXPECT_EQ(r.exitCode, 2) << bad;
      EXPECT_TRUE(Has(r.err, "SPEC starts with J (JAM), S (Squish) or F (*.MSG), then the path"))
          << r.err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VantrelAreaTextTest, ARelativeSquishPathTooLongOnceMadeAbsoluteIsRefused) {
  // The current directory takes 70 characters and more: with it in front,
  // the base path passes the 80 that Squish keeps.
  const std::string deep = dir.Join(std::string(70, 'd'));
  std::filesystem::create_directories(deep);
  ProcessOptions options;
  // The tool must start in the deep directory for the relative path to grow, and Tool fixes the
  // working directory to dir.path().
  options.workDir = deep;
  for (const char* command : {"create", "count"}) {
    const ProcessResult r =
        RunProcess({BuiltProgram("vantrel-area"), command, "Sstats-of-this-system"}, options);
    EXPECT_EQ(r.exitCode, 2) << command;
    EXPECT_TRUE(Has(r.err, "Squish area path longer than 80 characters once made absolute"))
        << r.err;
  }
  // Empty even after create, so the path was refused before a file was made.
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(VantrelAreaTextTest, ACharacterCodePage437LacksIsNamedWithItsLine) {
  ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
  struct Case {
    std::vector<std::string> options;
    std::string text;
    // 1 when the message text from standard input is at fault, 2 when an option's value is.
    int exitCode;
    // Part of standard error, not all of it. Where it ends in "form\n", it also requires that the
    // hint about --transliterate is missing, because that case already uses the option.
    std::string complaint;
  };
  // Lines of the text and repeated --kludge options are both counted from 1: the second kludge is
  // reported as "--kludge 2".
  const std::vector<Case> cases = {
      {{}, "fine\nprice: 5 \xE2\x82\xAC\n", 1,
       "line 2 of the message text: the character '\xE2\x82\xAC' (U+20AC) has no code page 437 "
       "form (see --transliterate)"},
      {{}, "a\nb\nbad \xFF bytes\n", 1, "line 3 of the message text: byte 0xFF is not UTF-8"},
      {{"--transliterate"}, "ok\n\xE4\xB8\xAD\n", 1,
       "line 2 of the message text: the character '\xE4\xB8\xAD' (U+4E2D) has no code page 437 "
       "form\n"},
      {{"--subject", "5 \xE2\x82\xAC"}, "x\n", 2, "--subject: the character '\xE2\x82\xAC'"},
      {{"--kludge", "PID: a", "--kludge", "TZUTC: \xE2\x80\x94"}, "x\n", 2,
       "--kludge 2: the character '\xE2\x80\x94' (U+2014)"},
      // Code page 437 keeps \xC3\xAC in the byte that also ends a line softly:
      // stored, it would read back as two lines.
      {{}, "ok\ncos\xC3\xAC \xC3\xA8\n", 1,
       "line 2 of the message text: the character '\xC3\xAC' (U+00EC) is the soft line end in "
       "code page 437 (see --transliterate)"},
      {{"--subject", "cos\xC3\xAC"}, "x\n", 2,
       "--subject: the character '\xC3\xAC' (U+00EC) is the soft line end"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"post", spec, "--from", "A", "--to", "B"};
    // A repeated option is itself refused, so the default subject is left out when the case brings
    // its own. Only the first option is looked at: a new case with a subject has to put --subject
    // first.
    if (c.options.empty() || c.options[0] != "--subject") {
      args.insert(args.end(), {"--subject", "S"});
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = Tool(args, c.text);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.text;
    EXPECT_TRUE(Has(r.err, c.complaint)) << r.err;
  }
  // One count after all the cases: none of the refused posts stored a message.
  EXPECT_EQ(Count(), 0);
}

TEST_F(VantrelAreaTextTest, TransliterateReplacesWhatCodePage437Lacks) {
  ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
  // The names and the text go through iconv's transliteration; what CP437
  // holds (ü, é) is kept as it is.
  const ProcessResult r = Tool({"post", spec, "--from", "J\xC3\xBCrgen \xE2\x80\x9CJ\xE2\x80\x9D",
                                "--to", "All", "--subject", "\xE2\x82\xAC prices", "--transliterate"},
                               "it\xE2\x80\x99s 5 \xE2\x82\xAC, caf\xC3\xA9\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ProcessResult read = Tool({"read", spec, "1", "--json"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const Json message = Json::parse(read.out);
  // The curly quotes become plain ones, while the "ü" between them and the start of the name is
  // left alone.
  EXPECT_EQ(message["from"], "J\xC3\xBCrgen \"J\"");
  // A replacement can be longer than what it replaces: one euro sign becomes three letters.
  EXPECT_EQ(message["subject"], "EUR prices");
  EXPECT_EQ(message["lines"][0], "it's 5 EUR, caf\xC3\xA9");
}

TEST_F(VantrelAreaTextTest, TheSoftLineEndLetterIsTransliteratedAndReadsBackAsPosted) {
  for (const char letter : {'J', 'S', 'F'}) {
    // The letter is part of the base name as well, so the three formats keep separate areas in the
    // one directory.
    spec = Spec(letter, std::string("soft") + letter);
    ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
    const ProcessResult r = Tool({"post", spec, "--from", "A", "--to", "B", "--subject", "S",
                                  "--transliterate"},
                                 "cos\xC3\xAC \xC3\xA8 vero\nsecond\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A *.MSG area numbers its first message 2.
    const ProcessResult read = Tool({"read", spec, letter == 'F' ? "2" : "1", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const Json message = Json::parse(read.out);
    // Guards the two index accesses below. It asks for at least two lines, so further lines after
    // the text are allowed.
    ASSERT_GE(message["lines"].size(), 2u) << read.out;
    // Only "ì" is replaced; "è" has a code page 437 form and stays. Had "ì" been stored as the
    // soft line end, the first line would break after "cos" and "second" would no longer be at
    // index 1.
    EXPECT_EQ(message["lines"][0], "cosi \xC3\xA8 vero") << letter;
    EXPECT_EQ(message["lines"][1], "second") << letter;
  }
}

}  // namespace
}  // namespace vantrel::testing
