// Saving and reading *.MSG messages, from the page cache: messages per
// second for the daily report's message (300 characters of text, a MSGID
// and a PID line) saved 1,000 to a fresh directory, and for reading every
// header and text of a 10,000-message directory, the area opened (its
// directory scanned) once per pass. The rates are per second of the clock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_area.h"
#include "areas/area_open.h"
#include "support/platform.h"

namespace vantrel::bench {
namespace {

void BM_FidoSaveShort(benchmark::State& state) {
  const int64_t perArea = state.range(0);
  const std::string body = ReportBody(300);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  int64_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = dir.path() + "/area" + std::to_string(saved);
    std::filesystem::create_directory(path);
    MessageArea area;
    if (!OpenMessageArea(area, "F" + path)) {
      state.SkipWithError("cannot open the area");
      break;
    }
    state.ResumeTiming();
    for (int64_t i = 0; i < perArea; ++i) {
      if (SaveReport(*area, static_cast<uint32_t>(i), body) != 0) {
        state.SkipWithError("SaveMessage failed");
        break;
      }
    }
    state.PauseTiming();
    CloseMessageArea(area);
    saved += perArea;
    // The areas stay until the end (the scratch directory goes then):
    // removing thousands of files between the rounds makes the file system
    // slower at making the next ones, which is no cost of the saves.
    state.ResumeTiming();
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saved), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FidoSaveShort)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor under a *.MSG save on this machine: the platform calls of one
// (a file without a name in the held directory, one write of the 535
// bytes of the benchmark's message, the file named, closed), 1,000 to a
// fresh directory, with no message built. A save that is whole or nothing
// cannot be faster than this without dropping one of those calls.
// BM_FidoSaveFloorInPlace makes the file under its name, writes and closes
// it: what a writer that lets a reader see half a message does, for the
// difference.
void SaveFloor(benchmark::State& state, bool unnamed) {
  const int64_t perArea = state.range(0);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Platform& platform = CurrentPlatform();
  const std::string bytes(535, 'x');
  int64_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = dir.path() + "/area" + std::to_string(saved);
    std::filesystem::create_directory(path);
    FileHandle area = kNoHandle;
    if (platform.OpenDirectory(path, &area) != 0) {
      state.SkipWithError("cannot open the directory");
      break;
    }
    state.ResumeTiming();
    for (int64_t i = 0; i < perArea; ++i) {
      const std::string name = std::to_string(i + 2) + ".msg";
      FileHandle file = kNoHandle;
      uint32_t done = 0;
      const uint16_t made = unnamed ? platform.CreateUnnamedFileIn(area, &file)
                                    : platform.CreateNewFileIn(area, name, &file);
      if (made != 0 || platform.WriteAt(file, 0, bytes.data(), 535, &done) != 0 ||
          (unnamed && platform.LinkFileIn(area, file, name) != 0) || platform.CloseFile(file) != 0) {
        state.SkipWithError("a platform call failed");
        break;
      }
    }
    state.PauseTiming();
    platform.CloseFile(area);
    saved += perArea;
    state.ResumeTiming();
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saved), benchmark::Counter::kIsRate);
}
void BM_FidoSaveFloor(benchmark::State& state) { SaveFloor(state, true); }
void BM_FidoSaveFloorInPlace(benchmark::State& state) { SaveFloor(state, false); }
BENCHMARK(BM_FidoSaveFloor)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FidoSaveFloorInPlace)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FidoReadAll(benchmark::State& state) {
  const int64_t count = state.range(0);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string spec = "F" + dir.path() + "/area";
  std::filesystem::create_directory(dir.path() + "/area");
  {
    MessageArea area;
    if (!OpenMessageArea(area, spec)) {
      state.SkipWithError("cannot open the area");
      return;
    }
    const std::string body = ReportBody(300);
    for (int64_t i = 0; i < count; ++i) SaveReport(*area, static_cast<uint32_t>(i), body);
    CloseMessageArea(area);
  }
  int64_t read = 0;
  size_t chars = 0;
  for (auto _ : state) {
    MessageArea area;
    if (!OpenMessageArea(area, spec)) {
      state.SkipWithError("cannot open the area");
      break;
    }
    int64_t seen = 0;
    for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
      area->ReadHeader();
      benchmark::DoNotOptimize(area->GetSubject());
      area->RewindText();
      while (!area->AtTextEnd()) chars += area->ReadLine(254).size();
      ++seen;
    }
    CloseMessageArea(area);
    if (seen != count) {
      state.SkipWithError("not every message was read");
      break;
    }
    read += seen;
  }
  benchmark::DoNotOptimize(chars);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FidoReadAll)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel::bench

BENCHMARK_MAIN();
