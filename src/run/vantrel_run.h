// One statistics run from start to end: the start-up screen, the
// settings, FrontDoor's figures, the display files and the daily report.
#pragma once

#include "support/platform.h"

namespace vantrel::run {

// Runs once on `platform`, which is the current platform for the duration,
// and returns the exit status: 0 for the normal and the SETUP.FD-not-found
// endings, the I/O error code for the error ending.
int RunVantrel(Platform& platform);

}  // namespace vantrel::run
