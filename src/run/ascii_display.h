// The plain-text statistics screen: one 78-column box of CP437 line
// characters with the last call received, the last call made and the day's
// totals.
#pragma once

#include <string>
#include <vector>

#include "run/frontdoor_files.h"
#include "run/run_io.h"
#include "run/stats_config.h"

namespace vantrel::run {

// The one-space line and the box, without the BBS codes around them.
std::vector<std::string> AsciiScreenLines(const LastCallRecord& own, const CallCounts& counts);

// Writes asciiFilePath: the BBS opening code, the screen, the closing code.
void WriteAsciiDisplay(RunIo& io, const StatsConfig& config, const FrontDoorState& fd);

}  // namespace vantrel::run
