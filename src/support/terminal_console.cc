#include "support/terminal_console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/cp437.h"

namespace vantrel {
namespace {

// Text-mode colour numbers (blue = 1, red = 4) to ANSI colour numbers
// (red = 1, blue = 4).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kShowCursor[] = "\x1b[?25h";
// Default colours and attributes, and the cursor shown.
constexpr char kResetTerminal[] = "\x1b[0m\x1b[?25h";

// The terminal keeps colours, attributes and a hidden cursor for the next
// program, so they are reset however the process ends: at exit, after an
// error ending as well, and on a signal that ends it.
int resetFd = -1;

void ResetTerminalNow() {
  if (resetFd >= 0) {
    ssize_t ignored = ::write(resetFd, kResetTerminal, sizeof kResetTerminal - 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  ResetTerminalNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void ResetTerminalAtExit(int fd) {
  static bool installed = false;
  resetFd = fd;
  if (installed) return;
  installed = true;
  std::atexit(ResetTerminalNow);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa = {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(sig, &sa, nullptr);
  }
}

std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

TerminalConsole::TerminalConsole(int fd) : TerminalConsole(fd, ::isatty(fd) == 1) {}

TerminalConsole::TerminalConsole(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

TerminalConsole::~TerminalConsole() {
  if (!terminal_) FlushPlainLine();
}

void TerminalConsole::EmitTo(int fd, const std::string& bytes) {
  // Whatever reaches a terminal may change its colours or its cursor.
  if (terminal_ && fd == fd_) ResetTerminalAtExit(fd_);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken standard output loses the screen, nothing else
    }
    done += static_cast<size_t>(n);
  }
}

void TerminalConsole::FlushPlainLine() {
  if (pendingLine_.empty()) return;
  std::string line = TrimRightBlanks(pendingLine_);
  pendingLine_.clear();
  if (!line.empty()) Emit(Cp437ToLocale(line) + "\n");
}

void TerminalConsole::ClearScreen() {
  if (terminal_) {
    Emit("\x1b[0m\x1b[2J\x1b[H");
  } else {
    FlushPlainLine();
  }
}

void TerminalConsole::GotoXY(int column, int row) {
  if (terminal_) {
    Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  } else {
    FlushPlainLine();
  }
}

void TerminalConsole::TextColor(int color) {
  if (!terminal_) return;
  color &= 15;
  int base = color >= 8 ? 90 : 30;
  Emit("\x1b[" + std::to_string(base + kAnsiOfDos[color & 7]) + "m");
}

void TerminalConsole::TextBackground(int color) {
  if (!terminal_) return;
  Emit("\x1b[" + std::to_string(40 + kAnsiOfDos[color & 7]) + "m");
}

void TerminalConsole::SetCursorVisible(bool on) {
  if (!terminal_) return;
  if (on) {
    Emit(kShowCursor);
  } else {
    Emit("\x1b[?25l");
  }
}

void TerminalConsole::Write(const std::string& cp437) {
  if (terminal_) {
    Emit(Cp437ToLocale(cp437));
  } else {
    pendingLine_ += cp437;
  }
}

void TerminalConsole::EndLine() {
  if (terminal_) {
    Emit("\r\n");
  } else {
    FlushPlainLine();
  }
}

void TerminalConsole::Tone(uint32_t hertz) {
  // A terminal has no speaker to tune; its bell marks the start of a sound.
  if (terminal_ && hertz != 0 && !soundOn_) Emit("\a");
  soundOn_ = hertz != 0;
}

void TerminalConsole::Banner(const std::vector<std::string>& ansiLines,
                             const std::string& plainLine) {
  if (terminal_) {
    std::string out;
    for (const std::string& line : ansiLines) out += Cp437ToLocale(line) + "\r\n";
    Emit(out);
  } else {
    FlushPlainLine();
    Emit(Cp437ToLocale(plainLine) + "\n");
  }
}

void TerminalConsole::StdoutWrite(const std::string& text) {
  if (!terminal_) FlushPlainLine();
  Emit(text);
}

void TerminalConsole::StderrWrite(const std::string& text) {
  if (!terminal_) FlushPlainLine();
  EmitTo(STDERR_FILENO, text);
}

}  // namespace vantrel
