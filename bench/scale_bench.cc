// What one message costs as areas grow: for each format and area size
// (1,000 to 1,000,000 messages; *.MSG to 30,000, below the 31,999 its
// numbers hold) the time per message of saving 1,000 messages, reading 1,000 by
// number, saving 1,000 and reading each back at once (what a copy into
// the area does), deleting 1,000 spread over the area and the 1,000
// newest, opening the area (per message it holds), and for Squish the
// first save after the most messages kept was lowered to half the area
// (per message it trims, the opening included). The floor cases time the
// bare platform calls under a case, so that what grows in the kernel or by
// the format is told from what grows in the library. Each area is built once
// through the library and copied for every case that changes it; only the
// operations are timed, the area opened before the clock starts but in the
// opening and trimming cases. bench/scale_table.sh prints the costs against those at 1,000.
//   scale_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//   scale_bench --build SPEC COUNT      (an area to measure commands on)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "areas/area.h"
#include "bench_area.h"
#include "support/coding.h"
#include "support/file_access.h"
#include "support/platform.h"

namespace vantrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kOps = 1000;

// The daily report's message: a MSGID and a PID line, 300 characters of
// text.
Message ReportMessage(uint32_t serial) {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const std::string body = ReportBody(300);
    size_t at = 0;
    while (at < body.size()) {
      const size_t cr = body.find('\r', at);
      out.push_back(body.substr(at, cr - at));
      at = cr + 1;
    }
    return out;
  }();
  Message msg;
  msg.from = "Vantrel Stats";
  msg.to = "All";
  msg.subject = "Daily mailer statistics";
  msg.written = DateTime{2024, 1, 15, 23, 59, 58};
  msg.flags = Flags{Flag::kLocal};
  char id[16];
  std::snprintf(id, sizeof id, "%08x", serial);
  std::string msgid = "MSGID: 2:250/12 ";
  msgid.append(id);
  msg.controlLines = {msgid, "PID: Vantrel 3.0"};
  msg.lines = lines;
  return msg;
}

// The directory that holds the built areas and the copies, for the whole
// run.
ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

std::string BasePath(char type, const std::string& name) {
  std::string dir = Scratch().path();
  dir += '/';
  dir += type;
  dir += '-';
  dir += name;
  return type == 'F' ? dir : dir + "/area";
}

// The area of `count` messages of this format, built on first use; its
// spec.
struct Built {
  std::string spec;
  // The number of the first message (*.MSG leaves 1 free).
  int32_t first = 1;
};

const Built* Template(char type, int64_t count) {
  static std::map<std::pair<char, int64_t>, Built> built;
  const auto key = std::make_pair(type, count);
  if (auto it = built.find(key); it != built.end()) return &it->second;
  const std::string path = BasePath(type, std::to_string(count));
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string spec(1, type);
  spec += path;
  int32_t first = 1;
  {
    StatusOr<Area> area = Area::Create(spec);
    if (!area.Ok()) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
      StatusOr<int32_t> number = area->Save(ReportMessage(static_cast<uint32_t>(i)));
      if (!number.Ok()) return nullptr;
      if (i == 0) first = *number;
    }
  }
  return &built.emplace(key, Built{spec, first}).first->second;
}

// A copy of the template to change; its spec, empty when it failed.
std::string WorkCopy(char type, const std::string& templateSpec) {
  const std::string work = BasePath(type, "work");
  std::error_code ec;
  const fs::path from = type == 'F' ? fs::path(templateSpec.substr(1))
                                    : fs::path(templateSpec.substr(1)).parent_path();
  const fs::path to = type == 'F' ? fs::path(work) : fs::path(work).parent_path();
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) return std::string();
  std::string spec(1, type);
  return spec += work;
}

