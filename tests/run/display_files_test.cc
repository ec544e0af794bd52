// The two display files, byte for byte, for every BBS program.
#include <gtest/gtest.h>

#include "run/ansi_screen.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

// Cuts or fills with spaces to exactly `width` bytes.
std::string Fit(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The screen of the ANSI file as its listing gives it, for a record and
// the figures shown (already as texts).
std::vector<std::string> AnsiListing(const LastCallRecord& own, const std::vector<std::string>& n) {
  const std::string sep = Cp437Text(" ESC[0;36;37m- ESC[1;37;40m");
  // `sep` carries two colour sequences of 10 bytes each, so 93 bytes leave 73 visible columns, the
  // same as the plain-text box gives this line. The frame then closes at column 77: edge, space,
  // 73 columns, space, edge.
  const std::string received = Fit(own.lastInName + sep + own.lastInDetail, 93);
  // Unlike the detail of the received call, this one is cut to 35 bytes before the join, so a long
  // detail ends there even when the 93 bytes would hold more.
  const std::string made = Fit(own.lastOutName + sep + own.lastOutDetail.substr(0, 35), 93);
  auto L = Cp437Text;
  // One entry is one line of the file, not one row of the screen. An entry that ends in ESC[s
  // saves the cursor and the next begins with ESC[u to go back, so the CR LF between them does not
  // shift the drawing; the other breaks are followed by an absolute position. The figure n[2] is
  // fitted to 27 bytes where the others get 28, because its 28th column is the space after the
  // next ESC[u.
  return {
      L("ESC[?7hESC[40mESC[2JESC[0;34m┌{55*─}ESC[s"),
      L("ESC[u{20*─}┐ESC[2;1H│ ESC[1;36mThe last call received was fromESC[0;36mESC[s"),
      L("ESC[u:ESC[42CESC[34m│ESC[1;30m█ESC[3;1HESC[0;34m│ ESC[1;37m") + received + L(" ESC[s"),
      L("ESC[uESC[0;34m│ESC[1;30m█ESC[4;1HESC[0;34m└{39*─}ESC[s"),
      L("ESC[u{36*─}┘ESC[1;30m█ESC[5;1H {22*▀}ESC[s"),
      L("ESC[u{55*▀}ESC[6;1HESC[0;34m┌{5*─}ESC[s"),
      L("ESC[u{70*─}┐"),
      L("ESC[7;1H│ ESC[1;36mThe last call made was toESC[0;36m:ESC[48CESC[34m│ESC[1;30m█ESC[8;1HESC[s"),
      L("ESC[uESC[0;34m│ ESC[1;37m") + made + L(" ESC[s"),
      L("ESC[uESC[0;34m│ESC[1;30m█ESC[9;1HESC[0;34m└{44*─}ESC[s"),
      L("ESC[u{31*─}┘ESC[1;30m█ESC[10;1H {26*▀}ESC[s"),
      L("ESC[u{51*▀}ESC[11;1HESC[0;34m┌{8*─}ESC[s"),
      L("ESC[u{67*─}┐"),
      L("ESC[12;1H│ESC[24CESC[1;36mTotal calls in today ESC[30m- ESC[37m") + Fit(n[0], 28) +
          L("ESC[0;34m│ESC[1;30m█"),
      L("ESC[13;1HESC[0;34m│ESC[23CESC[1;36mTotal calls out today ESC[30m- ESC[37m") +
          Fit(n[1], 28) + L("ESC[0;34m│ESC[s"),
      L("ESC[uESC[1;30m█ESC[14;1HESC[0;34m│ESC[23CESC[1;36mTotal BBS calls today ESC[30m- ESC[37m") +
          Fit(n[2], 27) + L("ESC[s"),
      L("ESC[u ESC[0;34m│ESC[1;30m█ESC[15;1HESC[0;34m│ESC[18CESC[1;36mTotal files received todayESC[s"),
      L("ESC[u ESC[30m- ESC[37m") + Fit(n[3], 28) +
          L("ESC[0;34m│ESC[1;30m█ESC[16;1HESC[0;34m│ESC[22CESC[1;36mTotal filesESC[s"),
      L("ESC[u sent today ESC[30m- ESC[37m") + Fit(n[4], 28) +
          L("ESC[0;34m│ESC[1;30m█ESC[17;1HESC[0;34m│ESC[23CESC[1;36mESC[s"),
      L("ESC[uTotal files requested ESC[30m- ESC[37m") + Fit(n[5], 28) +
          L("ESC[0;34m│ESC[1;30m█ESC[18;1HESC[0;34m│ESC[s"),
      L("ESC[uESC[16CESC[1;36mTotal K-Bytes received today ESC[30m- ESC[37m") + Fit(n[6], 28) +
          L("ESC[0;34m│ESC[s"),
      L("ESC[uESC[1;30m█ESC[19;1HESC[0;34m│ESC[20CESC[1;36mTotal K-Bytes sent today ESC[30m- ESC[37m") +
          Fit(n[7], 28) + L("ESC[s"),
      L("ESC[uESC[0;34m│ESC[1;30m█ESC[20;1HESC[0;34m└{36*─}ESC[s"),
      L("ESC[u{39*─}┘ESC[1;30m█ESC[21;1H {18*▀}ESC[s"),
      L("ESC[u{59*▀}ESC[22;1H ESC[0mESC[s"),
      L("ESC[uVantrel v3.00"),
  };
}

// The plain-text file's box as its listing gives it (credit line aside).
std::vector<std::string> AsciiListing(const LastCallRecord& own, const std::vector<std::string>& n,
                                      const std::string& creditLine) {
  auto L = Cp437Text;
  // Indent and label add up to 43 in each call below, which puts the dashes in one column: 23 + 20
  // for "Total calls in today", 15 + 28 for "Total K-bytes received today". With 2 bytes in front,
  // 3 for the dash, 27 for the figure and 3 at the end the line has 78 bytes.
  auto total = [&](size_t indent, const std::string& label, const std::string& figure) {
    return L(" │") + std::string(indent, ' ') + label + L(" ─ ") + Fit(figure, 27) + L("  │");
  };
  // The first of the 21 lines is a single space, and the caller's credit line stands at index 19.
  // The labels write "K-bytes" where the screen has "K-Bytes".
  return {
      " ",
      L(" ┌{75*─}┐"),
      L(" │ The last call received was from:{42* }│"),
      L(" │ ") + Fit(own.lastInName + " - " + own.lastInDetail, 73) + L(" │"),
      L(" ├{75*─}┤"),
      L(" │ The last call made was to:{48* }│"),
      L(" │ ") + Fit(own.lastOutName + " - " + own.lastOutDetail.substr(0, 35), 73) + L(" │"),
      L(" ├{75*─}┤"),
      L(" │{75* }│"),
      total(23, "Total calls in today", n[0]),
      total(22, "Total calls out today", n[1]),
      total(22, "Total BBS calls today", n[2]),
      total(17, "Total files received today", n[3]),
      total(21, "Total files sent today", n[4]),
      total(22, "Total files requested", n[5]),
      total(15, "Total K-bytes received today", n[6]),
      total(19, "Total K-bytes sent today", n[7]),
      L(" │{75* }│"),
      L(" ├{75*─}┤"),
      creditLine,
      L(" └{75*─}┘"),
  };
}

// In the order of `n` in both listings. The eight values differ, so a counter shown on the wrong
// line makes the comparison fail. They are what the tests expect for SampleLastCall(100), so the
// two must change together.
const std::vector<std::string> kSampleFigures = {"101", "102", "103", "104",
                                                 "105", "106", "107", "108"};

// One run with SETUP.FD, LASTCALL.FD and the given BBS program.
int RunWithBbs(RunSandbox& sandbox, const LastCallRecord& own, uint8_t bbsType) {
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", own);
  StatsConfig c = RunSandbox::SandboxConfig();
  c.bbsType = bbsType;
  sandbox.WriteConfig(c);
  return sandbox.Run();
}

class DisplayFiles : public ::testing::Test {
 protected:
  // Hides the free function of the same name inside the tests, hence the qualified call here and
  // in the test that brings its own sandbox.
  int RunWithBbs(uint8_t bbsType) { return testing::RunWithBbs(sandbox, own, bbsType); }
  RunSandbox sandbox;
  LastCallRecord own = SampleLastCall(100);
};

TEST_F(DisplayFiles, AnsiFileWithoutBbsCodesIsTheScreenAlone) {
  ASSERT_EQ(RunWithBbs(0), 0);
  EXPECT_EQ(sandbox.AnsiFile(), Lines(AnsiListing(own, kSampleFigures)));
}

TEST_F(DisplayFiles, AsciiFileWithoutBbsCodesIsTheBoxAlone) {
  ASSERT_EQ(RunWithBbs(0), 0);
  std::string file = sandbox.AsciiFile();
  // The credit line is the program's own; it keeps the box's width.
  std::vector<std::string> lines;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 21u);
  // Taken from the output and put back into the expected listing further down, so that comparison
  // cannot show a wrong credit line. Its opening, its mention of the developers, its width and its
  // last byte are therefore tested one by one.
  const std::string credit = lines[19];
  EXPECT_EQ(credit.rfind(Cp437Text(" │  Created by Vantrel v3.00"), 0), 0u);
  EXPECT_NE(credit.find("Vantrel developers"), std::string::npos);
  EXPECT_EQ(credit.size(), 78u);
  EXPECT_EQ(credit.back(), '\xB3');
  EXPECT_EQ(file, Lines(AsciiListing(own, kSampleFigures, credit)));
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 78u) << "line " << i + 1;
}

