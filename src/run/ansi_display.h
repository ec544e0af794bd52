// The ANSI statistics screen for callers with ANSI terminals: three
// shadowed boxes with the last call received, the last call made and the
// day's totals.
#pragma once

#include <string>
#include <vector>

#include "run/frontdoor_files.h"
#include "run/run_io.h"
#include "run/stats_config.h"

namespace vantrel::run {

// The screen's lines without the BBS codes around them.
std::vector<std::string> AnsiScreenLines(const LastCallRecord& own, const CallCounts& counts);

// Writes ansiFilePath: the BBS opening code, the screen, the closing code.
void WriteAnsiDisplay(RunIo& io, const StatsConfig& config, const FrontDoorState& fd);

}  // namespace vantrel::run
