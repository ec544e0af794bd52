/*
 * Runs RunVantrel on real files in a temporary tree, with a fake platform supplying its
 * environment and clock and logging its console. A test constructs a RunSandbox, writes the
 * fixtures it needs, calls Run or RunOn, then examines files and status texts. Fixtures use host
 * paths while the environment and settings name C: paths, so both must keep meeting through
 * VANTREL_DRIVE_C.
 */
#include "run_sandbox.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "run/vantrel_run.h"
#include "support/cp437.h"

namespace vantrel::run::testing {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::ScopedCurrentDir;
using vantrel::testing::WriteFileBytes;

std::string Cp437Text(const std::string& listing) {
  std::string utf8;
  for (size_t i = 0; i < listing.size();) {
    if (listing.compare(i, 3, "ESC") == 0) {
      utf8 += '\x1b';
      i += 3;
    } else if (listing[i] == '{') {
      // In "{3*─}" the star is at 2, so the count is "3" and the text up to the brace is repeated.
      // The first brace after the star closes it, so a closing brace can't itself be repeated.
      size_t star = listing.find('*', i);
      size_t close = listing.find('}', star);
      if (star == std::string::npos || close == std::string::npos)
        throw std::invalid_argument("bad repeat in listing");
      int count = std::stoi(listing.substr(i + 1, star - i - 1));
      std::string ch = listing.substr(star + 1, close - star - 1);
      for (int n = 0; n < count; ++n) utf8 += ch;
      i = close + 1;
    } else {
      utf8 += listing[i++];
    }
  }
  // Converted only once complete: the loop copies single bytes, which may be parts of a UTF-8
  // character.
  std::optional<std::string> cp = Utf8ToCp437(utf8);
  if (!cp) throw std::invalid_argument("listing holds a character outside CP437");
  return *cp;
}

RunSandbox::RunSandbox() {
  for (const char* d : {"work", "fd", "fd/sys", "out"}) std::filesystem::create_directories(Host(d));
  platform.env["VANTREL_DRIVE_C"] = dir.path();
  platform.env["FD"] = "C:\\FD";
  platform.SetClock(2026, 12, 21, 14, 30, 0);
}

StatsConfig RunSandbox::SandboxConfig() {
  StatsConfig c = DefaultStatsConfig();
  c.dailyReport = 0;
  // AnsiFile and AsciiFile read these two files by their host names under out/.
  c.ansiFilePath = "C:\\OUT\\VANTREL.ANS";
  c.asciiFilePath = "C:\\OUT\\VANTREL.TXT";
  return c;
}

void RunSandbox::WriteConfig(const StatsConfig& config) {
  // The encoder gets a bare pointer, so the buffer must already have the full record size.
  std::string bytes(kStatsConfigSize, '\0');
  EncodeStatsConfig(config, reinterpret_cast<uint8_t*>(bytes.data()));
  WriteConfigBytes(bytes);
}

void RunSandbox::WriteConfigBytes(const std::string& bytes) {
  WriteFileBytes(Host("work/vantrel.cfg"), bytes);
}

std::string RunSandbox::ConfigBytes() const { return ReadFileBytes(Host("work/vantrel.cfg")); }

void RunSandbox::WriteSetup(const std::string& field, size_t size) {
  std::string bytes(kSetupRecordSize, '\x55');  // FrontDoor's other settings
  for (size_t i = 0; i < kSystemDirSize; ++i)
    bytes[kSystemDirOffset + i] = i < field.size() ? field[i] : '\0';
  // Resizing comes last, so a short file is a complete record cut off; a larger size adds zero
  // bytes.
  bytes.resize(size);
  WriteFileBytes(Host("fd/SETUP.FD"), bytes);
}

void RunSandbox::WriteLastCall(const std::string& fileName, const LastCallRecord& record,
                               size_t size, const std::string& hostDir) {
  std::string bytes(kLastCallSize, '\x33');  // the fields the run passes over
  EncodeLastCallRecord(record, reinterpret_cast<uint8_t*>(bytes.data()));
  bytes.resize(size, '\x33');
  WriteFileBytes((hostDir.empty() ? Host("fd/sys") : hostDir) + "/" + fileName, bytes);
}

int RunSandbox::Run() {
  ScopedCurrentDir cwd(Host("work"));
  return RunVantrel(platform);
}

int RunSandbox::RunOn(FakePlatform& other) {
  // The files stay this sandbox's, but the console log is the other platform's, so read it with
  // StatusTexts(other).
  other.env = platform.env;
  other.clock = platform.clock;
  ScopedCurrentDir cwd(Host("work"));
  return RunVantrel(other);
}

std::vector<std::string> RunSandbox::StatusTexts(const FakePlatform& p) {
  std::vector<std::string> texts;
  const auto& log = p.consoleLog;
  // Written as i + 2 because size() - 2 would wrap round for a log of fewer than two entries.
  for (size_t i = 0; i + 2 < log.size(); ++i) {
    if (log[i] == "goto:11,16" && log[i + 1] == "color:15" && log[i + 2].rfind("write:", 0) == 0)
      texts.push_back(log[i + 2].substr(6));
  }
  return texts;
}

std::vector<std::string> RunSandbox::Files() const {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), dir.path()));
  }
  // Directory iteration has no set order, so sorting makes the list comparable.
  std::sort(files.begin(), files.end());
  return files;
}

LastCallRecord SampleLastCall(uint16_t base) {
  LastCallRecord r;
  r.lastInName = "Lindqvist Point";
  r.lastInDetail = "2:250/12.3, 14:02 on Dec 21, 33600 bps";
  r.lastOutName = "Harbour Hub";
  r.lastOutDetail = "2:250/0, 13:55 on Dec 21, 28800 bps, session ok";
  // With base 0 the counters are 1 to 6, then 7168 and 9215. The last is one short of 9 * 1024, so
  // dividing by 1024 gives 8 rounded down but 9 rounded up. The report block starts at base + 11,
  // so swapped blocks show.
  r.displayCounts = {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                     static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 4),
                     static_cast<uint16_t>(base + 5), static_cast<uint16_t>(base + 6),
                     1024 * (base + 7), 1024 * (base + 8) + 1023};
  r.reportCounts = {static_cast<uint16_t>(base + 11), static_cast<uint16_t>(base + 12),
                    static_cast<uint16_t>(base + 13), static_cast<uint16_t>(base + 14),
                    static_cast<uint16_t>(base + 15), static_cast<uint16_t>(base + 16),
                    1024 * (base + 17), 1024 * (base + 18)};
  return r;
}

}  // namespace vantrel::run::testing
