// The floor under a JAM save on this machine: the same platform calls with
// the same sizes that a save makes (lock byte 0 of the header file, read
// the header info, the sizes of the three files, append text, index record
// and header, write the header info back, unlock), with no message built,
// for a short and a long text. A save cannot be faster than this without
// dropping one of those calls. Under a lock held across many saves only
// the three appends are left: BM_PlatformAppendFloor. BM_PlatformSaveFloorFresh
// works as BM_JamSaveShort and BM_JamSaveLong do: 1,000 (long: 200) saves
// into the files of a fresh area each time, the making of the area not
// timed.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_area.h"
#include "support/file_access.h"
#include "support/platform.h"

namespace vantrel::bench {
namespace {

void BM_PlatformSaveFloor(benchmark::State& state) {
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Platform& platform = CurrentPlatform();
  FileHandle header = kNoHandle, text = kNoHandle, index = kNoHandle;
  if (platform.CreateFile(dir.path() + "/floor.jhr", &header) != 0 ||
      platform.CreateFile(dir.path() + "/floor.jdt", &text) != 0 ||
      platform.CreateFile(dir.path() + "/floor.jdx", &index) != 0) {
    state.SkipWithError("cannot create the files");
    return;
  }
  std::string info(1024, '\0');
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  const std::string record(8, '\0');
  const std::string headerBytes(76 + 120, '\0');
  uint32_t done = 0;
  platform.WriteAt(header, 0, info.data(), 1024, &done);
  int64_t saves = 0;
  for (auto _ : state) {
    uint32_t textSize = 0, indexSize = 0, headerSize = 0;
    platform.LockRegion(header, 0, 1);
    platform.ReadAt(header, 0, info.data(), 1024, &done);
    platform.FileSize(text, &textSize);
    platform.FileSize(index, &indexSize);
    platform.FileSize(header, &headerSize);
    platform.WriteAt(text, textSize, body.data(), static_cast<uint32_t>(body.size()), &done);
    platform.WriteAt(index, indexSize, record.data(), 8, &done);
    platform.WriteAt(header, headerSize, headerBytes.data(),
                     static_cast<uint32_t>(headerBytes.size()), &done);
    platform.WriteAt(header, 0, info.data(), 1024, &done);
    platform.UnlockRegion(header, 0, 1);
    ++saves;
  }
  platform.CloseFile(header);
  platform.CloseFile(text);
  platform.CloseFile(index);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlatformSaveFloor)->Arg(302)->Arg(12002)->Iterations(20000)->UseRealTime();

// The files of an area, opened through the platform; closed on the way out.
struct FloorFiles {
  FileHandle header = kNoHandle, text = kNoHandle, index = kNoHandle;
  ~FloorFiles() { Close(); }
  void Close() {
    for (FileHandle* h : {&header, &text, &index}) {
      if (*h != kNoHandle) CurrentPlatform().CloseFile(*h);
      *h = kNoHandle;
    }
  }
};

void BM_PlatformSaveFloorFresh(benchmark::State& state) {
  const int64_t perArea = state.range(1);
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Platform& platform = CurrentPlatform();
  std::string info(1024, '\0');
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  const std::string record(8, '\0');
  const std::string headerBytes(76 + 120, '\0');
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string base = dir.path() + "/area" + std::to_string(saves);
    FloorFiles files;
    if (!CreateJamArea(base) ||
        platform.OpenFile(base + ".jhr", kOpenReadWriteDenyNone, &files.header) != 0 ||
        platform.OpenFile(base + ".jdt", kOpenReadWriteDenyNone, &files.text) != 0 ||
        platform.OpenFile(base + ".jdx", kOpenReadWriteDenyNone, &files.index) != 0) {
      state.SkipWithError("cannot create the area");
      break;
    }
    state.ResumeTiming();
    for (int64_t i = 0; i < perArea; ++i) {
      uint32_t done = 0, textSize = 0, indexSize = 0, headerSize = 0;
      platform.LockRegion(files.header, 0, 1);
      platform.ReadAt(files.header, 0, info.data(), 1024, &done);
      platform.FileSize(files.text, &textSize);
      platform.FileSize(files.index, &indexSize);
      platform.FileSize(files.header, &headerSize);
      platform.WriteAt(files.text, textSize, body.data(), static_cast<uint32_t>(body.size()),
                       &done);
      platform.WriteAt(files.index, indexSize, record.data(), 8, &done);
      platform.WriteAt(files.header, headerSize, headerBytes.data(),
                       static_cast<uint32_t>(headerBytes.size()), &done);
      platform.WriteAt(files.header, 0, info.data(), 1024, &done);
      platform.UnlockRegion(files.header, 0, 1);
    }
    state.PauseTiming();
    files.Close();
    saves += perArea;
    state.ResumeTiming();
  }
  state.counters["msgs/s"] =
      benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlatformSaveFloorFresh)
    ->Args({302, 1000})
    ->Args({12002, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PlatformAppendFloor(benchmark::State& state) {
  ScratchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Platform& platform = CurrentPlatform();
  FileHandle header = kNoHandle, text = kNoHandle, index = kNoHandle;
  if (platform.CreateFile(dir.path() + "/floor.jhr", &header) != 0 ||
      platform.CreateFile(dir.path() + "/floor.jdt", &text) != 0 ||
      platform.CreateFile(dir.path() + "/floor.jdx", &index) != 0) {
    state.SkipWithError("cannot create the files");
    return;
  }
  const std::string body(302, 'x');
  const std::string record(8, '\0');
  const std::string headerBytes(76 + 120, '\0');
  uint32_t done = 0, textSize = 0, indexSize = 0, headerSize = 1024;
  int64_t saves = 0;
  for (auto _ : state) {
    platform.WriteAt(text, textSize, body.data(), static_cast<uint32_t>(body.size()), &done);
    platform.WriteAt(index, indexSize, record.data(), 8, &done);
    platform.WriteAt(header, headerSize, headerBytes.data(),
                     static_cast<uint32_t>(headerBytes.size()), &done);
    textSize += static_cast<uint32_t>(body.size());
    indexSize += 8;
    headerSize += static_cast<uint32_t>(headerBytes.size());
    ++saves;
  }
  platform.CloseFile(header);
  platform.CloseFile(text);
  platform.CloseFile(index);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlatformAppendFloor)->Iterations(20000)->UseRealTime();

}  // namespace
}  // namespace vantrel::bench