struct BbsCase {
  uint8_t bbsType;
  std::string opening;  // empty: none
  std::string ansiClosing;
  std::string asciiClosing;  // empty: none
  std::string featureText;   // empty: none
  uint32_t featurePause;
};

// Types 1 to 10 have codes; 0, 11 and 255 expect the bare files. Types 5, 7, 9 and 10 close the
// files without opening them, and types 1 and 3 differ in letter case between the two closings.
// The spaces at the end of the status texts are part of the comparison.
const std::vector<BbsCase> kBbsCases = {
    {0, "", "", "", "", 0},
    {1, "|CLS|", "|pause|", "|PAUSE|", "Adding Nexus features!      ", 1000},
    {2, "%CL", "%PA", "%PA", "Adding Renegade features!   ", 1000},
    {3, "@CLS@", "@pause@", "@PAUSE@", "Adding TriBBS features!   ", 1000},
    {4, "@CLS@", "@WAIT@", "@WAIT@", "Adding FeatherNet features!   ", 1000},
    {5, "", "@PAUSE@", "@PAUSE@", "Adding PCboard Features!   ", 1000},
    {6, "\x0C", "\x01", "\x01", "Adding Super BBS features!   ", 1000},
    {7, "", "@PAUSE@", "@PAUSE@", "Adding WildCat! features!     ", 1000},
    {8, std::string("\x05\x0C\x02\x03", 4), "\x10", "\x10", "Adding Spitfire features!   ", 700},
    {9, "", "@9", "@9", "Adding Telegard 2.x features! ", 1000},
    {10, "", "\x01", "\x01", "Adding Remote Access features!      ", 1000},
    {11, "", "", "", "", 0},
    {255, "", "", "", "", 0},
};

