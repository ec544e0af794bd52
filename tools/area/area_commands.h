// The commands of vantrel-area over an area opened by its spec.
#pragma once

#include <iosfwd>

#include "area/area_args.h"

namespace vantrel::area_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the area did not open or the operation failed
inline constexpr int kExitUsage = 2;   // bad arguments

// Runs one parsed command. `in` is the message text for post; results go to
// `out`, complaints to `err`. Returns the exit code.
int RunCommand(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vantrel::area_tool
