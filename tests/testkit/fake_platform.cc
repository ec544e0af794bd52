/*
 * Keeps a simulated clock and console in plain members that a test can set beforehand and inspect
 * afterwards. SleepMs moves the clock through AdvanceSeconds, which ends in SetClock, where dates
 * are normalised. The cursor position and current colours carry over from one console call to the
 * next, and ConsoleWrite paints the grid with them. Screen, tone and banner calls append to one
 * shared log, which keeps their relative order.
 */
#include "testkit/fake_platform.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace vantrel::testing {

FakePlatform::FakePlatform() { SetClock(2026, 12, 22, 12, 0, 0); }

// Converts to UTC seconds and back, so out-of-range fields carry over whatever the host's time
// zone: 30 February 2026 becomes 2 March. The weekday counts from Sunday as 0, so 22 December 2026
// gives 2.
void FakePlatform::SetClock(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  time_t t = timegm(&tm);
  struct tm out;
  gmtime_r(&t, &out);
  clock.year = static_cast<uint16_t>(out.tm_year + 1900);
  clock.month = static_cast<uint16_t>(out.tm_mon + 1);
  clock.day = static_cast<uint16_t>(out.tm_mday);
  clock.dayOfWeek = static_cast<uint16_t>(out.tm_wday);
  clock.hour = static_cast<uint16_t>(out.tm_hour);
  clock.minute = static_cast<uint16_t>(out.tm_min);
  clock.second = static_cast<uint16_t>(out.tm_sec);
  clock.hundredths = 0;
}

// A negative count moves the clock back. SetClock zeroes the hundredths, so a caller that needs
// them must put them back.
void FakePlatform::AdvanceSeconds(int64_t seconds) {
  struct tm tm = {};
  tm.tm_year = clock.year - 1900;
  tm.tm_mon = clock.month - 1;
  tm.tm_mday = clock.day;
  tm.tm_hour = clock.hour;
  tm.tm_min = clock.minute;
  tm.tm_sec = clock.second;
  time_t t = timegm(&tm) + seconds;
  struct tm out;
  gmtime_r(&t, &out);
  SetClock(out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec);
}

ClockReading FakePlatform::Now() { return clock; }

void FakePlatform::SleepMs(uint32_t ms) {
  sleeps.push_back(ms);
  if (!sleepAdvancesClock) return;
  // At 50 hundredths a pause of 700 ms totals 1200, so the clock gains one second and shows 20
  // hundredths. The hundredths are stored last because AdvanceSeconds clears them.
  uint32_t total = clock.hundredths * 10u + ms;
  clock.hundredths = 0;
  if (total >= 1000) AdvanceSeconds(total / 1000);
  clock.hundredths = static_cast<uint16_t>((total % 1000) / 10);
}

// Neither records the pause in sleeps nor moves the fake clock.
void BriefSleepPlatform::SleepMs(uint32_t /*ms*/) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

std::optional<std::string> FakePlatform::GetEnv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::string FakePlatform::Row(int row) const {
  std::string s;
  for (const Cell& c : screen[static_cast<size_t>(row - 1)]) s += c.ch;
  return s;
}

std::string FakePlatform::Text(int column, int row, int length) const {
  return Row(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}

void FakePlatform::ClearScreen() {
  for (auto& row : screen) {
    for (Cell& c : row) c = Cell{' ', color, background};
  }
  cursorColumn = cursorRow = 1;
  ++clearCount;
  consoleLog.push_back("clear");
}

void FakePlatform::GotoXY(int column, int row) {
  cursorColumn = column;
  cursorRow = row;
  consoleLog.push_back("goto:" + std::to_string(column) + "," + std::to_string(row));
}

void FakePlatform::TextColor(int c) {
  color = c;
  consoleLog.push_back("color:" + std::to_string(c));
}

void FakePlatform::TextBackground(int c) {
  background = c;
  consoleLog.push_back("background:" + std::to_string(c));
}

void FakePlatform::SetCursorVisible(bool on) {
  cursorVisible = on;
  consoleLog.push_back(on ? "cursor:on" : "cursor:off");
}

void FakePlatform::ConsoleWrite(const std::string& text) {
  consoleLog.push_back("write:" + text);
  for (char ch : text) {
    // The wrap waits for the next character: 80 characters written from column 1 leave the cursor
    // at column 81 of the same row.
    if (cursorColumn > 80) {
      cursorColumn = 1;
      ++cursorRow;
    }
    // Text outside the grid still moves the cursor but paints nothing; only ConsoleEndLine
    // scrolls.
    if (cursorRow >= 1 && cursorRow <= 25 && cursorColumn >= 1) {
      screen[static_cast<size_t>(cursorRow - 1)][static_cast<size_t>(cursorColumn - 1)] =
          Cell{ch, color, background};
    }
    ++cursorColumn;
  }
}

void FakePlatform::ConsoleEndLine() {
  consoleLog.push_back("endline");
  cursorColumn = 1;
  ++cursorRow;
  if (cursorRow > 25) {
    // Copying from the top down reads each row before it is overwritten.
    for (size_t r = 0; r < 24; ++r) screen[r] = screen[r + 1];
    for (Cell& c : screen[24]) c = Cell{' ', color, background};
    cursorRow = 25;
  }
}

void FakePlatform::Tone(uint32_t hertz) {
  tones.push_back(hertz);
  consoleLog.push_back("tone:" + std::to_string(hertz));
}

void FakePlatform::StdoutBanner(const std::vector<std::string>& ansiLines,
                                const std::string& plainLine) {
  (void)plainLine;
  for (const std::string& line : ansiLines) stdoutText += line + "\r\n";
  consoleLog.push_back("banner");
}

void FakePlatform::StdoutWrite(const std::string& text) { stdoutText += text; }

}  // namespace vantrel::testing
