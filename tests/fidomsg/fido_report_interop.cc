// The built vantrel, run by a clock that moves from one day to the next
// (faketime), posts its daily report into a *.MSG netmail directory;
// vantrel-area reads it back, and crashmail's scan sends it to the uplink.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fido_crashmail.h"
#include "program_runner.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::FindProgram;
using vantrel::testing::MsgCrashmail;
using vantrel::testing::PackedMessage;

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

class FidoReportOverDays : public ::testing::Test {
 protected:
  void SetUp() override {
    vantrel = BuiltProgram("vantrel");
    area = BuiltProgram("vantrel-area");
    if (vantrel.empty()) GTEST_SKIP() << "VANTREL_BIN_DIR is not set";
    if (!std::filesystem::exists(area)) GTEST_SKIP() << "vantrel-area is not built";
    if (FindProgram("faketime").empty()) GTEST_SKIP() << "faketime is not installed";
    StatsConfig c = RunSandbox::SandboxConfig();
    c.dailyReport = 1;
    c.messageBaseType = 1;  // *.MSG
    c.areaKind = 2;         // netmail
    c.areaPath = "C:\\netmail";
    c.systemName = "Harbour Test BBS";
    c.nodeAddress = {2, 250, 12, 0};
    sandbox.WriteConfig(c);
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
    std::filesystem::remove_all(sandbox.Host("netmail"));
    const ProgramResult r = Tool({"create", "FC:\\netmail"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::is_directory(sandbox.Host("netmail")));
  }
  std::map<std::string, std::string> Env() const {
    return {{"FD", "C:\\FD"}, {"VANTREL_DRIVE_C", sandbox.dir.path()}};
  }
  ProgramResult RunOn(const std::string& day) {
    return RunProgram(vantrel, {}, sandbox.Host("work"), Env(),
                      {"faketime", "-f", "@" + day + " 10:00:00 x1000"});
  }
  ProgramResult Tool(const std::vector<std::string>& args) {
    return RunProgram(area, args, sandbox.Host("work"), Env());
  }

  std::string vantrel, area;
  RunSandbox sandbox;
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
