// vantrel-sample: the demo's helper. It lays out a small FrontDoor system
// to run vantrel on, and shows display files on the terminal.
//
//   vantrel-sample layout DIR    DIR/fd/SETUP.FD naming C:\FD\SYS\ and three
//                                last-call files in DIR/fd/sys; DIR/work,
//                                DIR/bbs and DIR/mail as empty folders
//   vantrel-sample text FILE     a plain-text display file in the terminal's
//                                character set
//   vantrel-sample screen FILE   an ANSI display file as the screen it draws
//                                (colours only on a terminal)
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "run/ansi_screen.h"
#include "run/frontdoor_files.h"
#include "run/program_version.h"
#include "support/cp437.h"
#include "support/platform.h"

namespace vantrel::run {
namespace {

// Creates or replaces the file and reports success only when the write, its byte count and the
// close are all in order.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  Platform& p = CurrentPlatform();
  FileHandle h = kNoHandle;
  if (p.CreateFile(path, &h) != 0) return false;
  uint32_t written = 0;
  uint16_t rc = p.WriteAt(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  // CloseFile stands first in the chain so that the handle is released even after a failed write;
  // tested last, it would be skipped.
  return p.CloseFile(h) == 0 && rc == 0 && written == bytes.size();
}

bool ReadFile(const std::string& path, std::string& bytes) {
  Platform& p = CurrentPlatform();
  FileHandle h = kNoHandle;
  if (p.OpenFile(path, 0x40, &h) != 0) return false;
  uint32_t size = 0, got = 0;
  p.FileSize(h, &size);
  // The string is sized first because it serves as the read buffer, then cut to the bytes that
  // arrived, so a shorter read leaves no padding zeros at its end.
  bytes.assign(size, '\0');
  uint16_t rc = p.ReadAt(h, 0, bytes.data(), size, &got);
  bytes.resize(got);
  return p.CloseFile(h) == 0 && rc == 0;
}

CallCounts Counts(uint16_t in, uint16_t out, uint16_t bbs, uint16_t recv, uint16_t sent,
                  uint16_t req, int32_t kbIn, int32_t kbOut) {
  // The odd 300 and 700 bytes disappear when a reader divides by 1024: kbIn 2380 becomes 2437420
  // bytes, which shows as 2380 again. Both must stay below 1024 for the figures to come out as
  // given.
  return CallCounts{in, out, bbs, recv, sent, req, kbIn * 1024 + 300, kbOut * 1024 + 700};
}

std::vector<uint8_t> LastCall(const std::string& inName, const std::string& inDetail,
                              const std::string& outName, const std::string& outDetail,
                              const CallCounts& display, const CallCounts& report) {
  // The buffer starts as zeros, so a byte the encoder does not set is the same on each run.
  std::vector<uint8_t> bytes(kLastCallSize, 0);
  EncodeLastCallRecord({inName, inDetail, outName, outDetail, display, report}, bytes.data());
  return bytes;
}

// Builds the folders first, then the setup record, then the last-call files, since each file needs
// its folder. A failure returns 1 and leaves what was already made.
int Layout(const std::string& dir) {
  Platform& p = CurrentPlatform();
  // Parents come before their children, as each call makes one folder; the empty entry is DIR
  // itself.
  for (const char* sub : {"", "/fd", "/fd/sys", "/work", "/bbs", "/mail"}) {
    uint16_t rc = p.MakeDirectory(dir + sub);
    if (rc != 0 && rc != kDosAccessDenied) {  // an existing folder answers "access denied"
      std::cerr << "vantrel-sample: cannot make " << dir << sub << "\n";
      return 1;
    }
  }
  // Everything in the setup record except the system directory stays zero.
  std::vector<uint8_t> setup(kSetupRecordSize, 0);
  const std::string systemDir = "C:\\FD\\SYS\\";
  // The path's 10 characters are copied with no length byte and no terminator; the zeros already
  // in the record follow the text.
  for (size_t i = 0; i < systemDir.size(); ++i)
    setup[kSystemDirOffset + i] = static_cast<uint8_t>(systemDir[i]);

  // Task 1 and task 3 answer calls; task 2 dials out. Its file is in lower
  // case on disk, as a copy from a case-folding share leaves it.
  bool ok = WriteFile(dir + "/fd/SETUP.FD", setup) &&
            WriteFile(dir + "/fd/sys/LASTCALL.FD",
                      LastCall("Harbour Light BBS", "2:999/130 at 23:41, 33600 bps, 6 files in",
                               "Saltmarsh Point", "2:999/123.4 at 23:12, 28800 bps, mail sent",
                               Counts(14, 5, 9, 31, 12, 3, 2380, 915),
                               Counts(21, 7, 12, 44, 18, 4, 3120, 1402))) &&
            WriteFile(dir + "/fd/sys/lastc002.fd",
                      LastCall("", "", "Kestrel Hub", "2:999/0 at 23:50, 33600 bps, hub poll",
                               Counts(0, 11, 0, 17, 9, 0, 812, 240),
                               Counts(0, 13, 0, 22, 11, 1, 1034, 388))) &&
            WriteFile(dir + "/fd/sys/LASTC003.FD",
                      LastCall("Moorland Echo", "2:999/141 at 22:58, 14400 bps", "", "",
                               Counts(6, 0, 4, 2, 8, 1, 96, 410),
                               Counts(9, 0, 6, 3, 10, 2, 144, 530)));
  // The writes are chained with &&, so the first one that fails skips the rest, and the message
  // can name only the folder.
  if (!ok) {
    std::cerr << "vantrel-sample: cannot write the sample files under " << dir << "\n";
    return 1;
  }
  return 0;
}

int Text(const std::string& file) {
  std::string bytes;
  if (!ReadFile(file, bytes)) {
    std::cerr << "vantrel-sample: cannot read " << file << "\n";
    return 1;
  }
  std::string lines;
  // Carriage returns are dropped before the conversion, leaving LF alone to end each line on the
  // terminal. A lone CR goes as well, which joins the text on either side of it.
  for (char c : bytes)
    if (c != '\r') lines += c;
  std::cout << Cp437ToLocale(lines);
  return 0;
}

int Screen(const std::string& file) {
  std::string bytes;
  if (!ReadFile(file, bytes)) {
    std::cerr << "vantrel-sample: cannot read " << file << "\n";
    return 1;
  }
  AnsiScreen screen;
  // The whole file is fed in before any line is asked for, because later ANSI sequences can move
  // the cursor back and overwrite earlier text.
  screen.Feed(bytes);
  // Output sent to a file or a pipe makes isatty return 0, so the lines are asked for without
  // colours.
  std::cout << Cp437ToLocale(screen.Lines(22, ::isatty(STDOUT_FILENO) == 1));
  return 0;
}

}  // namespace
}  // namespace vantrel::run

