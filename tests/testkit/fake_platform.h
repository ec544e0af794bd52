// A platform for tests: files are real (the host's), while the clock, the
// sleeper, the environment and the console are replaced. The console keeps
// an 80 x 25 grid of cells with their colours, a log of every operation and
// the bytes written to standard output.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/posix_platform.h"

namespace vantrel::testing {

struct Cell {
  char ch = ' ';
  int color = 7;
  int background = 0;
};

class FakePlatform : public PosixPlatform {
 public:
  FakePlatform();

  // ---- Clock: a fixed reading that tests move by hand. Each sleep also
  // advances it by the time slept, so a run "takes" its pauses.
  ClockReading clock;
  bool sleepAdvancesClock = true;
  // Sets the clock to a calendar date and time (day of the week computed).
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  void AdvanceSeconds(int64_t seconds);

  // ---- Sleeper: records every pause, never waits.
  std::vector<uint32_t> sleeps;
  // Whether the console counts as a terminal (false: cron, a pipe).
  bool consoleIsTerminal = true;

  // ---- Environment: only what a test sets. Drive mappings VANTREL_DRIVE_X
  // fall through to this map too.
  std::map<std::string, std::string> env;

  // ---- Console.
  std::array<std::array<Cell, 80>, 25> screen{};
  int cursorColumn = 1, cursorRow = 1;
  int color = 7, background = 0;
  bool cursorVisible = true;
  int clearCount = 0;
  std::vector<uint32_t> tones;         // every Tone call, 0 = silence
  std::vector<std::string> consoleLog; // "write:TEXT", "goto:C,R", "color:N", ...
  std::string stdoutText;              // everything written to standard output
  std::string stderrText;              // everything written to standard error

  // The text of screen row `row` (1-based), trailing blanks kept.
  std::string Row(int row) const;
  // The text of `length` cells from (column, row).
  std::string Text(int column, int row, int length) const;

  ClockReading Now() override;
  void SleepMs(uint32_t ms) override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  void ClearScreen() override;
  void GotoXY(int column, int row) override;
  void TextColor(int c) override;
  void TextBackground(int c) override;
  void SetCursorVisible(bool on) override;
  void ConsoleWrite(const std::string& text) override;
  void ConsoleEndLine() override;
  void Tone(uint32_t hertz) override;
  bool ConsoleIsTerminal() override { return consoleIsTerminal; }
  void StdoutBanner(const std::vector<std::string>& ansiLines,
                    const std::string& plainLine) override;
  void StdoutWrite(const std::string& text) override;
  void StderrWrite(const std::string& text) override { stderrText += text; }
  // Whether standard error counts as a terminal (false: cron, a pipe).
  bool stderrIsTerminal = false;
  bool StderrIsTerminal() override { return stderrIsTerminal; }
};

// A fake platform whose pauses really pass, briefly (a millisecond each), so
// that processes contending for an area's lock take turns.
class BriefSleepPlatform : public FakePlatform {
 public:
  void SleepMs(uint32_t ms) override;
};

}  // namespace vantrel::testing
