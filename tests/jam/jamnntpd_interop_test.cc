// An area written by JamMessageBase, served by the jamnntpd NNTP gateway:
// every article it gives matches the message written, headers and body.
// jamnntpd runs as a black box in a network namespace of its own with only
// loopback, so it listens on no real network.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/cp437.h"
#include "testkit/area_messages.h"
#include "testkit/crashmail.h"
#include "testkit/jamnntpd.h"
#include "testkit/nntp.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

constexpr uint16_t kPort = 11119;
const char* const kGroup = "VANTREL.STATS";

// The date header jamnntpd gives for a date and time text of ours (seconds
// are not stored).
std::string NntpDate(int year, unsigned month, unsigned day, const std::string& hhmm) {
  using namespace std::chrono;
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const weekday wd{sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %d %s:00 GMT", kDays[wd.c_encoding()], day,
                kMonths[month - 1], year, hhmm.c_str());
  return text;
}

struct Written {
  AreaMessage message;
  std::string msgid;
  std::string nntpDate;
};

std::vector<Written> MessagesToServe() {
  std::vector<Written> out;
  // An even count: this jamnntpd serves messages 1, 3, ... below the count.
  for (int i = 1; i <= 8; ++i) {
    Written w;
    AreaMessage& m = w.message;
    const std::string n = std::to_string(i);
    w.msgid = "2:250/12 " + std::string(7, '0') + std::to_string(i) + "a";
    m.fromName = "Stats Robot " + n;
    m.toName = "All Readers " + n;
    m.subject = "Daily statistics " + n;
    const unsigned day = 10 + static_cast<unsigned>(i);
    m.date = "01-" + std::to_string(day) + "-24";
    m.time = "0" + n + ":1" + n + ":30";
    w.nntpDate = NntpDate(2024, 1, day, "0" + n + ":1" + n);
    m.orig = NetAddress{2, 250, 12, 0};
    m.kludges = {"MSGID: " + w.msgid, "PID: Vantrel 3.0"};
    m.lines = {"Calls received today:  " + n, "Gr\x81\xe1" "e an alle " + n, "",
               "--- Vantrel 3.0", " * Origin: The test node (2:250/12)"};
    if (i == 3) {
      // A text longer than one text window of a reader.
      m.lines.clear();
      for (int k = 0; k < 80; ++k) {
        m.lines.push_back("Line " + std::to_string(k) + " of a long report " + std::string(40, 'x'));
      }
    }
    out.push_back(w);
  }
  return out;
}

// Serves the area at base as kGroup through jamnntpd and fetches every
// article it offers, keyed by the message's MSGID. Returns "" or why it
// could not.
std::string FetchServedArticles(const std::string& jamnntpd, const TempDir& dir,
                                const std::string& base,
                                std::map<std::string, NntpArticle>& byMsgid) {
  ServedArea served = ServeThroughJamnntpd(jamnntpd, dir, kGroup, base, kPort, 1000);
  byMsgid = std::move(served.byMsgid);
  return served.problem;
}

std::string Header(const NntpArticle& article, const char* name) {
  auto it = article.headers.find(name);
  return it == article.headers.end() ? std::string("<missing>") : it->second;
}