TEST_F(DisplayFiles, EveryBbsProgramFramesBothFilesWithItsCodes) {
  for (const BbsCase& k : kBbsCases) {
    SCOPED_TRACE("bbsType " + std::to_string(k.bbsType));
    RunSandbox fresh;  // a sandbox of its own per program
    ASSERT_EQ(testing::RunWithBbs(fresh, own, k.bbsType), 0);

    std::string ansi = Lines(AnsiListing(own, kSampleFigures));
    if (!k.opening.empty()) ansi = k.opening + "\r\n" + ansi;
    if (!k.ansiClosing.empty()) ansi += k.ansiClosing + "\r\n";
    EXPECT_EQ(fresh.AnsiFile(), ansi);

    std::string ascii = fresh.AsciiFile();
    // Compares just the head: the opening with its CR LF, then the blank first line of 3 bytes.
    // For type 1 that is 5 + 2 + 3 = 10 bytes, for type 0 it is 3.
    EXPECT_EQ(ascii.substr(0, k.opening.size() + (k.opening.empty() ? 0 : 2) + 3),
              (k.opening.empty() ? "" : k.opening + "\r\n") + " \r\n");
    std::string bottom = Cp437Text(" └{75*─}┘") + "\r\n";
    // Tying the bottom edge to the closing code shows that nothing stands between them and nothing
    // follows.
    std::string tail = k.asciiClosing.empty() ? bottom : bottom + k.asciiClosing + "\r\n";
    // The sizes are unsigned, so a file shorter than the tail would wrap the subtraction below.
    ASSERT_GE(ascii.size(), tail.size());
    EXPECT_EQ(ascii.substr(ascii.size() - tail.size()), tail);

    std::vector<std::string> want = {"Reading LASTCALL.FD     ", "Creating Display Files",
                                     "Reading LASTCALL.FD      ", "Creating ANSI Display File"};
    if (!k.featureText.empty()) want.push_back(k.featureText);
    want.push_back("Creating ASCII Display File");
    EXPECT_EQ(fresh.StatusTexts(), want);

    // All sleeps are compared in order. For type 8 they are 700, 100, 700, 700, then its own 700,
    // then 700, 1000 and 2000; type 0 leaves out the fifth.
    std::vector<uint32_t> pauses = {700, 100, 700, 700};
    if (k.featurePause != 0) pauses.push_back(k.featurePause);
    for (uint32_t ms : {700u, 1000u, 2000u}) pauses.push_back(ms);
    EXPECT_EQ(fresh.platform.sleeps, pauses);
  }
}

