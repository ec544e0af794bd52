// A small ANSI terminal: feeds the bytes of a display file through cursor
// placement, cursor moves, save/restore and colour selections onto an
// 80 x 25 grid, the screen a BBS caller would see. The sample tool prints
// it as plain lines; tests look at its cells.
#pragma once

#include <array>
#include <string>

namespace vantrel::run {

struct AnsiCell {
  char ch = ' ';
  int fg = 7;  // ANSI colour 0-7, plus 8 when bold
  int bg = 0;
};

class AnsiScreen {
 public:
  void Feed(const std::string& bytes);
  std::string Row(int row) const;  // 80 characters
  const AnsiCell& At(int column, int row) const {
    return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
  }
  int column() const { return column_; }
  int row() const { return row_; }
  // Bytes written outside the grid or escape sequences it did not know.
  int faults() const { return faults_; }
  // Rows 1 to `rows` as lines (CP437), trailing blanks removed; with
  // colours, each colour change becomes an SGR sequence.
  std::string Lines(int rows, bool colours) const;

 private:
  void Sequence(const std::string& params, char final);
  void Put(char c);

  std::array<std::array<AnsiCell, 80>, 25> cells_{};
  int column_ = 1, row_ = 1;
  int savedColumn_ = 1, savedRow_ = 1;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false;
  int faults_ = 0;
};

}  // namespace vantrel::run
