// Saving and reading JAM messages, from the page cache: messages per second
// for short report messages (300 characters of text, a MSGID and a PID
// line), for long ones (12,000 characters), for short ones saved under one
// area lock held across 1,000 saves (as a tosser holds it for a packet),
// and for reading every header and text of a 10,000-message area. The
// rates are per second of the clock (real time), not of the CPU time spent.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_area.h"
#include "areas/area_open.h"

namespace vantrel::bench {
namespace {

// Saves perArea messages into each fresh area; with heldLock the area lock
// is taken once around them all, and its release (which stores the header
// info) is timed with them.
void SaveMessages(benchmark::State& state, size_t textBytes, bool heldLock) {
  const int64_t perArea = state.range(0);
  const std::string body = ReportBody(textBytes);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  int64_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string base = dir.path() + "/area" + std::to_string(saved);
    MessageArea area;
    if (!CreateJamArea(base) || !OpenMessageArea(area, "J" + base)) {
      state.SkipWithError("cannot create the area");
      break;
    }
    state.ResumeTiming();
    if (heldLock && !area->LockArea()) {
      state.SkipWithError("cannot lock the area");
      break;
    }
    for (int64_t i = 0; i < perArea; ++i) {
      if (SaveReport(*area, static_cast<uint32_t>(i), body) != 0) {
        state.SkipWithError("SaveMessage failed");
        break;
      }
    }
    if (heldLock && !area->UnlockArea()) {
      state.SkipWithError("storing the header info failed");
      break;
    }
    state.PauseTiming();
    CloseMessageArea(area);
    saved += perArea;
    state.ResumeTiming();
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saved), benchmark::Counter::kIsRate);
}

void BM_JamSaveShort(benchmark::State& state) { SaveMessages(state, 300, false); }
BENCHMARK(BM_JamSaveShort)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JamSaveLong(benchmark::State& state) { SaveMessages(state, 12000, false); }
BENCHMARK(BM_JamSaveLong)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JamSaveHeldLock(benchmark::State& state) { SaveMessages(state, 300, true); }
BENCHMARK(BM_JamSaveHeldLock)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JamReadAll(benchmark::State& state) {
  const int64_t count = state.range(0);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string spec = "J" + dir.path() + "/area";
  {
    MessageArea area;
    if (!CreateJamArea(dir.path() + "/area") || !OpenMessageArea(area, spec)) {
      state.SkipWithError("cannot create the area");
      return;
    }
    const std::string body = ReportBody(300);
    for (int64_t i = 0; i < count; ++i) SaveReport(*area, static_cast<uint32_t>(i), body);
    CloseMessageArea(area);
  }
  MessageArea area;
  if (!OpenMessageArea(area, spec)) {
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
    if (seen != count) {
      state.SkipWithError("not every message was read");
      break;
    }
    read += seen;
  }
  benchmark::DoNotOptimize(chars);
  CloseMessageArea(area);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JamReadAll)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel::bench

BENCHMARK_MAIN();
