// vantrel-area: create a message area, look into it and post to it.
#include <cstdio>
#include <exception>
#include <sstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "area/area_args.h"
#include "area/area_commands.h"

int main(int argc, char** argv) {
  using namespace vantrel::area_tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << HelpText();
    return std::cout.flush() ? kExitOk : kExitFailed;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vantrel-area " << VANTREL_PACKAGE_VERSION << "\n";
    return std::cout.flush() ? kExitOk : kExitFailed;
  }
  const ParseOutcome parsed = ParseArguments(args);
  if (!parsed.arguments) {
    std::cerr << "vantrel-area: " << parsed.error << "\n" << UsageText();
    return kExitUsage;
  }
  try {
    // The message text is read whole before the area is touched; a read
    // error (standard input a directory, an I/O error) stores nothing.
    std::istringstream text;
    if (parsed.arguments->command == Command::kPost) {
      std::string input;
      char block[65536];
      size_t got = 0;
      while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) input.append(block, got);
      if (std::ferror(stdin)) {
        std::cerr << "vantrel-area: cannot read the message text from standard input\n";
        return kExitFailed;
      }
      text.str(input);
    }
    const int code = RunCommand(*parsed.arguments, text, std::cout, std::cerr);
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
