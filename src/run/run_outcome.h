// What a run did, for its exit status, its closing line and its log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::run {

// Exit statuses of their own, apart from the I/O error codes of the
// "Runtime error" ending.
inline constexpr int kExitSetupNotFound = 110;   // SETUP.FD was not found
inline constexpr int kExitReportNotPosted = 111; // the daily report was due but not posted

// What the daily decision came to.
enum class ReportState {
  kOff,            // dailyReport is off
  kFirstRun,       // vantrel.dat was made; no report is needed
  kSameDay,        // the day is stored already: nothing to do
  kPosted,         // the report was saved as message `number`
  kAlreadyPosted,  // the area holds it already (message `number`); the day is stored
  kNotPosted,      // due but not posted: `why`
};

struct ReportOutcome {
  ReportState state = ReportState::kOff;
  int32_t number = 0;
  std::string why;  // kNotPosted: the cause and the fix, as on standard error
};

// What the run was asked on its command line (and by VANTREL_LOG).
struct RunOptions {
  bool repost = false;   // post the report even when the area holds it
  bool verbose = false;  // a closing line on standard error for every run
  std::optional<std::string> logPath;  // append one line per run here
};

}  // namespace vantrel::run
