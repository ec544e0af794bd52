// vantrel: one statistics run in the current directory. Everything comes
// from vantrel.cfg and the FD variable; the options only say what to tell
// (--verbose, --log) and whether to post a report that is there already
// (--repost). Any other argument is refused before anything is run.
#include <iostream>
#include <string>
#include <vector>

#include "run/program_version.h"
#include "run/vantrel_run.h"
#include "support/platform.h"

namespace {

constexpr char kUsage[] =
    "usage: vantrel [--verbose] [--log FILE] [--repost] | --help | --version\n"
    "Does one statistics run in the current directory: loads vantrel.cfg (created\n"
    "with the defaults when missing), reads FrontDoor's SETUP.FD and last-call files\n"
    "through the FD variable, writes the ANSI and plain-text display files and, on\n"
    "the first run of a day, posts the daily report into the configured area.\n"
    "Without a terminal on standard output it writes plain lines and makes no\n"
    "pauses. Every failure also goes to standard error as one line with its cause.\n"
    "  --verbose   a closing line on standard error also when all went well\n"
    "  --log FILE  append one line per run to FILE (default: $VANTREL_LOG)\n"
    "  --repost    post the day's report even when the area holds it already\n"
    "Exit status: 0; 110 SETUP.FD not found; 111 the daily report was due but not\n"
    "posted; or the I/O error code after \"Runtime error N\". See vantrel(1).\n";

// Puts the reason first and the usage text after it, both on standard error, so a refused command
// line leaves standard output empty. main passes the 2 on as the exit status.
int Refuse(const std::string& why) {
  std::cerr << "vantrel: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version count only as the sole argument: "--help --verbose" reaches the loop below,
  // where "--help" is refused as unexpected.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << vantrel::run::VersionLine("vantrel");
    return 0;
  }
  vantrel::run::RunOptions options;
  // Options may come in any order and may repeat; of several --log options the last one wins.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
    } else if (arg == "--repost") {
      options.repost = true;
    } else if (arg == "--log") {
      // The next argument is taken as the name whatever it looks like: "--log --repost" logs to a
      // file called "--repost" and sets no repost. The bounds test must stay first, since it keeps
      // args[i + 1] inside the vector.
      if (i + 1 == args.size() || args[i + 1].empty()) return Refuse("--log needs a file name");
      options.logPath = args[++i];
    } else if (arg.rfind("--log=", 0) == 0) {
      // The prefix "--log=" is six characters long, so size 6 means an empty name; "--log=run.txt"
      // yields "run.txt" from substr(6).
      if (arg.size() == 6) return Refuse("--log needs a file name");
      options.logPath = arg.substr(6);
    } else {
      return Refuse("unexpected argument \"" + arg + "\"");
    }
  }
  return vantrel::run::RunVantrel(vantrel::CurrentPlatform(), options);
}
