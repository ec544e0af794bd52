// A sandbox for end-to-end runs of the statistics run: a temporary tree
// with the run's working directory, a FrontDoor directory and an output
// folder, a fake platform (fixed clock, no pauses, captured console) and
// writers for the fixture files.
#pragma once

#include <string>
#include <vector>

#include "run/frontdoor_files.h"
#include "run/run_outcome.h"
#include "run/stats_config.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::run::testing {

using vantrel::testing::FakePlatform;
using vantrel::testing::TempDir;

// Turns a text written the way a listing reads into CP437 bytes: "ESC"
// stands for the byte 27, "{55*─}" for 55 copies of a character, and the
// box and block characters are given as themselves (UTF-8).
std::string Cp437Text(const std::string& listing);

class RunSandbox {
 public:
  // Layout under the temporary directory (mapped as drive C:):
  //   work/     the run's current directory
  //   fd/       FrontDoor's directory (FD points here as C:\FD)
  //   fd/sys/   FrontDoor's system files directory (SETUP.FD says C:\FD\SYS\)
  //   out/      the display files (C:\OUT\VANTREL.ANS and .TXT)
  RunSandbox();

  TempDir dir;
  FakePlatform platform;

  std::string Host(const std::string& relative) const { return dir.Join(relative); }

  // A settings record for the sandbox: display files in out/, no report.
  static StatsConfig SandboxConfig();
  void WriteConfig(const StatsConfig& config);
  void WriteConfigBytes(const std::string& bytes);
  std::string ConfigBytes() const;

  // SETUP.FD in fd/ whose system directory field holds `field` (at most 70
  // bytes, zero bytes after it); `size` cuts the file.
  void WriteSetup(const std::string& field = "C:\\FD\\SYS\\", size_t size = kSetupRecordSize);
  // A last-call file under fd/sys/ (or another host directory).
  void WriteLastCall(const std::string& fileName, const LastCallRecord& record,
                     size_t size = kLastCallSize, const std::string& hostDir = "");

  // Runs once in work/ and returns the exit status.
  int Run();
  // Runs once in work/ on another platform (a test double with faults),
  // which first takes this sandbox's environment and clock.
  int RunOn(FakePlatform& other);

  // The status texts in the order shown (writes at column 11, row 16).
  std::vector<std::string> StatusTexts() const { return StatusTexts(platform); }
  static std::vector<std::string> StatusTexts(const FakePlatform& p);
  std::string AnsiFile() const { return vantrel::testing::ReadFileBytes(Host("out/VANTREL.ANS")); }
  std::string AsciiFile() const { return vantrel::testing::ReadFileBytes(Host("out/VANTREL.TXT")); }
  // Every file under the sandbox, as relative paths, sorted.
  std::vector<std::string> Files() const;
};

// A last-call record with texts and both counter blocks filled.
LastCallRecord SampleLastCall(uint16_t base);

}  // namespace vantrel::run::testing
