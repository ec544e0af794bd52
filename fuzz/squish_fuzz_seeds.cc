// Writes the seed corpus of the Squish fuzzer: small valid areas made with
// SquishMessageBase itself (an empty one, one with messages, a deleted one
// whose frame is free, a reused frame and last-read ids, and a trimmed one),
// each joined into one fuzz input.
//
//   squish_fuzz_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/squish_fuzz_input.h"
#include "squish/squish_message_base.h"
#include "support/platform.h"

namespace {

// Reads the whole file in one call, and a read that returns fewer bytes than the file size counts
// as failure. An empty file succeeds without a read; when the open fails, bytes stays as the
// caller passed it.
bool GetFile(const std::string& path, std::string& bytes) {
  vantrel::Platform& platform = vantrel::CurrentPlatform();
  vantrel::FileHandle handle = vantrel::kNoHandle;
  if (platform.OpenFile(path, 0x40, &handle) != 0) return false;
  uint32_t size = 0, got = 0;
  bool ok = platform.FileSize(handle, &size) == 0;
  bytes.assign(size, '\0');
  if (ok && size > 0) ok = platform.ReadAt(handle, 0, bytes.data(), size, &got) == 0 && got == size;
  platform.CloseFile(handle);
  return ok;
}

// The sender, subject, date and control lines are fixed, so the messages of a seed differ only in
// addressee and text.
void Save(vantrel::SquishMessageBase& area, const std::string& to, const std::string& text) {
  area.BeginNewMessage();
  area.WriteKludge("\x01MSGID: 2:250/12 0badcafe");
  area.WriteKludge("\x01PID: Vantrel");
  area.WriteText(text);
  area.SetFromName("Stats Robot");
  area.SetToName(to);
  area.SetSubject("Daily statistics");
  area.SetDateText("01-15-24");
  area.SetTimeText("12:34:56");
  area.SetLocalFlag(true);
  area.SetOrigAddress(vantrel::NetAddress{2, 250, 12, 0});
  area.SaveMessage();
}

// Each entry fills a newly created, open area. main picks the area's limits by position in this
// list, so a new entry belongs at the end.
const std::vector<std::function<void(vantrel::SquishMessageBase&)>> kSeeds = {
    [](auto&) {},
    [](auto& a) {
      Save(a, "All", "Calls received:  12\rA line long enough to be wrapped when read narrow\r");
      Save(a, "Sysop", "second\r\x8Dthird\r\n");
    },
    [](auto& a) {
      // Texts of 40, 70, 100, 130 and 160 characters give frames of different sizes, addressed in
      // turn to Sysop and All.
      for (size_t i = 0; i < 5; ++i) Save(a, i % 2 ? "All" : "Sysop", std::string(40 + 30 * i, 'x'));
      a.DeleteMessageById(2);
      a.DeleteMessageById(4);
      // Must follow the deletes, which free the frames; its 14 characters are fewer than any of
      // the texts above.
      Save(a, "All", "reuses a frame");
      a.SetLastRead(2, 3);
    },
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: squish_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::string corpus = argv[1];
  std::error_code ec;
  const auto work = std::filesystem::temp_directory_path() /
                    ("vantrel-seeds-" + std::to_string(std::random_device{}()));
  // Also false when the directory already exists, so a run never mixes its files with those of
  // another.
  if (!std::filesystem::create_directory(work, ec)) return 1;
  int n = 0;
  for (const auto& make : kSeeds) {
    const std::string base = (work / ("area" + std::to_string(n))).string();
    {
      vantrel::SquishMessageBase area;
      area.SetAreaPath(base);
      // Only the third area (n is 2) gets a message limit, 4, which its five first saves exceed.
      if (area.CreateArea(n == 2 ? 4 : 0, 0) != 0 || area.OpenArea() != 0) return 1;
      make(area);
      area.CloseArea();
    }
    vantrel::fuzz::SquishAreaBytes bytes;
    if (!GetFile(base + ".sqd", bytes.data) || !GetFile(base + ".sqi", bytes.index)) return 1;
    // The result is ignored: without a .sql file lastRead stays empty and the seed ends after the
    // index bytes.
    GetFile(base + ".sql", bytes.lastRead);
    const std::string seed = vantrel::fuzz::JoinSquishFuzzInput(bytes);
    FILE* out = std::fopen((corpus + "/seed" + std::to_string(n)).c_str(), "wb");
    if (out == nullptr || std::fwrite(seed.data(), 1, seed.size(), out) != seed.size()) return 1;
    std::fclose(out);
    ++n;
  }
  std::filesystem::remove_all(work, ec);
  return 0;
}
