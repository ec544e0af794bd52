// Serving a JAM area through jamnntpd (a black-box NNTP peer) in a private
// loopback network, and fetching every article it offers.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "testkit/nntp.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

struct ServedArea {
  bool noNetwork = false;   // no private loopback network could be had
  std::string problem;      // "" when every article was fetched
  std::string groupReply;   // jamnntpd's answer to GROUP
  std::map<std::string, NntpArticle> byMsgid;  // articles keyed by X-JAM-MSGID
};

// Serves the area at `base` as `group` and fetches up to maxArticles of it.
// Configuration files and logs go into dir. The server runs with plain
// (not flowed) text, no To header and 8-bit bodies converted from CP437 to
// UTF-8, so bodies compare line for line.
inline ServedArea ServeThroughJamnntpd(const std::string& jamnntpd, const TempDir& dir,
                                       const std::string& group, const std::string& base,
                                       uint16_t port, long maxArticles) {
  ServedArea served;
  WriteFileBytes(dir.Join("groups"), group + " A 2:250/12 " + base + "\n");
  WriteFileBytes(dir.Join("allow"), "127.0.0.1 * -\n");
  WriteFileBytes(dir.Join("users"), "");
  WriteFileBytes(dir.Join("xlat"),
                 "chsdir /usr/share/jamnntpd/unicode/xlat\n"
                 "defaultread IBMPC\n"
                 "read CP437 utf-8 437_utf.chs\n"
                 "readalias IBMPC CP437\n"
                 "defaultpost iso-8859-1\n"
                 "post iso-8859-1 LATIN-1\n");
  const std::string why = EnterPrivateLoopbackNetwork();
  if (!why.empty()) {
    served.noNetwork = true;
    served.problem = "no private loopback network for jamnntpd: " + why;
    return served;
  }
  BackgroundProcess server({jamnntpd, "-p", std::to_string(port), "-g", dir.Join("groups"), "-a",
                            dir.Join("allow"), "-u", dir.Join("users"), "-x", dir.Join("xlat"), "-l",
                            dir.Join("jamnntpd.log"), "-noecholog", "-def_flowed", "off",
                            "-def_showto", "off", "-noencode"},
                           dir.Join("jamnntpd.out"));
  if (!server.Started()) {
    served.problem = "cannot start jamnntpd";
    return served;
  }
  NntpClient client;
  const std::string greeting = client.Connect(port, std::chrono::seconds(10));
  if (greeting.substr(0, 3) != "200") {
    served.problem = "no greeting from jamnntpd: " + greeting + "\n" +
                     ReadFileBytes(dir.Join("jamnntpd.out"));
    return served;
  }
  served.groupReply = client.Command("GROUP " + group);
  long count = 0, first = 0, last = 0;
  if (std::sscanf(served.groupReply.c_str(), "211 %ld %ld %ld", &count, &first, &last) != 3) {
    served.problem = "GROUP answered: " + served.groupReply + "\n" +
                     ReadFileBytes(dir.Join("jamnntpd.log"));
    return served;
  }
  for (long n = first; n <= last && n - first < maxArticles; ++n) {
    NntpArticle article;
    if (!client.Article(n, article)) continue;
    const std::string msgid = article.headers["X-JAM-MSGID"];
    if (served.byMsgid.count(msgid) != 0) served.problem += "served twice: " + msgid + "\n";
    served.byMsgid[msgid] = article;
  }
  client.Command("QUIT");
  server.Stop();
  return served;
}

}  // namespace vantrel::testing