TEST_F(DisplayFiles, AnsiScreenDrawsThreeBoxesWithShadows) {
  ASSERT_EQ(RunWithBbs(0), 0);
  // Replays the bytes as a terminal would, so this test looks at the finished picture where the
  // listing test looks at the bytes that draw it.
  AnsiScreen screen;
  screen.Feed(sandbox.AnsiFile());
  EXPECT_EQ(screen.faults(), 0);
  // Every box's right edge is column 77 and its shadow column 78.
  for (int row : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
    EXPECT_NE(screen.At(77, row).ch, ' ') << "row " << row;
    // Rows 1, 6 and 11 are top edges, which have no shadow beside them; 0xDB is the CP437 full
    // block.
    if (row != 1 && row != 6 && row != 11) {
      EXPECT_EQ(screen.At(78, row).ch, '\xDB') << "row " << row;
    }
  }
  for (int row : {5, 10, 21}) EXPECT_EQ(screen.At(78, row).ch, '\xDF') << "row " << row;
  // Totals: the dash in column 47 and the figure from column 49.
  const char* labels[] = {"Total calls in today",       "Total calls out today",
                          "Total BBS calls today",      "Total files received today",
                          "Total files sent today",     "Total files requested",
                          "Total K-Bytes received today", "Total K-Bytes sent today"};
  for (int i = 0; i < 8; ++i) {
    int row = 12 + i;
    std::string text = screen.Row(row);
    std::string label = labels[i];
    // Row gives a string counted from 0 while columns count from 1, so column 47 is index 46. The
    // label ends one space before the dash: "Total calls in today" has 20 characters and starts at
    // 46 - 20 - 1 = 25, which is column 26.
    EXPECT_EQ(text.substr(46 - label.size() - 1, label.size()), label) << "row " << row;
    EXPECT_EQ(text[46], '-') << "row " << row;
    EXPECT_EQ(text.substr(48, 3), kSampleFigures[static_cast<size_t>(i)]) << "row " << row;
    // The label's ESC[1;36m turns bold on and the later colour codes keep it, so 37 becomes 7 + 8
    // = 15 and the dash's 30 becomes 0 + 8 = 8.
    EXPECT_EQ(screen.At(49, row).fg, 15) << "row " << row;
    EXPECT_EQ(screen.At(47, row).fg, 8) << "row " << row;
  }
  EXPECT_EQ(screen.Row(3).substr(2, 18), "Lindqvist Point - ");
  EXPECT_EQ(screen.Row(22).substr(1, 13), "Vantrel v3.00");
}

}  // namespace
}  // namespace vantrel::run::testing
