/*
 * Gives the run its settings, read from the settings file or, when there is none, from the
 * defaults, which are then written to it. Operations marked kUnguarded leave their result pending,
 * so that a fitting explanation can be added before the guarded Finish deals with it.
 */
#include "run/config_load.h"

#include <array>
#include <vector>

#include "run/failure_text.h"
#include "support/file_access.h"

namespace vantrel::run {

namespace {

constexpr char kMendConfig[] =
    "; vantrel-config init --force writes the default settings, vantrel-config show "
    "tells what the file holds";

bool IsDirectory(Platform& p, const std::string& path) {
  std::vector<DirEntry> found;
  return p.FindFiles(path, 0x3F, &found, true) == kDosOk && !found.empty() &&
         (found[0].attr & kAttrDirectory) != 0;
}

}  // namespace

StatsConfig LoadOrCreateConfig(RunIo& io) {
  // Starts as zeros, so bytes that the encoder does not set are zero in a new file.
  std::array<uint8_t, kStatsConfigSize> record{};
  RecordFile file(io, kConfigFileName, kStatsConfigSize);
  if (InputExists(io, kConfigFileName)) {
    // Tested before the open so that a directory of this name gets its own explanation.
    if (IsDirectory(io.platform(), kConfigFileName)) {
      io.Fail(kDosAccessDenied, "opening ", kConfigFileName,
              "a directory, not a settings file; remove or rename it, and the run writes the "
              "default settings");
      io.Finish(Check::kGuarded);
    }
    file.Open(Check::kGuarded);
    file.Read(record.data(), Check::kUnguarded);
    // The explanation belongs to the pending result and has to be given before Finish.
    if (io.pending() == kDosReadPastEnd) {
      io.Explain("shorter than its record of " + std::to_string(kStatsConfigSize) + " bytes" +
                 kMendConfig);
    }
    io.Finish(Check::kGuarded);
    file.Close(Check::kGuarded);
    return DecodeStatsConfig(record.data());
  }
  StatsConfig defaults = DefaultStatsConfig();
  EncodeStatsConfig(defaults, record.data());
  file.Create(Check::kUnguarded, Placement::kCreateOnly);
  if (RefusesWriting(io.pending())) io.Explain(WorkFolderRefusal(io.platform()));
  io.Finish(Check::kGuarded);
  file.Write(record.data(), Check::kGuarded);
  file.Close(Check::kGuarded);
  return defaults;
}

}  // namespace vantrel::run
