// The text console on a Linux terminal or, under cron and in pipes, as plain
// lines. On a terminal it writes ANSI/VT sequences and converts CP437 text to
// the terminal's character set, and the terminal's colours, attributes and
// cursor are reset when the process ends (exit or a terminating signal);
// elsewhere it writes no escape sequences and turns each console line into
// one plain line with trailing blanks trimmed.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

class TerminalConsole {
 public:
  explicit TerminalConsole(int fd);
  // Chooses the mode explicitly (tests).
  TerminalConsole(int fd, bool terminal);
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  bool IsTerminal() const { return terminal_; }

  void ClearScreen();
  void GotoXY(int column, int row);
  void TextColor(int color);
  void TextBackground(int color);
  void SetCursorVisible(bool on);
  void Write(const std::string& cp437);
  void EndLine();
  void Tone(uint32_t hertz);
  void Banner(const std::vector<std::string>& ansiLines, const std::string& plainLine);
  void StdoutWrite(const std::string& text);
  // Writes to standard error; a plain line being built goes out first, so
  // that a log that takes both streams keeps their order.
  void StderrWrite(const std::string& text);

 private:
  void Emit(const std::string& bytes) { EmitTo(fd_, bytes); }
  void EmitTo(int fd, const std::string& bytes);
  void FlushPlainLine();

  int fd_;
  bool terminal_;
  std::string pendingLine_;  // plain mode: text of the line being built
  bool soundOn_ = false;
};

}  // namespace vantrel
