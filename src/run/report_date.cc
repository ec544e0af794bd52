#include "run/report_date.h"

#include "run/daily_report.h"
#include "run/date_lock.h"
#include "run/run_helpers.h"
#include "support/clock_text.h"

namespace vantrel::run {

namespace {

// Writes the one line of the date file and closes it; it takes its place
// when `place` is true, else Close does that later.
void WriteReportDate(TextFile& file, const std::string& reportDate, Placement placement,
                     bool place) {
  file.Create(Check::kUnguarded, placement);
  file.WriteLine(reportDate, Check::kGuarded);
  if (place) {
    file.Close(Check::kGuarded);
  } else {
    file.Seal(Check::kGuarded);
  }
}

std::string ReadReportDate(RunIo& io) {
  TextFile file(io, kReportDateFileName);
  file.Open(Check::kGuarded);
  std::string reportDate = file.ReadLine(Check::kGuarded);
  file.Close(Check::kGuarded);
  return reportDate;
}

}  // namespace

ReportOutcome DailyDecision(RunIo& io, const StatsConfig& config, const CallTotals& totals,
                            bool repost) {
  Platform& p = io.platform();
  // A day already stored needs no lock: the date file is only ever put in
  // place whole, so it is read as one run or another left it.
  if (InputExists(io, kReportDateFileName) && ReadReportDate(io) == LongDateText())
    return {ReportState::kSameDay, 0, ""};

  // From here until the day is stored the decision is this run's alone; a
  // run that waited for it finds the day another run stored meanwhile.
  DecisionLock lock(io);
  std::string reportDate;
  if (!InputExists(io, kReportDateFileName)) {
    reportDate = LongDateText();
    // Only a missing file is made: one that a failed existence test took
    // for missing keeps its day.
    TextFile file(io, kReportDateFileName);
    WriteReportDate(file, reportDate, Placement::kCreateOnly, true);
    lock.Release(Check::kGuarded);
    Pause(p, 1000);
    ShowStatus(io, "Daily report is not needed.  ");
    return {ReportState::kFirstRun, 0, ""};
  }
  reportDate = ReadReportDate(io);
  if (reportDate == LongDateText()) {
    lock.Release(Check::kGuarded);
    return {ReportState::kSameDay, 0, ""};
  }

  // The new date file is written before the report goes out, so that a
  // file that cannot be written ends the run here and no run posts the
  // report again and again; only putting it in place follows the report.
  TextFile next(io, kReportDateFileName);
  const std::string today = LongDateText();
  WriteReportDate(next, today, Placement::kReplace, false);

  Pause(p, 1000);
  ShowStatus(io, "Creating Daily Reports       ");
  Pause(p, 1000);
  ReportHeader header;
  ResetReportHeader(header);
  const ReportOutcome outcome = PostDailyReport(io, config, totals, reportDate, header, repost);
  // The day is stored whatever became of the report, taken anew after it.
  reportDate = LongDateText();
  if (reportDate == today) {
    next.Close(Check::kGuarded);
  } else {
    TextFile late(io, kReportDateFileName);  // the report ran past midnight
    WriteReportDate(late, reportDate, Placement::kReplace, true);
  }
  lock.Release(Check::kGuarded);
  return outcome;
}

}  // namespace vantrel::run
