// vantrel: one statistics run in the current directory. Everything comes
// from vantrel.cfg and the FD variable; the only arguments are --help and
// --version, and any other argument is refused before anything is run.
#include <iostream>
#include <string>
#include <vector>

#include "run/program_version.h"
#include "run/vantrel_run.h"
#include "support/platform.h"

namespace {

constexpr char kUsage[] =
    "usage: vantrel [--help | --version]\n"
    "Does one statistics run in the current directory: loads vantrel.cfg (created\n"
    "with the defaults when missing), reads FrontDoor's SETUP.FD and last-call files\n"
    "through the FD variable, writes the ANSI and plain-text display files and, on\n"
    "the first run of a day, posts the daily report into the configured area.\n"
    "Without a terminal on standard output it writes plain lines and makes no\n"
    "pauses. Every failure also goes to standard error as one line with its cause.\n"
    "Exit status: 0, or the I/O error code after \"Runtime error N\". See vantrel(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return vantrel::run::RunVantrel(vantrel::CurrentPlatform());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << vantrel::run::VersionLine("vantrel");
    return 0;
  }
  std::cerr << "vantrel: unexpected argument \"" << args[0] << "\"\n" << kUsage;
  return 2;
}
