// The run's closing line: what it came to and the totals, for --verbose on
// standard error and, with a time stamp, for the log a sysop reads later
// (--log FILE or VANTREL_LOG), one line per run appended whole.
#pragma once

#include <optional>
#include <string>

#include "run/frontdoor_files.h"
#include "run/run_outcome.h"
#include "support/platform.h"

namespace vantrel::run {

// "2026-12-21T14:30:04": the local date and time of `clock`.
std::string Iso8601(const ClockReading& clock);

// The two counter blocks: "shown: calls in 30, out 3, BBS 2, files in 4,
// out 5, requested 6, K-bytes in 7, out 8; report: ...".
std::string TotalsText(const CallTotals& totals);

// What the daily decision came to, in words: "report posted as message
// 12", "report not due: ...", the cause of one that was not posted.
std::string ReportOutcomeText(const ReportOutcome& outcome);

// The log line without its time stamp: the outcome, then the totals when
// the run read them.
std::string ClosingText(const std::string& outcome, const std::optional<CallTotals>& totals);

// Appends "TIME vantrel: TEXT" and a line end to the log at `path`, in one
// write; the result is the file services' code.
uint16_t AppendRunLog(Platform& platform, const std::string& path, const std::string& text);

}  // namespace vantrel::run
