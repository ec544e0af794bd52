// The start-up banner keeps the layout the run writes into: the version
// label on row 8 and the status box on rows 14 to 17.
#include <gtest/gtest.h>

#include "run/ansi_screen.h"
#include "run/banner.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

AnsiScreen RenderBanner() {
  AnsiScreen screen;
  for (const std::string& line : BannerLines()) screen.Feed(line + "\r\n");
  return screen;
}

TEST(Banner, IsTwentyTwoLinesOfAtMostEightyBytes) {
  std::vector<std::string> lines = BannerLines();
  ASSERT_EQ(lines.size(), 22u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 80u) << "line " << i + 1;
}

TEST(Banner, KeepsTheCursorAcrossLineEndsInsideTheDrawing) {
  std::vector<std::string> lines = BannerLines();
  int split = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool saves = lines[i].size() >= 3 && lines[i].compare(lines[i].size() - 3, 3, "\x1b[s") == 0;
    bool restores = lines[i].rfind("\x1b[u", 0) == 0;
    if (saves) {
      ++split;
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1].rfind("\x1b[u", 0), 0u) << "line " << i + 2;
    }
    if (restores) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(lines[i - 1].substr(lines[i - 1].size() - 3), "\x1b[s") << "line " << i;
    }
  }
  EXPECT_GT(split, 0);
}

TEST(Banner, RendersTheLayoutTheRunWritesInto) {
  AnsiScreen screen = RenderBanner();
  EXPECT_EQ(screen.faults(), 0);
  // Row 8: the version label and its dash from column 3.
  EXPECT_EQ(screen.Row(8).substr(2, 16), "Version Number -");
  // The status box: corners at columns 8 and 66 of rows 14 and 17.
  for (int row : {14, 17}) {
    EXPECT_NE(screen.At(8, row).ch, ' ') << row;
    EXPECT_NE(screen.At(66, row).ch, ' ') << row;
    EXPECT_EQ(screen.At(7, row).ch, ' ') << row;
    EXPECT_EQ(screen.At(67, row).ch, ' ') << row;
  }
  for (int row : {15, 16}) {
    EXPECT_NE(screen.At(8, row).ch, ' ') << row;
    EXPECT_NE(screen.At(66, row).ch, ' ') << row;
  }
  EXPECT_NE(screen.Row(14).find("[Status Report]"), std::string::npos);
  EXPECT_EQ(screen.Row(16).substr(8, 57), std::string(57, ' '));
  // The box on top frames the logo and the version row.
  EXPECT_NE(screen.At(1, 1).ch, ' ');
  EXPECT_NE(screen.At(1, 8).ch, ' ');
  // Nothing is drawn on the rows the not-found hint uses.
  EXPECT_EQ(screen.Row(21), std::string(80, ' '));
}

TEST(Banner, NamesTheProgramAndCreditsItsDevelopers) {
  AnsiScreen screen = RenderBanner();
  std::string all;
  for (int row = 1; row <= 25; ++row) all += screen.Row(row) + "\n";
  EXPECT_NE(all.find("Vantrel developers"), std::string::npos);
  EXPECT_NE(BannerPlainLine().find("Vantrel 3.00"), std::string::npos);
  EXPECT_NE(BannerPlainLine().find("Vantrel developers"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::run::testing
