// Temporary files that killed runs left behind. Every file the run
// replaces is written as NAME.xxxxxxxx.tmp beside it first (run_io.h); a
// run killed before the rename leaves that file. A later run, holding the
// decision lock, removes those older than a minute, so a run that is
// writing its own at the same moment never loses one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_io.h"

namespace vantrel::run {

inline constexpr int64_t kLeftoverAgeSeconds = 60;

// True when `entry` (a name in a folder) is a temporary file of the run's
// kind for the file named `fileName` (its last component): fileName, ".",
// eight lower-case hexadecimal digits, ".tmp"; the name's letters in any
// case, as the run finds files.
bool IsLeftoverOf(const std::string& entry, const std::string& fileName);

// Removes the leftovers older than kLeftoverAgeSeconds beside each of
// `files` (DOS paths; beside its target for a symbolic link). Takes the
// decision lock for it with one attempt: when another run holds it, the
// leftovers wait for a later run. Nothing here ends the run; a leftover
// that cannot be removed is told on standard error.
void RemoveLeftovers(RunIo& io, const std::vector<std::string>& files);

}  // namespace vantrel::run
