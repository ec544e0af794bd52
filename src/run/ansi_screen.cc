/*
 * Interprets the bytes of a display file as a small terminal would and keeps the result in a grid
 * of cells. Feed splits the bytes into plain characters for Put and escape sequences for Sequence;
 * both work on the same cursor, colours and fault count, which persist from one Feed to the next.
 * Lines and Row only read the grid.
 */
#include "run/ansi_screen.h"

#include <vector>

namespace vantrel::run {

namespace {

constexpr int kLargestNumber = 9999;  // far beyond any screen position

// The numbers of a parameter text "n;n;...", each saturated; false when a
// parameter holds anything but digits.
bool Numbers(const std::string& params, std::vector<int>& out) {
  // An empty parameter counts as 0: ";5" gives 0 and 5, while an empty text gives no numbers.
  // Capping after each digit keeps the product below 100000, so a long run of digits cannot
  // overflow.
  int value = 0;
  for (char c : params) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > kLargestNumber) value = kLargestNumber;
    } else {
      return false;
    }
  }
  if (!params.empty()) out.push_back(value);
  return true;
}

}  // namespace

void AnsiScreen::Feed(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && !((bytes[j] >= 'A' && bytes[j] <= 'Z') ||
                                   (bytes[j] >= 'a' && bytes[j] <= 'z')))
        ++j;
      // A sequence must be complete within one call: an unfinished one is a fault and is not
      // carried over to the next Feed.
      if (j >= bytes.size()) {
        ++faults_;
        return;
      }
      Sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j;
    } else if (c == '\r') {
      column_ = 1;
    } else if (c == '\n') {
      // A line feed keeps the column, so text that is to start at the left needs the carriage
      // return as well.
      ++row_;
    } else {
      Put(c);
    }
  }
}

void AnsiScreen::Put(char c) {
  // The wrap waits for the next character: after column 80 is written the cursor stands at 81, and
  // a carriage return or a placement can still take it back without a new row.
  if (column_ > 80) {  // line wrap is on
    column_ = 1;
    ++row_;
  }
  // The grid does not scroll; a character outside rows 1 to 25 is dropped and counted.
  if (row_ < 1 || row_ > 25) {
    ++faults_;
    return;
  }
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = AnsiCell{c, fg_ + (bold_ ? 8 : 0), bg_};
  ++column_;
}

void AnsiScreen::Sequence(const std::string& params, char final) {
  if (!params.empty() && params[0] == '?') return;  // modes (line wrap)
  std::vector<int> n;
  if (!Numbers(params, n)) {
    ++faults_;
    return;
  }
  switch (final) {
    case 'H':
      // Missing and zero numbers mean 1. The row is not limited here, since Put checks it before
      // it touches a cell.
      row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      if (column_ > 80) column_ = 80;
      break;
    case 'C':
      column_ += n.empty() || n[0] == 0 ? 1 : n[0];
      if (column_ > 80) column_ = 80;
      break;
    case 's':
      savedColumn_ = column_;
      savedRow_ = row_;
      break;
    case 'u':
      column_ = savedColumn_;
      row_ = savedRow_;
      break;
    case 'J':
      // The cells become default blanks, whatever background is selected; the selected colours
      // stay in force.
      cells_ = {};
      column_ = row_ = 1;
      break;
    case 'm':
      if (n.empty()) n.push_back(0);
      // Bold is kept apart from the colour and added only in Put, so "1;30" and "30;1" both give
      // colour 8. Numbers not handled here are passed over without a fault.
      for (int a : n) {
        if (a == 0) {
          fg_ = 7;
          bg_ = 0;
          bold_ = false;
        } else if (a == 1) {
          bold_ = true;
        } else if (a >= 30 && a <= 37) {
          fg_ = a - 30;
        } else if (a >= 40 && a <= 47) {
          bg_ = a - 40;
        }
      }
      break;
    default:
      ++faults_;
  }
}

std::string AnsiScreen::Lines(int rows, bool colours) const {
  std::string out;
  for (int r = 1; r <= rows && r <= 25; ++r) {
    const auto& cells = cells_[static_cast<size_t>(r - 1)];
    int end = 80;
    while (end > 0 && cells[static_cast<size_t>(end - 1)].ch == ' ') --end;
    // No cell has colour -1, so the first cell of each row always writes its colours and a row can
    // be shown by itself.
    int fg = -1, bg = -1;
    for (int c = 0; c < end; ++c) {
      const AnsiCell& cell = cells[static_cast<size_t>(c)];
      if (colours && (cell.fg != fg || cell.bg != bg)) {
        fg = cell.fg;
        bg = cell.bg;
        // The leading 0 switches off bold left from the cell before. Colour 9 on background 0
        // becomes "0;1;31;40".
        out += "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + (fg & 7)) +
               ";" + std::to_string(40 + (bg & 7)) + "m";
      }
      out += cell.ch;
    }
    if (colours) out += "\x1b[0m";
    out += "\n";
  }
  return out;
}

// The row must be 1 to 25; it is used as an index without a check.
std::string AnsiScreen::Row(int row) const {
  std::string s;
  for (const AnsiCell& c : cells_[static_cast<size_t>(row - 1)]) s += c.ch;
  return s;
}

}  // namespace vantrel::run
