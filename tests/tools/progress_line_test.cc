// The progress line of vantrel-area's long commands: drawn on standard
// error only when it is a terminal and --quiet is not given, first after a
// second, at most four times a second, with the rate and the time left
// from the platform's clock; cleared at the end.
#include "area/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/fake_platform.h"

namespace vantrel::testing {
namespace {

using area_tool::ProgressLine;

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLineTest() : scoped_(platform_) {
    platform_.SetClock(2026, 12, 24, 23, 59, 58);
    platform_.stderrIsTerminal = true;
  }
  void Advance(int hundredths) {
    int total = platform_.clock.hundredths + hundredths;
    platform_.AdvanceSeconds(total / 100);
    platform_.clock.hundredths = static_cast<uint16_t>(total % 100);
  }

  FakePlatform platform_;
  ScopedPlatform scoped_;
};

TEST_F(ProgressLineTest, OnATerminalShowsDoneRateAndTimeLeftThenClears) {
  {
    ProgressLine line("pack", false);
    line.Update(10, 1000);
    EXPECT_EQ(platform_.stderrText, "") << "nothing in the first second";
    Advance(200);  // across midnight
    line.Update(400, 1000);
    EXPECT_EQ(platform_.stderrText, "\rpack: 400 of 1000 messages, 200/s, 0:03 left");
    Advance(10);
    line.Update(420, 1000);
    EXPECT_EQ(platform_.stderrText.size(), 45u) << "not redrawn within a quarter second";
    Advance(30);
    line.Update(1000, 1000);
    EXPECT_EQ(platform_.stderrText.substr(45),
              "\rpack: 1000 of 1000 messages, 416/s" + std::string(10, ' '))
        << "a shorter line blanks what the longer left";
  }
  // Gone with the object: blanks over the line, the cursor back at its start.
  EXPECT_EQ(platform_.stderrText.substr(90), "\r" + std::string(34, ' ') + "\r");
}

TEST_F(ProgressLineTest, ANewStageMeasuresItsRateAfresh) {
  ProgressLine line("purge", false);
  Advance(400);
  line.Update(400, 400);
  Advance(100);
  line.Update(50, 100);
  EXPECT_NE(platform_.stderrText.find("\rpurge: 50 of 100 messages, 50/s, 0:01 left"),
            std::string::npos)
      << platform_.stderrText;
}

TEST_F(ProgressLineTest, SilentOffATerminalOrWhenQuiet) {
  for (bool terminal : {false, true}) {
    platform_.stderrIsTerminal = terminal;
    ProgressLine line("pack", /*quiet=*/terminal);
    auto sink = line.Sink();
    for (int i = 1; i <= 10; ++i) {
      Advance(100);
      sink(static_cast<uint64_t>(i), 10);
    }
    line.Finish();
    EXPECT_FALSE(line.Shown());
  }
  EXPECT_EQ(platform_.stderrText, "");
}

}  // namespace
}  // namespace vantrel::testing
