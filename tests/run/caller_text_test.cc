// The four texts of the last-call record come from the remote system's
// handshake. Whatever a remote site puts there (terminal escapes, control
// characters, the BBS program's own codes) reaches the display files as
// "." for each byte that would act, with the columns exact, for every BBS
// program; the program's own codes and escape sequences stay.
#include <gtest/gtest.h>

#include "run/caller_text.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

// A name of 23 bytes: a clear-screen escape, a pipe colour code, a PCBoard
// colour code, a %-code, a Renegade colour code, DEL.
const std::string kName = std::string("\x1b[2J|07Evil@X1F%CLS%^1\x7f");
// A detail of 36 bytes: OSC 0 (window title), OSC 52 (clipboard), DCS,
// NUL, ^Z, ^C, ^L and an @-code.
const std::string kDetail = std::string("\x1b]0;t\x07\x1b]52;c;QQ==\x07\x1bPq\x1b\\") +
                            std::string("\0\x1a\x03\x0c", 4) + "@CLS@ end";

struct BbsCase {
  uint8_t bbsType;
  std::string name;    // kName as the display files show it
  std::string detail;  // kDetail likewise
};

const BbsCase kCases[] = {
    {0, ".[2J|07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},
    {1, ".[2J.07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},   // Nexus
    {2, ".[2J.07Evil@X1F.CLS..1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},   // Renegade
    {3, ".[2J.07Evil.X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\.....CLS. end"},   // TriBBS
    {4, ".[2J|07Evil.X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\.....CLS. end"},   // FeatherNet
    {5, ".[2J|07Evil.X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\.....CLS. end"},   // PCBoard
    {6, ".[2J|07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},   // Super BBS
    {7, ".[2J|07Evil.X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\.....CLS. end"},   // WildCat!
    {8, ".[2J|07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},   // Spitfire
    {9, ".[2J.07Evil.X1F%CLS%.1.", ".]0;t..]52;c;QQ==..Pq.\\.....CLS. end"},   // Telegard 2.x
    {10, ".[2J|07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},  // Remote Access
    {11, ".[2J|07Evil@X1F%CLS%^1.", ".]0;t..]52;c;QQ==..Pq.\\....@CLS@ end"},
};

std::string Fit(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  return lines;
}

TEST(CallerTexts, ReachBothDisplayFilesWithEveryActingByteAsADot) {
  for (const BbsCase& k : kCases) {
    SCOPED_TRACE("bbsType " + std::to_string(k.bbsType));
    ASSERT_EQ(k.name.size(), kName.size());
    ASSERT_EQ(k.detail.size(), kDetail.size());
    RunSandbox sandbox;
    StatsConfig c = RunSandbox::SandboxConfig();
    c.bbsType = k.bbsType;
    sandbox.WriteConfig(c);
    sandbox.WriteSetup();
    LastCallRecord own = SampleLastCall(1);
    own.lastInName = kName;
    own.lastInDetail = kDetail;
    own.lastOutName = kName;
    own.lastOutDetail = kDetail;
    sandbox.WriteLastCall("LASTCALL.FD", own);
    ASSERT_EQ(sandbox.Run(), 0);

    // Nexus, Renegade, TriBBS, FeatherNet, Super BBS and Spitfire open with a code.
    const bool opening = (k.bbsType >= 1 && k.bbsType <= 4) || k.bbsType == 6 || k.bbsType == 8;
    const size_t first = opening ? 1 : 0;  // the line after the opening code, if any
    const std::vector<std::string> ascii = SplitLines(sandbox.AsciiFile());
    ASSERT_GT(ascii.size(), first + 6);
    EXPECT_EQ(ascii[first + 3],
              Cp437Text(" │ ") + Fit(k.name + " - " + k.detail, 73) + Cp437Text(" │"));
    EXPECT_EQ(ascii[first + 6],
              Cp437Text(" │ ") + Fit(k.name + " - " + k.detail.substr(0, 35), 73) +
                  Cp437Text(" │"));
    // Apart from the program's own opening and closing code lines, no line
    // of the plain file holds a control character.
    const size_t last = ascii.size() - (k.bbsType >= 1 && k.bbsType <= 10 ? 1 : 0);
    for (size_t i = first; i < last; ++i) {
      for (char ch : ascii[i]) {
        const auto b = static_cast<unsigned char>(ch);
        EXPECT_TRUE(b >= 32 && b != 127) << "line " << i << " byte " << int{b};
      }
    }

    const std::string sep = Cp437Text(" ESC[0;36;37m- ESC[1;37;40m");
    const std::vector<std::string> ansi = SplitLines(sandbox.AnsiFile());
    ASSERT_GT(ansi.size(), first + 8);
    EXPECT_EQ(ansi[first + 2], Cp437Text("ESC[u:ESC[42CESC[34m│ESC[1;30m█ESC[3;1HESC[0;34m│ ESC[1;37m") +
                                   Fit(k.name + sep + k.detail, 93) + Cp437Text(" ESC[s"));
    EXPECT_EQ(ansi[first + 8], Cp437Text("ESC[uESC[0;34m│ ESC[1;37m") +
                                   Fit(k.name + sep + k.detail.substr(0, 35), 93) +
                                   Cp437Text(" ESC[s"));
  }
}

TEST(CallerTexts, PlainTextsAndCp437CharactersStayAsTheyAre) {
  const std::string plain = "Lindqvist Point, 2:250/12.3 \x84\x94\x81 (33600 bps)";
  for (const BbsCase& k : kCases) {
    SCOPED_TRACE("bbsType " + std::to_string(k.bbsType));
    LastCallRecord own = SampleLastCall(1);
    own.lastInDetail = plain;
    const LastCallRecord shown = ShownLastCall(own, k.bbsType);
    EXPECT_EQ(shown.lastInDetail, plain);
    EXPECT_EQ(shown.lastInName, own.lastInName);
    EXPECT_EQ(shown.displayCounts, own.displayCounts);
  }
}

}  // namespace
}  // namespace vantrel::run::testing
