// The report date file vantrel.dat and the daily decision: one line, the
// long date text of the day the last decision was taken.
#pragma once

#include "run/frontdoor_files.h"
#include "run/run_io.h"
#include "run/run_outcome.h"
#include "run/stats_config.h"

namespace vantrel::run {

inline constexpr char kReportDateFileName[] = "vantrel.dat";

// Creates the file on the first run; on a day whose text differs from the
// stored one posts the report dated with the stored text, then stores
// today's text. The new file is written before the report is posted and
// put in place after it; from the decision until then the run holds the
// decision lock (date_lock.h), so a run started meanwhile finds the day
// stored. `repost`: the report is posted even when the area holds it.
ReportOutcome DailyDecision(RunIo& io, const StatsConfig& config, const CallTotals& totals,
                            bool repost = false);

}  // namespace vantrel::run
