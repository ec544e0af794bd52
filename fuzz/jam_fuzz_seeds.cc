// Writes the seed corpus of the JAM reading fuzzer: small valid areas made
// with JamMessageBase itself (an empty one, one with control lines,
// addresses, a deleted message and last-read records, one with a long
// text), each joined into one fuzz input.
//
//   jam_fuzz_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/area_files.h"
#include "fuzz/jam_fuzz_input.h"
#include "areas/area_open.h"
#include "support/platform.h"

namespace {

using vantrel::MessageBase;

// Takes the size first and then reads the file with one ReadAt, so a read that returns fewer bytes
// than FileSize reported counts as a failure. An empty file succeeds with empty bytes and without
// a read.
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

// BeginNewMessage comes first and SaveMessage last, with the control lines written ahead of the
// text and the header fields set in between. The 0x01 byte in front of a control line is added
// here, so callers pass kludges without it.
void Save(MessageBase& area, const std::string& to, const std::vector<std::string>& kludges,
          const std::vector<std::string>& lines, bool fileRequest) {
  area.BeginNewMessage();
  for (const std::string& k : kludges) area.WriteKludge("\x01" + k);
  for (const std::string& line : lines) area.WriteLine(line);
  area.SetFromName("Stats Robot");
  area.SetToName(to);
  area.SetSubject(fileRequest ? "FILES.ZIP" : "Daily statistics");
  area.SetFileRequestFlag(fileRequest);
  area.SetDateText("01-15-24");
  area.SetTimeText("12:34:56");
  area.SetLocalFlag(true);
  area.SetMailKind(1);
  area.SetOrigAddress(vantrel::NetAddress{2, 250, 12, 0});
  area.SetDestAddress(vantrel::NetAddress{2, 250, 0, 3});
  area.SaveMessage();
}

// SeekFrom(2) comes after three saves and the last message is saved after the deletion, so the
// seed has a deleted message followed by later ones.
void Small(MessageBase& area) {
  Save(area, "All", {"MSGID: 2:250/12 0badcafe", "PID: Vantrel 3.0", "FLAGS DIR"},
       {"Calls received:  12", "A line long enough to be wrapped when it is read with a narrow "
        "width, with blanks in it", ""},
       false);
  // REPLY repeats the MSGID of the first message, so this one answers it; the final true makes it
  // a file request with a file name as subject.
  Save(area, "Sysop", {"MSGID: 2:250/12 0badcaff", "REPLY: 2:250/12 0badcafe", "PATH: 250/12"},
       {"second"}, true);
  Save(area, "", {}, {"to nobody"}, false);
  area.SeekFrom(2);
  area.ReadHeader();
  area.DeleteMessage();
  Save(area, "all", {"MSGID: 2:250/12 0badcb00"}, {"last"}, false);
  // The fuzzer asks for the last-read records of users 0, 1, 7 and -1, so these give it two to
  // find.
  area.SetLastRead(7, 4);
  area.SetLastRead(1, 1);
}

// The lines are 56 or 57 characters long (5 for the word and blank, 1 or 2 digits, 50 x): 10 * 56
// + 80 * 57 = 5120 characters of text.
void Long(MessageBase& area) {
  std::vector<std::string> lines;
  for (int i = 0; i < 90; ++i) lines.push_back("line " + std::to_string(i) + std::string(50, 'x'));
  Save(area, "All", {"MSGID: 2:250/12 00000001"}, lines, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jam_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  // Made absolute before the current directory moves.
  const std::string corpus = std::filesystem::absolute(argv[1]).string();
  // The random suffix keeps runs at the same time from mixing their area files.
  std::random_device random;
  const auto work = std::filesystem::temp_directory_path() /
                    ("vantrel-fuzz-seeds-" + std::to_string(random()));
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  std::filesystem::create_directories(corpus, ec);
  // Nothing is written outside the scratch directory.
  vantrel::CurrentPlatform().SetCurrentDir(work.string());

  const std::vector<std::pair<std::string, std::function<void(MessageBase&)>>> seeds = {
      {"empty", [](MessageBase&) {}}, {"small", Small}, {"long", Long}};
  int failures = 0;
  for (const auto& [name, fill] : seeds) {
    const std::string base = (work / name).string();
    vantrel::MessageArea area;
    if (!vantrel::MakeMessageArea(area, "J" + base) || area->CreateArea(0, 0) != 0) {
      std::fprintf(stderr, "jam_fuzz_seeds: could not create %s\n", base.c_str());
      return 1;
    }
    // The object that created the files is dropped and the area opened again by its spec, so fill
    // works on an area opened the way the fuzzer opens it.
    vantrel::DisposeMessageArea(area);
    if (!vantrel::OpenMessageArea(area, "J" + base)) {
      std::fprintf(stderr, "jam_fuzz_seeds: could not open %s\n", base.c_str());
      return 1;
    }
    fill(*area);
    vantrel::CloseMessageArea(area);
    vantrel::fuzz::JamAreaBytes bytes;
    if (!GetFile(base + ".jhr", bytes.header) || !GetFile(base + ".jdt", bytes.text) ||
        !GetFile(base + ".jdx", bytes.index) || !GetFile(base + ".jlr", bytes.lastRead) ||
        !vantrel::fuzz::PutFile(corpus + "/seed-" + name, vantrel::fuzz::JoinFuzzInput(bytes))) {
      std::fprintf(stderr, "jam_fuzz_seeds: could not write seed %s\n", name.c_str());
      ++failures;
    }
  }
  std::filesystem::remove_all(work, ec);
  return failures == 0 ? 0 : 1;
}
