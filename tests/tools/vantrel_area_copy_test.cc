// vantrel-area copy between the formats, run as a sysop runs it: every
// message read back from the target as it was in the source, the control
// lines a format writes itself never doubled, what the target could not
// hold reported, and a copy that stops saying how far it got.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

using Json = nlohmann::json;

// The control lines of a read --json view: those kept apart and those in
// the text, without their character 1.
std::vector<std::string> ControlOf(const Json& view) {
  std::vector<std::string> out =
      view.value("control", Json::array()).get<std::vector<std::string>>();
  for (const std::string& line : view["lines"].get<std::vector<std::string>>()) {
    if (!line.empty() && line[0] == '\x01') out.push_back(line.substr(1));
  }
  return out;
}

// The text lines, without control lines and the empty lines at the end.
std::vector<std::string> TextOf(const Json& view) {
  std::vector<std::string> out;
  for (const std::string& line : view["lines"].get<std::vector<std::string>>()) {
    if (line.empty() || line[0] != '\x01') out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The flags the message carries, without those the format derives itself.
std::vector<std::string> FlagsOf(const Json& view) {
  std::vector<std::string> out;
  for (const std::string& flag : view["flags"].get<std::vector<std::string>>()) {
    if (flag != "unscanned") out.push_back(flag);
  }
  return out;
}

class VantrelAreaCopyTest : public ::testing::Test {
 protected:
  TempDir dir;

  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, dir.path(), input);
  }

  // Built by appending: g++ 12's Release build misreads a prefix
  // concatenation here as an overlapping copy.
  std::string Spec(char letter, const std::string& name) {
    std::string s(1, letter);
    s += dir.Join(name);
    return s;
  }

  void Post(const std::string& spec, std::vector<std::string> args, const std::string& body) {
    args.insert(args.begin(), {"post", spec});
    const ProcessResult r = Tool(args, body);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  Json Read(const std::string& spec, const std::string& number) {
    const ProcessResult r = Tool({"read", spec, number, "--json"});
    EXPECT_EQ(r.exitCode, 0) << spec << " " << number << ": " << r.err;
    return r.exitCode == 0 ? Json::parse(r.out) : Json::object();
  }

  std::vector<std::string> Numbers(const std::string& spec) {
    const ProcessResult r = Tool({"list", spec, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    if (r.exitCode != 0) return out;
    for (const Json& m : Json::parse(r.out)) out.push_back(std::to_string(m["number"].get<int>()));
    return out;
  }

  void Create(const std::string& spec) {
    const ProcessResult r = Tool({"create", spec});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(VantrelAreaCopyTest, EveryMessageArrivesWholeInEveryOtherFormat) {
  struct Case {
    char from;
    char to;
  };
  const Case cases[] = {{'J', 'S'}, {'S', 'F'}, {'F', 'J'}, {'J', 'F'}, {'S', 'J'}, {'F', 'S'},
                        {'F', 'F'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.from) + " to " + std::string(1, c.to));
    const std::string source = Spec(c.from, std::string("src") + c.from + c.to);
    // The target does not exist yet: copy creates it.
    const std::string target = Spec(c.to, std::string("dst") + c.from + c.to);
    Create(source);
    Post(source,
         {"--from", "Sysop Name", "--to", "All", "--subject", "Netmail", "--kind", "net",
          "--orig", "2:250/12.3", "--dest", "1:100/5.7", "--private", "--kludge",
          "MSGID: 2:250/12.3 0badcafe", "--kludge", "PID: test 1"},
         "Hello\nsecond line\n");
    Post(source, {"--from", "Robot", "--to", "Sysop", "--subject", "Daily"}, "one\n\ntwo\n");
    Post(source,
         {"--from", "A", "--to", "B", "--subject", "Zone 2", "--kind", "net", "--orig",
          "2:250/12", "--dest", "2:250/14"},
         "node to node\n");

    const ProcessResult r = Tool({"copy", source, target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nothing lost, but for the kind of a JAM netmail in Squish: JAM keeps
    // the kind and the addresses in its header, a Squish message shows
    // netmail only by its address lines, and JAM gave none.
    const std::string lost = c.from == 'J' && c.to == 'S'
                                 ? "message 1 (now 1): kind netmail not kept\n"
                                   "message 3 (now 3): kind netmail not kept\n"
                                 : "";
    EXPECT_EQ(r.out, lost + "copied 3 of 3 messages\n");
    const std::vector<std::string> was = Numbers(source);
    const std::vector<std::string> now = Numbers(target);
    ASSERT_EQ(was.size(), 3u);
    ASSERT_EQ(now.size(), 3u);
    for (size_t i = 0; i < was.size(); ++i) {
      const Json a = Read(source, was[i]);
      const Json b = Read(target, now[i]);
      for (const char* field : {"from", "to", "subject", "date"}) {
        EXPECT_EQ(a[field], b[field]) << field << " of message " << was[i];
      }
      // A message without addresses reads in *.MSG with the default zone.
      for (const char* field : {"orig", "dest"}) {
        if (c.to == 'F' && a[field] == "0:0/0.0") continue;
        EXPECT_EQ(a[field], b[field]) << field << " of message " << was[i];
      }
      EXPECT_EQ(a["time"].get<std::string>().substr(0, 5),
                b["time"].get<std::string>().substr(0, 5));
      EXPECT_EQ(FlagsOf(a), FlagsOf(b)) << "message " << was[i];
      EXPECT_EQ(TextOf(a), TextOf(b)) << "message " << was[i];
      // Each control line of the source once in the target, and no line
      // the target format wrote itself twice.
      std::vector<std::string> control = ControlOf(b);
      for (const std::string& line : ControlOf(a)) {
        const bool addressLine = line.rfind("INTL", 0) == 0 || line.rfind("FMPT", 0) == 0 ||
                                 line.rfind("TOPT", 0) == 0;
        if (addressLine && c.to == 'J') continue;  // JAM keeps addresses as fields
        EXPECT_EQ(std::count(control.begin(), control.end(), line), 1) << line;
      }
      std::sort(control.begin(), control.end());
      EXPECT_EQ(std::adjacent_find(control.begin(), control.end()), control.end())
          << "a control line twice in message " << now[i];
    }
  }
}

TEST_F(VantrelAreaCopyTest, WhatTheTargetCannotHoldIsReportedPerMessage) {
  const std::string source = Spec('J', "long");
  Create(source);
  const std::string longName(45, 'N');
  const std::string longSubject(90, 's');
  Post(source, {"--from", "Short", "--to", "All", "--subject", "fits"}, "a\n");
  Post(source, {"--from", longName, "--to", "All", "--subject", longSubject}, "b\n");
  struct Case {
    char to;
    std::vector<std::string> losses;
  };
  const Case cases[] = {{'S', {"from cut to", "subject cut to"}},
                        {'F', {"from cut to", "subject cut to"}}};
  for (const Case& c : cases) {
    const ProcessResult r = Tool({"copy", source, Spec(c.to, "cut")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the second message lost something; the report names it and the
    // number it has now.
    EXPECT_EQ(r.out.find("message 1 "), std::string::npos) << r.out;
    const size_t at = r.out.find("message 2 (now ");
    ASSERT_NE(at, std::string::npos) << r.out;
    for (const std::string& loss : c.losses) EXPECT_TRUE(Has(r.out, loss)) << r.out;
    EXPECT_TRUE(Has(r.out, "copied 2 of 2 messages\n")) << r.out;
  }
}

TEST_F(VantrelAreaCopyTest, ACopyThatStopsSaysHowFarItGot) {
  const std::string source = Spec('J', "src");
  Create(source);
  Post(source, {"--from", "A", "--to", "B", "--subject", "1"}, "first\n");
  Post(source, {"--from", "A", "--to", "B", "--subject", "2"}, std::string(40000, 'x') + "\n");
  Post(source, {"--from", "A", "--to", "B", "--subject", "3"}, "third\n");

  // A text longer than a Squish message holds stops the copy before it.
  const std::string squish = Spec('S', "dst");
  ProcessResult r = Tool({"copy", source, squish});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err,
                  "copied 1 of 3; stopped at message 2: the message text is longer than a "
                  "Squish message holds (34000 characters)"))
      << r.err;
  EXPECT_EQ(Numbers(squish).size(), 1u);

  // A full disk under the target's text file stops it at once.
  const std::string jam = Spec('J', "full");
  Create(jam);
  std::filesystem::remove(dir.Join("full.jdt"));
  std::filesystem::create_symlink("/dev/full", dir.Join("full.jdt"));
  r = Tool({"copy", source, jam});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "copied 0 of 3; stopped at message 1: disk full (error 101)")) << r.err;
}

TEST_F(VantrelAreaCopyTest, ACopyIntoItselfTakesTheMessagesOfTheStartOnly) {
  const std::string area = Spec('S', "self");
  Create(area);
  Post(area, {"--from", "A", "--to", "B", "--subject", "1"}, "one\n");
  Post(area, {"--from", "A", "--to", "B", "--subject", "2"}, "two\n");
  const ProcessResult r = Tool({"copy", area, area});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "copied 2 of 2 messages\n");
  EXPECT_EQ(Numbers(area).size(), 4u);
}

TEST_F(VantrelAreaCopyTest, AMissingSourceOrABadTargetCopiesNothing) {
  const std::string source = Spec('J', "src");
  ProcessResult r = Tool({"copy", source, Spec('S', "dst")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "cannot open area " + source)) << r.err;
  Create(source);
  r = Tool({"copy", source, Spec('X', "dst")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Has(r.err, "SPEC starts with J (JAM)")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Join("dst.sqd")));
}

}  // namespace
}  // namespace vantrel::testing