void RemoveWorkCopy(char type) {
  std::error_code ec;
  const fs::path work = BasePath(type, "work");
  if (type == 'F') {
    // Thousands of files removed make the file system slower at making new
    // ones for a while, which would be charged to the next case: they are
    // put aside and go with the scratch directory at the end.
    static int putAside = 0;
    fs::rename(work, BasePath(type, "old" + std::to_string(++putAside)), ec);
    if (!ec) return;
  }
  fs::remove_all(type == 'F' ? work : work.parent_path(), ec);
}

// The numbers 1..count in a fixed scattered order, kOps of them.
std::vector<int32_t> Scattered(int64_t count) {
  std::vector<int32_t> out;
  uint64_t x = 88172645463325252ull;
  for (int64_t i = 0; i < kOps; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out.push_back(static_cast<int32_t>(x % static_cast<uint64_t>(count)) + 1);
  }
  return out;
}

using Clock = std::chrono::steady_clock;

int64_t Failed(const Status& status) {
  std::fprintf(stderr, "%s\n", status.ToString().c_str());
  return -1;
}

// Runs one case on the area built (or a copy of it where the case changes
// it): `run` is the timed work, given the area spec and, unless the case times
// the opening itself (`opened` false), the area opened before the clock
// starts; it returns how many messages the time is shared by, or -1 when it
// failed.
using CaseWork = std::function<int64_t(const std::string&, Area*, int32_t)>;
void RunCase(benchmark::State& state, char type, bool changes, bool opened, const CaseWork& run) {
  const int64_t count = state.range(0);
  const Built* tmpl = Template(type, count);
  if (tmpl == nullptr) {
    state.SkipWithError("cannot build the area");
    return;
  }
  double nsPerMsg = 0, nsPerOp = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const std::string spec = changes ? WorkCopy(type, tmpl->spec) : tmpl->spec;
    if (spec.empty()) {
      state.SkipWithError("cannot copy the area");
      break;
    }
    int64_t shared = -1;
    double ns = 0;
    {
      std::optional<StatusOr<Area>> area;
      if (opened) area.emplace(Area::Open(spec));
      if (!opened || area->Ok()) {
        const auto start = Clock::now();
        shared = run(spec, opened ? &**area : nullptr, tmpl->first);
        ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
      }
    }
    if (changes) RemoveWorkCopy(type);
    if (shared <= 0) {
      state.SkipWithError("the operations failed");
      break;
    }
    state.SetIterationTime(ns / 1e9);
    nsPerMsg += ns / static_cast<double>(shared);
    nsPerOp += ns;
    ++rounds;
  }
  if (rounds > 0) {
    state.counters["ns/msg"] = nsPerMsg / static_cast<double>(rounds);
    state.counters["ms/case"] = nsPerOp / static_cast<double>(rounds) / 1e6;
  }
}

void Save(benchmark::State& state, char type) {
  RunCase(state, type, true, true, [](const std::string&, Area* area, int32_t) {
    for (int64_t i = 0; i < kOps; ++i) {
      if (!area->Save(ReportMessage(static_cast<uint32_t>(i))).Ok()) return int64_t{-1};
    }
    return kOps;
  });
}

void ReadOne(benchmark::State& state, char type) {
  const std::vector<int32_t> numbers = Scattered(state.range(0));
  RunCase(state, type, false, true, [&](const std::string&, Area* area, int32_t first) {
    size_t chars = 0;
    for (int32_t n : numbers) {
      StatusOr<Message> msg = area->Read(first - 1 + n);
      if (!msg.Ok()) return Failed(msg.GetStatus());
      chars += msg->lines.size();
    }
    benchmark::DoNotOptimize(chars);
    return kOps;
  });
}

void SaveThenRead(benchmark::State& state, char type) {
  RunCase(state, type, true, true, [](const std::string&, Area* area, int32_t) {
    for (int64_t i = 0; i < kOps; ++i) {
      StatusOr<int32_t> number = area->Save(ReportMessage(static_cast<uint32_t>(i)));
      if (!number.Ok() || !area->Read(*number).Ok()) return int64_t{-1};
    }
    return kOps;
  });
}

