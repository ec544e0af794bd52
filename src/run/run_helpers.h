// Small routines of the statistics run: the status line, task-number text,
// blank trimming for FrontDoor's directory name and the warning beep.
#pragma once

#include <string>

#include "run/run_io.h"

namespace vantrel::run {

inline constexpr char kVersion[] = "3.00";

// Writes text in white at column 11 of row 16, the inner row of the status
// box, and ends the line.
void ShowStatus(RunIo& io, const std::string& text, Check check = Check::kGuarded);

// Writes a problem the operator must act on below the status box, as the
// hint of a missing SETUP.FD stands: the square (254) in light red at
// column 3 of row 21, the text in white from column 5, each ending the line.
void ShowProblem(RunIo& io, const std::string& text);

// The last two characters of a longer text, "0" + a one-character text,
// anything else unchanged: 2 -> "02", 12 -> "12", 123 -> "23".
std::string TwoDigitText(const std::string& s);
// Remove blanks (code 32 only) at the start, respectively the end.
std::string TrimLeadingBlanks(const std::string& s);
std::string TrimTrailingBlanks(const std::string& s);

// One of the run's fixed pauses, there so that an operator watching the
// screen can read a status text. Without a terminal (cron, a pipe) nobody
// watches and the run goes straight on. Waiting for a lock is no such pause.
void Pause(Platform& platform, uint32_t ms);

// 800 Hz for 150 ms, 600 Hz for 100 ms, then silence; the sound's length
// is a pause like the others.
void Beep(Platform& platform);

// Cuts a text to the 255 characters a run's string holds.
std::string Cut255(std::string s);

}  // namespace vantrel::run
