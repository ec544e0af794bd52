/*
 * Places status and problem texts on the console and supplies the text trimming and pauses the
 * run's other steps use.
 */
#include "run/run_helpers.h"

namespace vantrel::run {

void ShowStatus(RunIo& io, const std::string& text, Check check) {
  io.platform().GotoXY(11, 16);
  io.platform().TextColor(15);
  io.Write(text, check);
  io.EndLine(check);
}

void ShowProblem(RunIo& io, const std::string& text) {
  Platform& p = io.platform();
  p.TextColor(12);
  p.GotoXY(3, 21);
  io.Write("\xFE", Check::kGuarded);
  io.EndLine(Check::kGuarded);
  // Ending the line moved the cursor, so it is placed again for the text.
  p.GotoXY(5, 21);
  p.TextColor(15);
  io.Write(text, Check::kGuarded);
  io.EndLine(Check::kGuarded);
}

std::string TwoDigitText(const std::string& s) {
  if (s.size() > 2) return s.substr(s.size() - 2);
  if (s.size() == 1) return "0" + s;
  return s;
}

std::string TrimLeadingBlanks(const std::string& s) {
  size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  // For an all-blank text start equals the size, and substr then returns an empty string.
  return s.substr(start);
}

std::string TrimTrailingBlanks(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

void Pause(Platform& platform, uint32_t ms) {
  if (platform.ConsoleIsTerminal()) platform.SleepMs(ms);
}

void Beep(Platform& platform) {
  platform.Tone(800);
  Pause(platform, 150);
  platform.Tone(600);
  Pause(platform, 100);
  // A tone lasts until the next call, so this one silences it. Without a terminal the pauses
  // return at once.
  platform.Tone(0);
}

std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

}  // namespace vantrel::run
