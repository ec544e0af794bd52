// The floor under a JAM save on this machine: the same platform calls with
// the same sizes that a save makes (lock byte 0 of the header file, read
// the header info, the sizes of the three files, append text, index record
// and header, write the header info back, unlock), with no message built,
// for a short and a long text. A save cannot be faster than this without
// dropping one of those calls. Under a lock held across many saves only
// the three appends are left: BM_PlatformAppendFloor.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_area.h"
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
