#include "run/vantrel_run.h"

#include "run/ansi_display.h"
#include "run/ascii_display.h"
#include "run/banner.h"
#include "run/config_load.h"
#include "run/failure_text.h"
#include "run/frontdoor_files.h"
#include "run/report_date.h"
#include "run/run_helpers.h"
#include "run/run_io.h"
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

void NotFoundEnding(RunIo& io, const FrontDoorState& fd) {
  Platform& p = io.platform();
  Beep(p);
  ShowStatus(io, "SETUP.FD Was Not Found");
  ShowProblem(io, "You must add SET FD=[Front Door Directory] to your AUTOEXEC.BAT");
  const std::string setup = Cut255(fd.fdDirectory + "SETUP.FD");
  const std::string where = PathWithCause(p, setup, DosErrorText(MissingPathCode(p, setup)));
  if (p.GetEnv("FD").value_or("").empty()) {
    io.Report("FD is not set: no SETUP.FD in the root directory, " + where);
  } else {
    io.Report("SETUP.FD not found: " + where);
  }
}

int Run(RunIo& io) {
  Platform& p = io.platform();
  ShowStartupScreen(io);
  StatsConfig config = LoadOrCreateConfig(io);

  FrontDoorState fd;
  if (!LocateFrontDoor(io, fd)) {
    NotFoundEnding(io, fd);
    return 0;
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
  if (config.dailyReport == 1) DailyDecision(io, config, fd.totals);

  p.TextBackground(0);
  Pause(p, 2000);
  p.ClearScreen();
  return 0;
}

}  // namespace

int RunVantrel(Platform& platform) {
  ScopedPlatform current(platform);
  RunIo io(platform);
  try {
    return Run(io);
  } catch (const RunHalt& halt) {
    platform.StdoutWrite("Runtime error " + std::to_string(halt.code) + " (" +
                         Cp437ToLocale(halt.location) + ")\n");
    io.Report("runtime error " + std::to_string(halt.code) + ": " + halt.action +
              PathWithCause(platform, halt.path, DosErrorText(halt.code)));
    return halt.code;
  }
}

}  // namespace vantrel::run
