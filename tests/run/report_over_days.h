// A fixture for the end-to-end tests of the daily report: the built vantrel,
// run by a clock that moves from one day to the next (faketime), posts into
// a real area of the chosen format, which vantrel-area then reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "program_runner.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {

inline std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

class ReportOverDaysTest : public ::testing::Test {
 protected:
  // Skips the test without the built programs or faketime; otherwise writes
  // the settings (the report on, into `areaPath` of the given format and
  // kind), SETUP.FD and one last-call file.
  void Prepare(uint8_t messageBaseType, uint8_t areaKind, const std::string& areaPath) {
    vantrel = BuiltProgram("vantrel");
    area = BuiltProgram("vantrel-area");
    if (vantrel.empty()) GTEST_SKIP() << "VANTREL_BIN_DIR is not set";
    if (!std::filesystem::exists(area)) GTEST_SKIP() << "vantrel-area is not built";
    if (vantrel::testing::FindProgram("faketime").empty()) {
      GTEST_SKIP() << "faketime is not installed";
    }
    StatsConfig c = RunSandbox::SandboxConfig();
    c.dailyReport = 1;
    c.messageBaseType = messageBaseType;
    c.areaKind = areaKind;
    c.areaPath = areaPath;
    c.systemName = "Harbour Test BBS";
    c.nodeAddress = {2, 250, 12, 0};
    sandbox.WriteConfig(c);
    sandbox.WriteSetup();
    sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
  }
  std::map<std::string, std::string> Env() const {
    return {{"FD", "C:\\FD"}, {"VANTREL_DRIVE_C", sandbox.dir.path()}};
  }
  // One run at 10:00 on the given day; the pauses pass fast.
  ProgramResult RunOn(const std::string& day) {
    return RunProgram(vantrel, {}, sandbox.Host("work"), Env(),
                      {"faketime", "-f", "@" + day + " 10:00:00 x1000"});
  }
  ProgramResult Tool(const std::vector<std::string>& args) {
    return RunProgram(area, args, sandbox.Host("work"), Env());
  }

  std::string vantrel, area;
  RunSandbox sandbox;
};

}  // namespace vantrel::run::testing