void Delete(benchmark::State& state, char type, bool newest) {
  const int64_t count = state.range(0);
  RunCase(state, type, true, true, [count, newest](const std::string&, Area* area, int32_t first) {
    for (int64_t i = 0; i < kOps; ++i) {
      const int64_t n = first + (newest ? count - 1 - i : i * (count / kOps));
      const Status deleted = area->Delete(static_cast<int32_t>(n));
      if (!deleted.Ok()) return Failed(deleted);
    }
    return kOps;
  });
}

// The floor under DeleteSpread for Squish: the platform calls
// alone that the format asks of any writer, with no message looked at. Its
// index is one record after another in message order, so taking out a
// record in the middle moves every record after it down by one: the bytes
// of the tail written once, one record nearer the start, and the file cut.
// What DeleteSpread costs above this is the library's; what grows here with
// the area is the format's.
void SquishDeleteFloor(benchmark::State& state) {
  const int64_t count = state.range(0);
  RunCase(state, 'S', true, false, [count](const std::string& spec, Area*, int32_t) {
    Platform& platform = CurrentPlatform();
    FileHandle index = kNoHandle;
    if (platform.OpenFile(spec.substr(1) + ".sqi", kOpenReadWriteDenyNone, &index) != kDosOk) return int64_t{-1};
    constexpr uint32_t kRecord = 12;
    std::vector<uint8_t> records(static_cast<size_t>(count) * kRecord);
    uint32_t done = 0;
    bool ok = platform.ReadAt(index, 0, records.data(), static_cast<uint32_t>(records.size()),
                              &done) == kDosOk && done == records.size();
    uint32_t entries = static_cast<uint32_t>(count);
    for (int64_t i = 0; ok && i < kOps; ++i) {
      // The same positions DeleteSpread deletes, each after the deletes before it.
      const uint32_t at = static_cast<uint32_t>(i * (count / kOps) - i);
      const uint32_t tail = (entries - at - 1) * kRecord;
      ok = platform.WriteAt(index, at * kRecord, records.data() + (at + 1) * kRecord, tail, &done) ==
               kDosOk &&
           done == tail && platform.Truncate(index, (entries - 1) * kRecord) == kDosOk;
      --entries;
    }
    platform.CloseFile(index);
    return ok ? kOps : int64_t{-1};
  });
}

void Open(benchmark::State& state, char type) {
  const int64_t count = state.range(0);
  RunCase(state, type, false, false, [count](const std::string& spec, Area*, int32_t) {
    StatusOr<Area> area = Area::Open(spec);
    if (!area.Ok()) return int64_t{-1};
    return count;
  });
}

// Lowers the most messages the Squish area keeps to half of those it holds
// (the number at byte 124 of the data file's header), then saves one: the
// save trims the area.
void Trim(benchmark::State& state) {
  const int64_t count = state.range(0);
  const uint32_t keep = static_cast<uint32_t>(count / 2);
  RunCase(state, 'S', true, false, [count, keep](const std::string& spec, Area*, int32_t) {
    {
      // Untimed would be cleaner, but writing four bytes is nothing next to
      // the trim.
      std::fstream data(spec.substr(1) + ".sqd", std::ios::in | std::ios::out | std::ios::binary);
      const char bytes[4] = {static_cast<char>(keep & 0xFF), static_cast<char>((keep >> 8) & 0xFF),
                             static_cast<char>((keep >> 16) & 0xFF),
                             static_cast<char>((keep >> 24) & 0xFF)};
      data.seekp(124);
      data.write(bytes, 4);
      if (!data) return int64_t{-1};
    }
    StatusOr<Area> area = Area::Open(spec);
    if (!area.Ok() || !area->Save(ReportMessage(0)).Ok()) return int64_t{-1};
    if (area->Count() != static_cast<int32_t>(keep)) return int64_t{-1};
    return count + 1 - keep;
  });
}