TEST(JamnntpdInterop, ServesMessagesWrittenByJamMessageBase) {
  const std::string jamnntpd = FindProgram("jamnntpd");
  if (jamnntpd.empty()) GTEST_SKIP() << "jamnntpd is not installed";

  TempDir dir;
  const std::string base = dir.Join("stats");
  const std::string spec = "J" + base;
  const std::vector<Written> written = MessagesToServe();
  CreateTestArea(spec);
  std::vector<AreaMessage> toSave;
  for (const Written& w : written) toSave.push_back(w.message);
  SaveTestMessages(spec, toSave);
  if (::testing::Test::HasFatalFailure()) return;

  std::map<std::string, NntpArticle> byMsgid;
  ASSERT_EQ(FetchServedArticles(jamnntpd, dir, base, byMsgid), "");

  // This build of jamnntpd serves every second message (1, 3, 5, ...);
  // those must be there, and whatever it serves must match.
  for (size_t i = 0; i < written.size(); i += 2) {
    EXPECT_EQ(byMsgid.count(written[i].msgid), 1u) << "message " << i + 1 << " not served";
  }
  for (const auto& [msgid, article] : byMsgid) {
    const Written* w = nullptr;
    for (const Written& candidate : written) {
      if (candidate.msgid == msgid) w = &candidate;
    }
    ASSERT_NE(w, nullptr) << "article with unknown MSGID '" << msgid << "'";
    const AreaMessage& m = w->message;
    auto header = [&article = article](const char* name) { return Header(article, name); };
    EXPECT_EQ(header("Subject"), m.subject);
    EXPECT_EQ(header("X-JAM-From"), m.fromName + " <2:250/12>");
    EXPECT_EQ(header("X-JAM-To"), m.toName);
    EXPECT_EQ(header("X-JAM-PID"), "Vantrel 3.0");
    EXPECT_EQ(header("Newsgroups"), kGroup);
    EXPECT_EQ(header("Date"), w->nntpDate);
    std::vector<std::string> want;
    for (const std::string& line : m.lines) want.push_back(Cp437ToUtf8(line));
    EXPECT_EQ(article.body, want) << msgid;
  }
}

// An area that crashmail tossed into, JamMessageBase saved into and crashmail
// tossed into again: jamnntpd and JamMessageBase read the same messages.
TEST(JamnntpdInterop, ServesAnAreaSharedWithCrashmailAsJamMessageBaseReadsIt) {
  const std::string jamnntpd = FindProgram("jamnntpd");
  if (jamnntpd.empty()) GTEST_SKIP() << "jamnntpd is not installed";
  const std::string crashmail = FindProgram("crashmail");
  if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";

  TempDir dir;
  const std::string base = dir.Join("area/shared");
  const std::string spec = "J" + base;
  CrashmailSetup setup(dir, base);
  ASSERT_EQ(setup.Toss(crashmail, EchomailBatch(1, 5), "0000abcd.pkt"), "");
  std::vector<AreaMessage> ours;
  for (int i = 0; i < 2; ++i) ours.push_back(MessagesToServe()[static_cast<size_t>(i)].message);
  SaveTestMessages(spec, ours);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(setup.Toss(crashmail, EchomailBatch(6, 3), "0000abce.pkt"), "");

  const std::vector<AreaMessage> read = ReadTestArea(spec);
  ASSERT_EQ(read.size(), 10u);
  std::map<std::string, NntpArticle> byMsgid;
  ASSERT_EQ(FetchServedArticles(jamnntpd, dir, base, byMsgid), "");

  for (size_t i = 0; i < read.size(); i += 2) {
    EXPECT_EQ(byMsgid.count(read[i].msgid), 1u) << "message " << i + 1 << " not served";
  }
  for (const auto& [msgid, article] : byMsgid) {
    const AreaMessage* m = nullptr;
    for (const AreaMessage& candidate : read) {
      if (candidate.msgid == msgid) m = &candidate;
    }
    ASSERT_NE(m, nullptr) << "article with unknown MSGID '" << msgid << "'";
    SCOPED_TRACE(msgid);
    EXPECT_EQ(Header(article, "Subject"), m->subject);
    EXPECT_EQ(Header(article, "X-JAM-From"), m->fromName + " <" + FormatAddress(m->orig) + ">");
    EXPECT_EQ(Header(article, "X-JAM-To"), m->toName);
    std::vector<std::string> want;
    for (const std::string& line : m->textLines) want.push_back(Cp437ToUtf8(line));
    EXPECT_EQ(article.body, want);
  }
}

}  // namespace
}  // namespace vantrel::testing
