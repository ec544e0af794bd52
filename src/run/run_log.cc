/*
 * Turns a run's counters and its daily-report decision into plain text and appends one stamped
 * line to a log. TotalsText formats both counter blocks through Counts, ClosingText joins them to
 * an outcome, and AppendRunLog adds the stamp from Iso8601 and the line end. No state is kept
 * between calls, and only AppendRunLog uses the platform.
 */
#include "run/run_log.h"

#include <cstdio>

namespace vantrel::run {

namespace {

std::string Counts(const CallCounts& c) {
  // Byte totals are divided as whole numbers, so a part of a K-byte is dropped: 7468 bytes show as
  // 7.
  return "calls in " + std::to_string(c.callsIn) + ", out " + std::to_string(c.callsOut) +
         ", BBS " + std::to_string(c.bbsCalls) + ", files in " + std::to_string(c.filesReceived) +
         ", out " + std::to_string(c.filesSent) + ", requested " +
         std::to_string(c.filesRequested) + ", K-bytes in " +
         std::to_string(c.bytesReceived / 1024) + ", out " + std::to_string(c.bytesSent / 1024);
}

}  // namespace

std::string Iso8601(const ClockReading& c) {
  char text[64];
  // The widths are minimums, and a usual stamp takes 19 characters plus the terminator.
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{c.year},
                unsigned{c.month}, unsigned{c.day}, unsigned{c.hour}, unsigned{c.minute},
                unsigned{c.second});
  return text;
}

std::string TotalsText(const CallTotals& totals) {
  return "shown: " + Counts(totals.displayCounts) + "; report: " + Counts(totals.reportCounts);
}

std::string ReportOutcomeText(const ReportOutcome& o) {
  switch (o.state) {
    case ReportState::kOff: return "daily report off";
    case ReportState::kFirstRun: return "report not due: first run, vantrel.dat made";
    case ReportState::kSameDay: return "report not due: posted or decided today already";
    case ReportState::kPosted: return "report posted as message " + std::to_string(o.number);
    case ReportState::kAlreadyPosted:
      return "report not posted again: the area holds it as message " + std::to_string(o.number) +
             " (--repost posts it once more)";
    case ReportState::kNotPosted: return o.why;
  }
  // Reached only by a state outside the listed ones.
  return o.why;
}

std::string ClosingText(const std::string& outcome, const std::optional<CallTotals>& totals) {
  return totals ? outcome + "; " + TotalsText(*totals) : outcome;
}

uint16_t AppendRunLog(Platform& platform, const std::string& path, const std::string& text) {
  // The clock is read here, so the stamp is the time of logging.
  return platform.AppendToFile(path, Iso8601(platform.Now()) + " vantrel: " + text + "\n");
}

}  // namespace vantrel::run
