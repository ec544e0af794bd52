// vantrel-config: shows and edits vantrel.cfg.
#include <iostream>
#include <string>
#include <vector>

#include "run/config_tool.h"

int main(int argc, char** argv) {
  // Skips argv[0], the program name; the tool's result becomes the process exit status.
  std::vector<std::string> args(argv + 1, argv + argc);
  return vantrel::run::RunConfigTool(args, std::cout, std::cerr);
}
