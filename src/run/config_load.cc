#include "run/config_load.h"

#include <array>

#include "support/path_tests.h"

namespace vantrel::run {

StatsConfig LoadOrCreateConfig(RunIo& io) {
  std::array<uint8_t, kStatsConfigSize> record{};
  RecordFile file(io, kConfigFileName, kStatsConfigSize);
  if (PathExists(kConfigFileName)) {
    file.Open(Check::kGuarded);
    file.Read(record.data(), Check::kGuarded);
    file.Close(Check::kGuarded);
    return DecodeStatsConfig(record.data());
  }
  StatsConfig defaults = DefaultStatsConfig();
  EncodeStatsConfig(defaults, record.data());
  file.Create(Check::kGuarded, Placement::kCreateOnly);
  file.Write(record.data(), Check::kGuarded);
  file.Close(Check::kGuarded);
  return defaults;
}

}  // namespace vantrel::run
