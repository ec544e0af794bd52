// vantrel-config: shows and changes the settings in vantrel.cfg.
//
//   vantrel-config show [--file F] [--json]
//   vantrel-config set NAME=VALUE ... [--file F]
//   vantrel-config init [--file F] [--force]
//
// Exit status: 0 done, 1 the file could not be read or written (or init
// found it present), 2 a bad command line or a refused value.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::run {

// Runs the tool with the arguments after the program name; files go
// through the current platform.
int RunConfigTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel::run
