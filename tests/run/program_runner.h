// Runs one of the built programs in a directory with a chosen environment
// and collects its exit status and output.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantrel::run::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The built program `name` from $VANTREL_BIN_DIR; empty when that is unset.
std::string BuiltProgram(const std::string& name);

// Runs `program` with `args` in `dir`; the environment holds PATH, LANG
// and what `env` adds. `wrapper` (such as faketime and its arguments) goes
// in front of the program.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, const std::map<std::string, std::string>& env,
                         const std::vector<std::string>& wrapper = {});

}  // namespace vantrel::run::testing
