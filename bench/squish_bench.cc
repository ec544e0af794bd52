// Saving and reading Squish messages, from the page cache: messages per
// second for the daily report's message (300 characters of text, a MSGID
// and a PID line) 1,000 per fresh area, the same into an area that already
// holds 100,000 messages, and reading every header and text of a
// 10,000-message area. The rates are per second of the clock.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_area.h"
#include "areas/area_open.h"

namespace vantrel::bench {
namespace {

// Creates an empty area at base and lets go of it again, so the callers open it themselves with
// OpenMessageArea. The "S" put before the path selects the Squish format. The result is kept in ok
// because the area is disposed of before the return.
bool CreateSquishArea(const std::string& base) {
  MessageArea area;
  if (!MakeMessageArea(area, "S" + base)) return false;
  const bool ok = area->CreateArea(0, 0) == 0;
  DisposeMessageArea(area);
  return ok;
}

void BM_SquishSaveShort(benchmark::State& state) {
  const int64_t perArea = state.range(0);
  const std::string body = ReportBody(300);
  ScratchDir dir;
  // An empty path means there is no directory to work in; without this stop the bases below would
  // become "/area0" and so on, in the root directory.
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  int64_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The running total doubles as a unique name: with 1,000 messages per area the iterations use
    // area0, area1000, area2000, so each starts from a fresh area.
    const std::string base = dir.path() + "/area" + std::to_string(saved);
    MessageArea area;
    if (!CreateSquishArea(base) || !OpenMessageArea(area, "S" + base)) {
      state.SkipWithError("cannot create the area");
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
    state.ResumeTiming();
  }
  // kIsRate divides the total by the measured time, which UseRealTime makes wall time: 5,000
  // messages in 0.1 s give 50,000 msgs/s.
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saved), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SquishSaveShort)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 saves per iteration into one area that held 100,000 messages when
// the benchmark started.
void BM_SquishSaveIntoLargeArea(benchmark::State& state) {
  const std::string body = ReportBody(300);
  ScratchDir dir;
  const std::string base = dir.path() + "/big";
  MessageArea area;
  // The path is tested first, so with no scratch directory the short circuit keeps anything from
  // being created.
  if (dir.path().empty() || !CreateSquishArea(base) || !OpenMessageArea(area, "S" + base)) {
    state.SkipWithError("cannot create the area");
    return;
  }
  // Filling happens before the timed loop and so does not count towards the rate.
  for (int64_t i = 0; i < state.range(0); ++i) SaveReport(*area, static_cast<uint32_t>(i), body);
  int64_t saved = 0;
  for (auto _ : state) {
    // The area is not reset between iterations: it holds 101,000 messages after the first and
    // 102,000 after the second.
    for (int i = 0; i < 1000; ++i) {
      if (SaveReport(*area, static_cast<uint32_t>(i), body) != 0) {
        state.SkipWithError("SaveMessage failed");
        break;
      }
    }
    saved += 1000;
  }
  CloseMessageArea(area);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saved), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SquishSaveIntoLargeArea)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SquishReadAll(benchmark::State& state) {
  const int64_t count = state.range(0);
  ScratchDir dir;
  const std::string base = dir.path() + "/area";
  {
    MessageArea area;
    if (dir.path().empty() || !CreateSquishArea(base) || !OpenMessageArea(area, "S" + base)) {
      state.SkipWithError("cannot create the area");
      return;
    }
    const std::string body = ReportBody(300);
    for (int64_t i = 0; i < count; ++i) SaveReport(*area, static_cast<uint32_t>(i), body);
    // The writing area is closed before the same base is opened again, so the timed passes read
    // through a newly opened area.
    CloseMessageArea(area);
  }
  MessageArea area;
  if (!OpenMessageArea(area, "S" + base)) {
    state.SkipWithError("cannot open the area");
    return;
  }
  int64_t read = 0;
  size_t chars = 0;
  for (auto _ : state) {
    int64_t seen = 0;
    for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
      area->ReadHeader();
      benchmark::DoNotOptimize(area->GetSubject());
      area->RewindText();
      while (!area->AtTextEnd()) chars += area->ReadLine(254).size();
      ++seen;
    }
    // A pass that ends early, say after 9,999 of 10,000 messages, stops the benchmark instead of
    // passing as a full one.
    if (seen != count) {
      state.SkipWithError("not every message was read");
      break;
    }
    read += seen;
  }
  // Using the sum keeps the compiler from dropping the additions as dead code.
  benchmark::DoNotOptimize(chars);
  CloseMessageArea(area);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SquishReadAll)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel::bench

BENCHMARK_MAIN();
