// The built vantrel, run by a clock that moves from one day to the next
// (faketime), posts its daily report into a *.MSG netmail directory;
// vantrel-area reads it back, and crashmail's scan sends it to the uplink.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fido_crashmail.h"
#include "report_over_days.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::FindProgram;
using vantrel::testing::MsgCrashmail;
using vantrel::testing::PackedMessage;

class FidoReportOverDays : public ReportOverDaysTest {
 protected:
  void SetUp() override {
    Prepare(1, 2, "C:\\netmail");  // *.MSG, netmail
    if (IsSkipped()) return;
    std::filesystem::remove_all(sandbox.Host("netmail"));
    const ProgramResult r = Tool({"create", "FC:\\netmail"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::is_directory(sandbox.Host("netmail")));
  }
};

TEST_F(FidoReportOverDays, PostsTheReportIntoNetmailThatCrashmailSends) {
  ProgramResult r = RunOn("2026-12-21");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(TrimRight(Tool({"count", "FC:\\netmail"}).out), "0");
  r = RunOn("2026-12-22");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Using A *.MSG Message Base"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Message Saved"), std::string::npos) << r.out;
  r = RunOn("2026-12-22");  // the same day again: nothing more
  ASSERT_EQ(r.exitCode, 0);

  // One file, lower case, numbered after the tossers' high-water mark.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox.Host("netmail"))) {
    names.push_back(e.path().filename());
  }
  ASSERT_EQ(names, std::vector<std::string>{"2.msg"});

  const ProgramResult read = Tool({"read", "FC:\\netmail", "2", "--json"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const nlohmann::json j = nlohmann::json::parse(read.out);
  SCOPED_TRACE(j.dump());
  EXPECT_EQ(j["from"], "Vantrel");
  EXPECT_EQ(j["to"], "Sysop");
  EXPECT_EQ(j["subject"], "Today's Stats");
  EXPECT_EQ(j["date"], "12-22-26");
  EXPECT_EQ(j["msgid"].get<std::string>().rfind("2:250/12.0 ", 0), 0u);
  const std::vector<std::string> lines = j["lines"];
  for (const std::string& want : {std::string(" Report For Date              - Monday December 21, 2026"),
                                 std::string("\x01" "FLAGS DIR"), std::string("\x01PID: Vantrel 3.00")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  }
  const std::vector<std::string> flags = j["flags"];
  EXPECT_NE(std::find(flags.begin(), flags.end(), "local"), flags.end());

  // crashmail keeps the directory as its netmail area and sends the report.
  const std::string crashmail = FindProgram("crashmail");
  if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";
  MsgCrashmail tosser(sandbox.dir);
  std::string output;
  const std::vector<PackedMessage> sent = tosser.Scan(crashmail, &output);
  ASSERT_EQ(sent.size(), 1u) << output;
  EXPECT_EQ(sent[0].subject, "Today's Stats");
  EXPECT_EQ(sent[0].fromName, "Vantrel");
  EXPECT_NE(sent[0].text.find("Report For Date              - Monday December 21, 2026"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::run::testing
