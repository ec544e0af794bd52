// The built vantrel run by a clock that moves from one day to the next
// (faketime) posts its daily report into a real JAM area; vantrel-area and
// the jamnntpd gateway, a peer of its own, both read the report back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "testkit/jamnntpd.h"
#include "testkit/nntp.h"
#include "testkit/process.h"
#include "report_over_days.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::FindProgram;
using vantrel::testing::NntpArticle;
using vantrel::testing::ReadFileBytes;

constexpr uint16_t kPort = 11120;

std::vector<std::string> NonEmpty(const std::vector<std::string>& lines, bool skipKludges) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::string t = TrimRight(l);
    if (t.empty() || (skipKludges && t[0] == '\x01')) continue;
    out.push_back(t);
  }
  return out;
}

class ReportOverDays : public ReportOverDaysTest {
 protected:
  void SetUp() override {
    Prepare(2, 3, "C:\\MAIL\\DAILY");  // JAM, echomail
    if (IsSkipped()) return;
    std::filesystem::create_directories(sandbox.Host("mail"));
    ProgramResult r = Tool({"create", "JC:\\MAIL\\DAILY"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(ReportOverDays, PostsOneReportPerNewDayReadBackByVantrelAreaAndJamnntpd) {
  ProgramResult r = RunOn("2026-12-21");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Daily report is not needed."), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), "Monday December 21, 2026\r\n");
  EXPECT_EQ(TrimRight(Tool({"count", "JC:\\MAIL\\DAILY"}).out), "0");

  r = RunOn("2026-12-21");  // later the same day: nothing
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("Creating Daily Reports"), std::string::npos) << r.out;

  for (const char* day : {"2026-12-22", "2026-12-23"}) {
    r = RunOn(day);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Message Saved"), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadFileBytes(sandbox.Host("work/vantrel.dat")), "Wednesday December 23, 2026\r\n");

  // vantrel-area reads both reports, each dated with the day before.
  std::vector<nlohmann::json> reports;
  for (const char* number : {"1", "2"}) {
    ProgramResult read = Tool({"read", "JC:\\MAIL\\DAILY", number, "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    reports.push_back(nlohmann::json::parse(read.out));
  }
  const char* dates[] = {"Monday December 21, 2026", "Tuesday December 22, 2026"};
  const char* written[] = {"12-22-26", "12-23-26"};
  for (size_t i = 0; i < reports.size(); ++i) {
    const nlohmann::json& j = reports[i];
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(j["from"], "Vantrel");
    EXPECT_EQ(j["to"], "Sysop");
    EXPECT_EQ(j["subject"], "Today's Stats");
    EXPECT_EQ(j["orig"], "2:250/12.0");
    EXPECT_EQ(j["date"], written[i]);
    EXPECT_EQ(j["msgid"].get<std::string>().rfind("2:250/12.0 5d9", 0), 0u);
    std::vector<std::string> lines = j["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string(" Report For Date              - ") + dates[i]),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " * Origin: Harbour Test BBS (2:250/12)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01PID: Vantrel 3.00"), lines.end());
  }

  // jamnntpd serves the area as a newsgroup.
  const std::string jamnntpd = FindProgram("jamnntpd");
  if (jamnntpd.empty()) GTEST_SKIP() << "jamnntpd is not installed";
  const std::string base = sandbox.Host("mail/DAILY");
  const vantrel::testing::TempDir& dir = sandbox.dir;
  vantrel::testing::ServedArea served =
      vantrel::testing::ServeThroughJamnntpd(jamnntpd, dir, "VANTREL.DAILY", base, kPort, 10);
  if (served.noNetwork) GTEST_SKIP() << served.problem;
  ASSERT_EQ(served.problem, "");
  const std::string& group = served.groupReply;
  const std::map<std::string, NntpArticle>& byMsgid = served.byMsgid;

  // This jamnntpd serves every second message (1, 3, ...): the first
  // report is among them, and whatever it serves is what vantrel-area reads.
  ASSERT_EQ(byMsgid.count(reports[0]["msgid"].get<std::string>()), 1u)
      << group << "\n" << ReadFileBytes(dir.Join("jamnntpd.log"));
  for (const nlohmann::json& j : reports) {
    auto it = byMsgid.find(j["msgid"].get<std::string>());
    if (it == byMsgid.end()) continue;
    const NntpArticle& article = it->second;
    EXPECT_EQ(article.headers.at("Subject"), "Today's Stats");
    EXPECT_EQ(article.headers.at("X-JAM-From"), "Vantrel <2:250/12>");
    EXPECT_EQ(article.headers.at("X-JAM-To"), "Sysop");
    EXPECT_EQ(article.headers.at("X-JAM-PID"), "Vantrel 3.00");
    // jamnntpd sends a line that begins with a dot (the tagline) without
    // doubling the dot, so undoing the dot-stuffing takes one away.
    std::vector<std::string> want = NonEmpty(j["lines"], true);
    for (std::string& line : want) {
      if (line.rfind("..", 0) == 0) line.erase(0, 1);
    }
    EXPECT_EQ(NonEmpty(article.body, false), want);
  }
}

}  // namespace
}  // namespace vantrel::run::testing
