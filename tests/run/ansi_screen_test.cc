// The ANSI screen model renders any bytes: malformed sequences and huge
// numbers never crash it, and a far column stops at the screen's edge.
#include <gtest/gtest.h>

#include "run/ansi_screen.h"

namespace vantrel::run::testing {
namespace {

TEST(AnsiScreen, MalformedSequencesAndHugeNumbersDoNotCrashIt) {
  const std::string cases[] = {
      "\x1b[=5hA",                   // a parameter that is no number
      "\x1b[99999999999CA",          // a number beyond int
      "\x1b[1;2147483647H\x1b[5CA",  // a far column, then a move right
      "\x1b[3;x;4mA",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(1));
    AnsiScreen screen;
    EXPECT_NO_THROW(screen.Feed(bytes));
  }
  AnsiScreen screen;
  screen.Feed("\x1b[2;99999999999HB");
  EXPECT_EQ(screen.At(80, 2).ch, 'B');
}

}  // namespace
}  // namespace vantrel::run::testing
