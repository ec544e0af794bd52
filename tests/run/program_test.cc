// The built vantrel program itself, run in a temporary directory: its
// exit status, the files it writes and what it prints when standard output
// is not a terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    program = BuiltProgram("vantrel");
    if (program.empty()) GTEST_SKIP() << "VANTREL_BIN_DIR is not set";
  }
  std::map<std::string, std::string> Env() const {
    return {{"FD", "C:\\FD"}, {"VANTREL_DRIVE_C", sandbox.dir.path()}};
  }
  // The program's pauses pass a thousand times faster under faketime.
  ProgramResult Run(const std::map<std::string, std::string>& env) {
    return RunProgram(program, {}, sandbox.Host("work"), env, {"faketime", "-f", "+0 x1000"});
  }
  std::string program;
  RunSandbox sandbox;
};

TEST_F(Program, FirstRunWithoutFrontDoorWritesTheDefaultsAndExitsWithItsStatus) {
  ProgramResult r = Run({});
  EXPECT_EQ(r.exitCode, kExitSetupNotFound);
  EXPECT_EQ(std::filesystem::file_size(sandbox.Host("work/vantrel.cfg")), 665u);
  EXPECT_NE(r.out.find("SETUP.FD Was Not Found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("You must add SET FD=[Front Door Directory] to your AUTOEXEC.BAT"),
            std::string::npos);
  // Not a terminal: no escape sequences reach the output.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err, "vantrel: FD is not set: no SETUP.FD in the root directory, \\SETUP.FD "
                   "(/SETUP.FD: no such file)\n");
}

TEST_F(Program, WritesBothDisplayFilesThroughTheDriveMapping) {
  sandbox.WriteConfig(RunSandbox::SandboxConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("lastcall.fd", SampleLastCall(100));
  ProgramResult r = Run(Env());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Version Number - 3.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Creating ASCII Display File"), std::string::npos);
  std::string ascii = ReadFileBytes(sandbox.Host("out/VANTREL.TXT"));
  EXPECT_EQ(ascii.substr(0, 10), "|CLS|\r\n \r\n");
  EXPECT_NE(ascii.find("Lindqvist Point - 2:250/12.3"), std::string::npos);
  std::string ansi = ReadFileBytes(sandbox.Host("out/VANTREL.ANS"));
  const std::string ending = "\x1b[uVantrel v3.00\r\n|pause|\r\n";
  ASSERT_GE(ansi.size(), ending.size());
  EXPECT_EQ(ansi.substr(ansi.size() - ending.size()), ending);
}

// Through a pipe nobody watches the screen: the run makes no pause at all,
// as the system calls it makes show.
TEST_F(Program, ThroughAPipeMakesNoPause) {
  sandbox.WriteConfig(RunSandbox::SandboxConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(100));
  const std::string trace = sandbox.Host("trace");
  std::map<std::string, std::string> env = Env();
  // The leak check cannot run under a tracer.
  env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
  ProgramResult r =
      RunProgram(program, {}, sandbox.Host("work"), env,
                 {"strace", "-f", "-qq", "-o", trace, "-e", "trace=write,nanosleep,clock_nanosleep"});
  const std::string calls = ReadFileBytes(trace);
  if (calls.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Creating ASCII Display File"), std::string::npos) << r.out;
  EXPECT_NE(calls.find("write("), std::string::npos) << calls;
  EXPECT_EQ(calls.find("sleep("), std::string::npos) << calls;
}

TEST_F(Program, ReportsARuntimeErrorAndExitsWithItsCode) {
  sandbox.WriteConfig(RunSandbox::SandboxConfig());
  sandbox.WriteSetup();
  sandbox.WriteLastCall("LASTCALL.FD", SampleLastCall(1), 200);
  ProgramResult r = Run(Env());
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.out.find("Runtime error 100 (reading C:\\FD\\SYS\\LASTCALL.FD)"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "vantrel: runtime error 100: reading C:\\FD\\SYS\\LASTCALL.FD (" +
                       sandbox.Host("fd/sys/LASTCALL.FD") + ": shorter than its record)\n");
  EXPECT_FALSE(HostFileExists(sandbox.Host("out/VANTREL.TXT")));
}

}  // namespace
}  // namespace vantrel::run::testing
