// vantrel-area purge and pack: deleting the oldest messages beyond limits
// of age and count, and giving back the space of deleted messages.
#pragma once

#include <iosfwd>

#include "area/area_args.h"

namespace vantrel::area_tool {

int RunPurge(const Arguments& args, std::ostream& out, std::ostream& err);
int RunPack(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel::area_tool