// Each command is matched together with its exact argument count, so a missing or extra argument
// falls through to the usage text. The exit status is 0 for success, 1 when a command fails and 2
// for wrong usage.
int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: vantrel-sample layout DIR | text FILE | screen FILE | --help | --version\n"
      "  layout DIR    lays out a sample FrontDoor system: DIR/fd/SETUP.FD naming\n"
      "                C:\\FD\\SYS\\, three last-call files in DIR/fd/sys and the empty\n"
      "                folders DIR/work, DIR/bbs and DIR/mail; run vantrel in DIR/work\n"
      "                with VANTREL_DRIVE_C=DIR and FD=C:\\FD\n"
      "  text FILE     shows a plain-text display file in the terminal's characters\n"
      "  screen FILE   shows an ANSI display file as the screen it draws\n"
      "See vantrel-sample(1).\n";
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "layout") return vantrel::run::Layout(args[1]);
  if (args.size() == 2 && args[0] == "text") return vantrel::run::Text(args[1]);
  if (args.size() == 2 && args[0] == "screen") return vantrel::run::Screen(args[1]);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    // Help that was asked for goes to standard output; the same text after a wrong call goes to
    // standard error, which keeps it out of piped output.
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << vantrel::run::VersionLine("vantrel-sample");
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}