// The floor under ReadOne for JAM: the platform calls a read by number
// makes, with no message decoded: the size of the index file, then reads of
// the index around the record, of the header where the record points and
// of the text where the header points. `windows` gives the bytes of each
// read: {index records before the one asked for, index records, header
// bytes, text bytes before the text, text bytes (0: the text's length)}.
struct ReadWindows {
  uint32_t lead, records, headerBytes, textLead, textBytes;
};
void ReadFloor(benchmark::State& state, const ReadWindows& windows) {
  const std::vector<int32_t> numbers = Scattered(state.range(0));
  RunCase(state, 'J', false, false, [&](const std::string& spec, Area*, int32_t) {
    Platform& platform = CurrentPlatform();
    FileHandle files[3] = {kNoHandle, kNoHandle, kNoHandle};
    const char* extensions[3] = {".jdx", ".jhr", ".jdt"};
    int64_t done = kOps;
    for (int i = 0; i < 3; ++i) {
      if (platform.OpenFile(spec.substr(1) + extensions[i], kOpenReadDenyNone, &files[i]) != 0)
        done = -1;
    }
    std::vector<uint8_t> buf(64 * 1024);
    for (size_t k = 0; k < numbers.size() && done > 0; ++k) {
      const uint32_t record = static_cast<uint32_t>(numbers[k] - 1);
      const uint32_t from = record > windows.lead ? record - windows.lead : 0;
      uint32_t size = 0, got = 0;
      platform.FileSize(files[0], &size);
      platform.ReadAt(files[0], from * 8, buf.data(), windows.records * 8, &got);
      const uint32_t headerOffset = GetU32(buf.data() + (record - from) * 8 + 4);
      platform.ReadAt(files[1], headerOffset, buf.data(), windows.headerBytes, &got);
      const uint32_t textOffset = GetU32(buf.data() + 60);
      const uint32_t textLength = GetU32(buf.data() + 64);
      const uint32_t textFrom = textOffset > windows.textLead ? textOffset - windows.textLead : 0;
      const uint32_t needed = textOffset + textLength - textFrom;
      platform.ReadAt(files[2], textFrom, buf.data(), std::max(windows.textBytes, needed), &got);
      if (got < needed) done = -1;  // the window may reach past the file's end
    }
    for (FileHandle h : files) {
      if (h != kNoHandle) platform.CloseFile(h);
    }
    return done;
  });
}

// The floor under DeleteSpread for JAM: the platform calls of finding the
// message, deleting it under the area lock (header info read, the index
// record and the header read again, the header marked, the record cleared,
// the header info written) and looking that it is gone, with the same
// sizes, on a copy of the area.
void DeleteFloor(benchmark::State& state) {
  const int64_t count = state.range(0);
  RunCase(state, 'J', true, false, [count](const std::string& spec, Area*, int32_t first) {
    Platform& platform = CurrentPlatform();
    FileHandle index = kNoHandle, header = kNoHandle;
    int64_t done = kOps;
    if (platform.OpenFile(spec.substr(1) + ".jdx", kOpenReadWriteDenyNone, &index) != 0 ||
        platform.OpenFile(spec.substr(1) + ".jhr", kOpenReadWriteDenyNone, &header) != 0) {
      done = -1;
    }
    std::vector<uint8_t> window(1024), info(1024), fixed(76);
    const std::vector<uint8_t> cleared(8, 0xFF);
    for (int64_t i = 0; i < kOps && done > 0; ++i) {
      const auto record = static_cast<uint32_t>(first - 1 + i * (count / kOps));
      const uint32_t from = record > 30 ? record - 30 : 0;
      uint32_t size = 0, got = 0;
      platform.FileSize(index, &size);  // finding it
      platform.ReadAt(index, from * 8, window.data(), 512, &got);
      const uint32_t offset = GetU32(window.data() + (record - from) * 8 + 4);
      platform.ReadAt(header, offset, window.data(), 1024, &got);
      platform.LockRegion(header, 0, 1);  // deleting it
      platform.ReadAt(header, 0, info.data(), 1024, &got);
      platform.ReadAt(index, from * 8, window.data(), 512, &got);
      platform.FileSize(header, &size);
      platform.ReadAt(header, offset, fixed.data(), 76, &got);
      fixed[55] |= 0x80;
      platform.WriteAt(header, offset, fixed.data(), 76, &got);
      platform.WriteAt(index, record * 8, cleared.data(), 8, &got);
      platform.WriteAt(header, 0, info.data(), 1024, &got);
      platform.UnlockRegion(header, 0, 1);
      platform.FileSize(index, &size);  // looking that it is gone
      platform.ReadAt(index, from * 8, window.data(), 512, &got);
      if (got == 0) done = -1;
    }
    for (FileHandle h : {index, header}) {
      if (h != kNoHandle) platform.CloseFile(h);
    }
    return done;
  });
}

