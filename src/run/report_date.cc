#include "run/report_date.h"

#include "run/daily_report.h"
#include "run/run_helpers.h"
#include "support/clock_text.h"
#include "support/path_tests.h"

namespace vantrel::run {

namespace {

void StoreReportDate(RunIo& io, const std::string& reportDate, Placement placement) {
  TextFile file(io, kReportDateFileName);
  file.Create(Check::kUnguarded, placement);
  file.WriteLine(reportDate, Check::kGuarded);
  file.Close(Check::kGuarded);
}

}  // namespace

void DailyDecision(RunIo& io, const StatsConfig& config, const CallTotals& totals) {
  Platform& p = io.platform();
  std::string reportDate;
  if (!PathExists(kReportDateFileName)) {
    reportDate = LongDateText();
    // Only a missing file is made: one that a failed existence test took
    // for missing keeps its day.
    StoreReportDate(io, reportDate, Placement::kCreateOnly);
    p.SleepMs(1000);
    ShowStatus(io, "Daily report is not needed.  ");
    return;
  }
  {
    TextFile file(io, kReportDateFileName);
    file.Open(Check::kGuarded);
    reportDate = file.ReadLine(Check::kGuarded);
    file.Close(Check::kGuarded);
  }
  if (reportDate == LongDateText()) return;

  p.SleepMs(1000);
  ShowStatus(io, "Creating Daily Reports       ");
  p.SleepMs(1000);
  ReportHeader header;
  ResetReportHeader(header);
  PostDailyReport(io, config, totals, reportDate, header);
  // The day is stored whatever became of the report, taken anew after it.
  reportDate = LongDateText();
  StoreReportDate(io, reportDate, Placement::kReplace);
}

}  // namespace vantrel::run
