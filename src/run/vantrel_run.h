// One statistics run from start to end: the start-up screen, the
// settings, FrontDoor's figures, the display files and the daily report.
#pragma once

#include "run/run_outcome.h"
#include "support/platform.h"

namespace vantrel::run {

// Runs once on `platform`, which is the current platform for the duration,
// and returns the exit status: 0 for the normal ending, kExitSetupNotFound
// when SETUP.FD is not there, kExitReportNotPosted when the daily report
// was due but is not in the area, the I/O error code for the error ending.
// The closing line goes to standard error with options.verbose and to the
// log (options.logPath, else VANTREL_LOG when set).
int RunVantrel(Platform& platform, const RunOptions& options = {});

}  // namespace vantrel::run
