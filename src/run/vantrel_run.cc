#include "run/vantrel_run.h"

#include <optional>
#include <string>
#include <vector>

#include "run/ansi_display.h"
#include "run/ascii_display.h"
#include "run/banner.h"
#include "run/config_load.h"
#include "run/date_lock.h"
#include "run/failure_text.h"
#include "run/frontdoor_files.h"
#include "run/report_date.h"
#include "run/run_helpers.h"
#include "run/leftovers.h"
#include "run/run_io.h"
#include "run/run_log.h"
#include "support/cp437.h"

namespace vantrel::run {

namespace {

void ShowStartupScreen(RunIo& io) {
  Platform& p = io.platform();
  p.ClearScreen();
  p.SetCursorVisible(false);
  p.TextBackground(0);
  io.Banner(BannerLines(), BannerPlainLine(), Check::kGuarded);
  p.GotoXY(3, 8);
  p.TextColor(7);
  io.Write("Version Number ", Check::kGuarded);
  p.TextColor(3);
  io.Write("- ", Check::kGuarded);
  p.TextColor(15);
  io.Write(kVersion, Check::kGuarded);
}

// Shows the not-found ending and returns what standard error is told.
std::string NotFoundEnding(RunIo& io, const FrontDoorState& fd) {
  Platform& p = io.platform();
  Beep(p);
  ShowStatus(io, "SETUP.FD Was Not Found");
  ShowProblem(io, "You must add SET FD=[Front Door Directory] to your AUTOEXEC.BAT");
  const std::string setup = Cut255(fd.fdDirectory + "SETUP.FD");
  const std::string where = PathWithCause(p, setup, DosErrorText(MissingPathCode(p, setup)));
  const std::string line = p.GetEnv("FD").value_or("").empty()
                               ? "FD is not set: no SETUP.FD in the root directory, " + where
                               : "SETUP.FD not found: " + where;
  io.Report(line);
  return line;
}

// The files the run replaces, beside which killed runs may have left
// their temporary files.
std::vector<std::string> ReplacedFiles(const StatsConfig& config) {
  std::vector<std::string> files = {kConfigFileName, kReportDateFileName};
  if (config.createDisplayFiles == 1) {
    if (!config.ansiFilePath.empty()) files.push_back(config.ansiFilePath);
    if (!config.asciiFilePath.empty()) files.push_back(config.asciiFilePath);
  }
  return files;
}

// What a run came to: its exit status and the closing line's parts.
struct RunEnd {
  int status = 0;
  std::string outcome;
  std::optional<CallTotals> totals;
};

// Fills `end` as it goes, so that a run ended by an error keeps what it had.
void Run(RunIo& io, const RunOptions& options, RunEnd& end) {
  Platform& p = io.platform();
  ShowStartupScreen(io);
  StatsConfig config = LoadOrCreateConfig(io);

  FrontDoorState fd;
  if (!LocateFrontDoor(io, fd)) {
    end.outcome = NotFoundEnding(io, fd);
    end.status = kExitSetupNotFound;
    return;
  }
  ReadSetup(io, fd);
  SumTaskCounters(io, fd);
  const bool displayFiles = config.createDisplayFiles == 1;
  if (displayFiles) {
    Pause(p, 100);
    ShowStatus(io, "Creating Display Files", Check::kUnguarded);
  }
  ReadOwnLastCall(io, config, fd);
  if (displayFiles) {
    if (!config.ansiFilePath.empty()) WriteAnsiDisplay(io, config, fd);
    if (!config.asciiFilePath.empty()) WriteAsciiDisplay(io, config, fd);
  }
  ReportOutcome report;
  if (config.dailyReport == 1) report = DailyDecision(io, config, fd.totals, options.repost);
  RemoveLeftovers(io, ReplacedFiles(config));
  // The totals are told only once nothing can end the run with a pending
  // error of the files they came from.
  if (!io.HasPending()) end.totals = fd.totals;
  end.outcome = ReportOutcomeText(report);
  end.status = report.state == ReportState::kNotPosted ? kExitReportNotPosted : 0;

  p.TextBackground(0);
  Pause(p, 2000);
  p.ClearScreen();
}

// The closing line on standard error (--verbose) and in the log.
void Close(Platform& platform, RunIo& io, const RunOptions& options, const RunEnd& end) {
  const std::string text = ClosingText(end.outcome, end.totals);
  if (options.verbose) io.Report(text);
  std::optional<std::string> log = options.logPath;
  if (!log) {
    const std::string fromEnv = platform.GetEnv("VANTREL_LOG").value_or("");
    if (!fromEnv.empty()) log = fromEnv;
  }
  if (!log) return;
  if (const uint16_t rc = AppendRunLog(platform, *log, text))
    io.Report("cannot write the log " + PathWithCause(platform, *log, DosErrorText(rc)));
}

}  // namespace

int RunVantrel(Platform& platform, const RunOptions& options) {
  ScopedPlatform current(platform);
  RunIo io(platform);
  RunEnd end;
  try {
    Run(io, options, end);
  } catch (const RunHalt& halt) {
    platform.StdoutWrite("Runtime error " + std::to_string(halt.code) + " (" +
                         Cp437ToLocale(halt.location) + ")\n");
    end.status = halt.code;
    end.totals.reset();
    end.outcome = "runtime error " + std::to_string(halt.code) + ": " + halt.action +
                  PathWithCause(platform, halt.path,
                                halt.cause.empty() ? DosErrorText(halt.code) : halt.cause);
    io.Report(end.outcome);
  }
  Close(platform, io, options, end);
  return end.status;
}

}  // namespace vantrel::run
