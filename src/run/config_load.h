// Loading vantrel.cfg at the start of a run, or creating it with defaults.
#pragma once

#include "run/run_io.h"
#include "run/stats_config.h"

namespace vantrel::run {

// Reads record 0 of vantrel.cfg in the current directory; when the file is
// missing, writes the default record (zeros elsewhere) and returns it.
// Every step is guarded.
StatsConfig LoadOrCreateConfig(RunIo& io);

}  // namespace vantrel::run
