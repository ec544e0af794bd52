/*
 * Builds one shell command that changes to the directory, clears the environment and starts the
 * program, then runs it with std::system and reads the captured streams back. Values from the
 * caller pass through Quote, so the shell takes them literally. The order is fixed: env reads
 * NAME=value words first and takes the next word as the command, so assignments precede the
 * wrapper and the wrapper precedes the program.
 */
#include "program_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "testkit/temp_dir.h"

namespace vantrel::run::testing {

namespace {

// A quote inside single quotes must close them, add an escaped quote and reopen them: it's becomes
// 'it'\''s'. An empty string gives '', which still counts as a word.
std::string Quote(const std::string& s) {
  std::string out(1, '\'');
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// Appends one quoted shell word.
void Arg(std::string& command, const std::string& word) {
  command += ' ';
  command += Quote(word);
}

}  // namespace

std::string BuiltProgram(const std::string& name) {
  const char* dir = std::getenv("VANTREL_BIN_DIR");
  if (dir == nullptr || *dir == '\0') return "";
  return std::string(dir) + "/" + name;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, const std::map<std::string, std::string>& env,
                         const std::vector<std::string>& wrapper) {
  vantrel::testing::TempDir capture;
  std::string command = "cd ";
  command += Quote(dir);
  command += " && env -i PATH=/usr/bin:/bin LANG=C.UTF-8";
  // Sanitizer settings of the test run carry over; a preloaded wrapper
  // library (faketime) comes before the sanitizer runtime, which is fine.
  if (const char* asan = std::getenv("ASAN_OPTIONS")) {
    Arg(command, std::string("ASAN_OPTIONS=") + asan + ":verify_asan_link_order=0");
  } else {
    command += " ASAN_OPTIONS=verify_asan_link_order=0";
  }
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) {
    Arg(command, std::string("UBSAN_OPTIONS=") + ubsan);
  }
  // These follow the sanitizer settings, so an ASAN_OPTIONS entry in env replaces the one set
  // above.
  for (const auto& [name, value] : env) Arg(command, name + "=" + value);
  for (const std::string& w : wrapper) Arg(command, w);
  Arg(command, program);
  for (const std::string& a : args) Arg(command, a);
  command += " >";
  command += Quote(capture.Join("out"));
  command += " 2>";
  command += Quote(capture.Join("err"));
  command += " </dev/null";
  int status = std::system(command.c_str());
  ProgramResult r;
  // std::system returns a wait status, not an exit code; -1 stands for a shell that did not exit
  // normally or could not be created.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = vantrel::testing::ReadFileBytes(capture.Join("out"));
  r.err = vantrel::testing::ReadFileBytes(capture.Join("err"));
  return r;
}

}  // namespace vantrel::run::testing
