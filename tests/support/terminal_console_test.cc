// The console on a pipe: as a terminal it writes ANSI sequences and
// converted text; as a plain stream (cron, a log) it writes trimmed lines
// without escape sequences. Colours and the cursor come back however the
// process ends.
#include "support/terminal_console.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/cp437.h"

namespace vantrel {
namespace {

// Runs `body` with a console on a pipe in a child process and returns
// everything it wrote, so that exit handlers and signals can be observed.
template <typename Body>
std::string CaptureChild(bool terminal, Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    {
      TerminalConsole console(fds[1], terminal);
      body(console);
    }
    std::exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

TEST(TerminalConsole, PlainStreamGetsTrimmedLinesOnly) {
  std::string out = CaptureChild(false, [](TerminalConsole& c) {
    c.ClearScreen();
    c.SetCursorVisible(false);
    c.Banner({"\x1b[2J\x1b[1;37mART\x1b[s", "\x1b[uMORE"}, "Vantrel 3.00");
    c.GotoXY(3, 8);
    c.TextColor(7);
    c.Write("Version Number ");
    c.TextColor(3);
    c.Write("- ");
    c.Write("3.00");
    c.GotoXY(11, 16);
    c.TextColor(15);
    c.Write("Reading LASTCALL.FD     ");
    c.EndLine();
    c.Tone(800);
    c.Tone(0);
    c.Write("Message Saved           ");
    c.EndLine();
    c.StdoutWrite("Runtime error 100\r\n");
  });
  EXPECT_EQ(out,
            "Vantrel 3.00\n"
            "Version Number - 3.00\n"
            "Reading LASTCALL.FD\n"
            "Message Saved\n"
            "Runtime error 100\r\n");
}

TEST(TerminalConsole, TerminalGetsEscapeSequencesAndConvertedText) {
  std::string out = CaptureChild(true, [](TerminalConsole& c) {
    c.ClearScreen();
    c.GotoXY(11, 16);
    c.TextColor(15);
    c.TextBackground(1);
    c.Write("\xFE");  // the small square
    c.EndLine();
    c.Tone(800);
    c.Tone(600);
    c.Tone(0);
  });
  std::string square = Cp437ToLocale("\xFE");
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[16;11H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[97m"), std::string::npos);  // white
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos);  // blue background
  EXPECT_NE(out.find(square + "\r\n"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);  // one bell per sound
}

struct EndingCase {
  const char* name;
  void (*end)();  // how the process ends after the console was used
};

// Colours, attributes and the hidden cursor are reset however the process
// ends: the reset comes after the last colour and after the hidden cursor.
TEST(TerminalConsole, ColoursAndCursorAreResetHoweverTheProcessEnds) {
  const EndingCase cases[] = {
      {"normal exit", [] {}},
      {"error exit", [] { std::exit(100); }},
      {"terminated", [] { ::raise(SIGTERM); }},
      {"interrupted", [] { ::raise(SIGINT); }},
      {"hung up", [] { ::raise(SIGHUP); }},
  };
  const std::string reset = "\x1b[0m\x1b[?25h";
  for (const EndingCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::string out = CaptureChild(true, [&k](TerminalConsole& c) {
      c.SetCursorVisible(false);
      c.TextColor(15);
      c.TextBackground(1);
      c.Write("Runtime error 100");
      k.end();
    });
    ASSERT_NE(out.find("\x1b[44m"), std::string::npos) << out;
    ASSERT_GE(out.size(), reset.size());
    EXPECT_EQ(out.substr(out.size() - reset.size()), reset);
  }
  // Colours alone (the cursor never hidden) are reset too.
  std::string out = CaptureChild(true, [](TerminalConsole& c) { c.TextColor(12); });
  EXPECT_GT(out.rfind(reset), out.find("\x1b[91m"));
}

TEST(Cp437, ConvertsBothWays) {
  EXPECT_EQ(Cp437ToUtf8("\xC4\xCD\xDB abc\x01"), "\u2500\u2550\u2588 abc\x01");
  EXPECT_EQ(Utf8ToCp437("\u2500 M\u00FCller"), std::optional<std::string>("\xC4 M\x81ller"));
  EXPECT_EQ(Utf8ToCp437("\u20AC"), std::nullopt);  // the euro sign has no CP437 code
  EXPECT_EQ(Utf8ToCp437("\xFF"), std::nullopt);    // not UTF-8
}

}  // namespace
}  // namespace vantrel
