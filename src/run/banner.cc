/*
 * Composes the start-up banner from colour sequences, cursor moves and CP437 characters, and also
 * offers a one-line text without any of them. BannerLines only returns strings; whoever prints
 * them must keep their order, because a line may continue the row and colours of the one before.
 * The 22 lines fill 17 screen rows, since each of the five logo rows takes two lines.
 */
#include "run/banner.h"

#include <array>

#include "run/display_text.h"
#include "run/run_helpers.h"

namespace vantrel::run {

namespace {

const std::string kEsc = "\x1b";
const std::string kFrame = kEsc + "[1;34m";
const std::string kCyan = kEsc + "[0;36m";

constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleVertical = '\xBA';
constexpr char kDoubleHorizontal = '\xCD';

// Moves over columns without writing to them, so a wide gap costs only a few bytes of the line.
std::string Right(int n) { return kEsc + "[" + std::to_string(n) + "C"; }

// The logo, five rows of block letters: "VAN" and "TREL" in two colours.
constexpr std::array<const char*, 5> kLogoVan = {
    "#   #   ###   #   #",
    "#   #  #   #  ##  #",
    "#   #  #####  # # #",
    " # #   #   #  #  ##",
    "  #    #   #  #   #",
};
constexpr std::array<const char*, 5> kLogoTrel = {
    "#####  ####   #####  #    ",
    "  #    #   #  #      #    ",
    "  #    ####   ####   #    ",
    "  #    #  #   #      #    ",
    "  #    #   #  #####  #####",
};

// Turns a logo row into full blocks and blanks, one for one, so the widths of the patterns are the
// widths on the screen: 19 columns for the first word and 26 for the second.
std::string Blocks(const char* row) {
  std::string out;
  for (const char* p = row; *p != '\0'; ++p) out += *p == '#' ? kFullBlock : ' ';
  return out;
}

}  // namespace

std::vector<std::string> BannerLines() {
  const std::string side = kFrame + Chr(kDoubleVertical);
  std::vector<std::string> lines;
  // The logo box: columns 1 to 70, rows 1 to 10.
  lines.push_back(kFrame + Chr(kDoubleTopLeft) + Repeat(68, kDoubleHorizontal) +
                  Chr(kDoubleTopRight));
  // The right border needs no colour of its own here, because nothing after the left one has
  // changed it.
  lines.push_back(side + Right(68) + Chr(kDoubleVertical));
  // Written as one line, a logo row would take 87 bytes, over the limit of 80.
  for (size_t i = 0; i < kLogoVan.size(); ++i) {
    // Each logo row is drawn in two lines; the cursor is kept across the
    // line end between them.
    lines.push_back(side + Right(10) + kEsc + "[1;36m" + Blocks(kLogoVan[i]) + kEsc + "[s");
    // The first word ends in column 30. Two blanks, 26 columns of blocks and a move of 11 bring
    // the cursor to column 70 for the border.
    lines.push_back(kEsc + "[u  " + kEsc + "[1;37m" + Blocks(kLogoTrel[i]) + Right(11) + side);
  }
  // The text and the moves have to add up to 68 columns between the borders: 1 + 15 + 1 + 25 + 24
  // + 2.
  lines.push_back(side + " " + kEsc + "[0;37mVersion Number " + kEsc + "[36m-" + Right(25) +
                  "Statistics for FrontDoor" + Right(2) + side);
  lines.push_back(side + Right(1) + kCyan + "by the Vantrel developers" + Right(42) + side);
  lines.push_back(kFrame + Chr(kDoubleBottomLeft) + Repeat(68, kDoubleHorizontal) +
                  Chr(kDoubleBottomRight));
  lines.push_back("");
  lines.push_back(Right(7) + kCyan + "Call statistics, display files and daily reports");
  lines.push_back("");
  // The status box: columns 8 to 66, rows 14 to 17, its inner row 16 blank.
  lines.push_back(Right(7) + kFrame + Chr(kDoubleTopLeft) + Repeat(3, kDoubleHorizontal) +
                  kEsc + "[37m[Status Report]" + kEsc + "[34m" + Repeat(39, kDoubleHorizontal) +
                  Chr(kDoubleTopRight));
  // The number only counts the two inner rows; the lines land on rows 15 and 16 because 14 rows
  // were drawn before them.
  for (int row = 15; row <= 16; ++row)
    lines.push_back(Right(7) + side + Right(57) + Chr(kDoubleVertical));
  lines.push_back(Right(7) + kFrame + Chr(kDoubleBottomLeft) + Repeat(57, kDoubleHorizontal) +
                  Chr(kDoubleBottomRight) + kEsc + "[0m");
  return lines;
}

std::string BannerPlainLine() {
  return std::string("Vantrel ") + kVersion +
         " - FrontDoor call statistics and daily reports, by the Vantrel developers";
}

}  // namespace vantrel::run
