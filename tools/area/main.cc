// vantrel-area: create a message area, look into it and post to it.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "area/area_args.h"
#include "area/area_commands.h"

int main(int argc, char** argv) {
  using namespace vantrel::area_tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParseOutcome parsed = ParseArguments(args);
  if (!parsed.arguments) {
    std::cerr << "vantrel-area: " << parsed.error << "\n" << UsageText();
    return kExitUsage;
  }
  try {
    const int code = RunCommand(*parsed.arguments, std::cin, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "vantrel-area: could not write the output\n";
      return kExitFailed;
    }
    return code;
  } catch (const std::bad_alloc&) {
    std::cerr << "vantrel-area: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "vantrel-area: " << e.what() << "\n";
  }
  return kExitFailed;
}