void Register() {
  const std::vector<int64_t> sizes = {1000, 10000, 100000, 1000000};
  // *.MSG numbers end at 31,999; the saves add 1,000 to the largest area.
  const std::vector<int64_t> fidoSizes = {1000, 10000, 30000};
  for (const char type : {'J', 'S', 'F'}) {
    const std::string t(1, type);
    auto add = [&](const std::string& name, const std::function<void(benchmark::State&)>& fn) {
      auto* b = benchmark::RegisterBenchmark(("BM_Scale" + name + "/" + t).c_str(), fn);
      for (int64_t n : type == 'F' ? fidoSizes : sizes) b->Arg(n);
      b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    add("Open", [type](benchmark::State& s) { Open(s, type); });
    add("ReadOne", [type](benchmark::State& s) { ReadOne(s, type); });
    add("Save", [type](benchmark::State& s) { Save(s, type); });
    add("SaveThenRead", [type](benchmark::State& s) { SaveThenRead(s, type); });
    add("DeleteSpread", [type](benchmark::State& s) { Delete(s, type, false); });
    add("DeleteNewest", [type](benchmark::State& s) { Delete(s, type, true); });
    if (type == 'S') add("DeleteFloor", [](benchmark::State& s) { SquishDeleteFloor(s); });
    if (type == 'S') add("Trim", [](benchmark::State& s) { Trim(s); });
    if (type == 'J') {
      // The windows the library reads after a jump (64 index records from 30
      // before the one asked for, 1,024 header bytes, the text from 80 bytes
      // before it), the wider windows it read before (a whole index window,
      // 4,096 header bytes, a whole text window), and only what one message
      // needs.
      add("ReadFloor", [](benchmark::State& s) { ReadFloor(s, {30, 64, 1024, 80, 0}); });
      add("ReadFloorWide", [](benchmark::State& s) { ReadFloor(s, {30, 500, 4096, 80, 4001}); });
      add("ReadFloorNeeded", [](benchmark::State& s) { ReadFloor(s, {0, 1, 512, 0, 0}); });
      add("DeleteFloor", [](benchmark::State& s) { DeleteFloor(s); });
    }
  }
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  // scale_bench --build SPEC COUNT: builds an area of COUNT messages and
  // keeps it (for the memory measurements of scale_table.sh).
  if (argc == 4 && std::string(argv[1]) == "--build") {
    vantrel::StatusOr<vantrel::Area> area = vantrel::Area::Create(argv[2]);
    if (!area.Ok()) return 1;
    const long count = std::stol(argv[3]);
    for (long i = 0; i < count; ++i) {
      if (!area->Save(vantrel::bench::ReportMessage(static_cast<uint32_t>(i))).Ok()) return 1;
    }
    return 0;
  }
  vantrel::bench::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
