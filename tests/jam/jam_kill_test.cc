// A save or a delete killed (kill -9) at each of its writes in turn: the
// area is then clean, or made clean by check --repair, and holds the
// message whole or not at all; the messages around it are untouched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "jam_test_area.h"
#include "areas/area_open.h"
#include "msgbase/area_check.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// Runs `step` on the open area in a child that kills itself at its
// `killAt`-th write (0 = never); true when the child was killed.
bool RunKilledAt(const JamTestArea& area, int killAt, const std::function<void(JamMessageBase&)>& step) {
  const pid_t pid = fork();
  if (pid == 0) {
    FaultPlatform faults;
    ScopedPlatform scoped(faults);
    auto jam = std::make_unique<JamMessageBase>();
    jam->SetAreaPath(area.base());
    if (jam->OpenArea() != 0) _exit(3);
    faults.Reset();
    faults.kinds = kOpWrite;
    faults.failAt = killAt;
    faults.action = FaultAction::kKill;
    step(*jam);
    jam->CloseArea();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// How many writes `step` makes on a fresh copy of the area.
int CountWrites(const std::function<void(const JamTestArea&)>& fill,
                const std::function<void(JamMessageBase&)>& step) {
  JamTestArea area;
  fill(area);
  FaultPlatform faults;
  ScopedPlatform scoped(faults);
  auto jam = area.Open();
  faults.Reset();
  faults.kinds = kOpWrite;
  step(*jam);
  return faults.count;
}

// The numbers and texts a reader sees.
std::map<int32_t, std::string> Messages(const JamTestArea& area) {
  std::map<int32_t, std::string> seen;
  auto jam = area.Open();
  for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext()) {
    jam->ReadHeader();
    jam->RewindText();
    std::string text;
    while (!jam->AtTextEnd()) text += jam->ReadChar();
    seen[jam->GetMsgNumber()] = text;
  }
  EXPECT_EQ(jam->CountMessages(), static_cast<int32_t>(seen.size()));
  return seen;
}

// Check, and repair when the check is not clean; the area is clean after.
void CheckOrRepair(const JamTestArea& area) {
  const std::string spec = std::string("J").append(area.base());
  AreaCheck check = CheckMessageArea(spec, false);
  ASSERT_EQ(check.status, 0);
  if (!check.Clean()) {
    const AreaCheck repaired = CheckMessageArea(spec, true);
    ASSERT_EQ(repaired.status, 0);
    EXPECT_FALSE(repaired.repairs.empty());
    check = CheckMessageArea(spec, false);
  }
  EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
}

std::string Body(size_t length) {
  std::string text;
  for (size_t i = 0; i + 1 < length; ++i) text += static_cast<char>('a' + i % 26);
  return text + "\r";
}

TEST(JamKill, ASaveKilledAtAnyWriteLeavesTheMessageWholeOrAbsent) {
  for (size_t length : {20u, 150000u}) {
    const auto fill = [](const JamTestArea& a) {
      auto jam = a.Create();
      ASSERT_EQ(SaveSimple(*jam, {.body = "first\r"}), 0);
    };
    const std::string body = Body(length);
    const auto save = [&body](JamMessageBase& jam) { SaveSimple(jam, {.to = "Bob", .body = body}); };
    const int writes = CountWrites(fill, save);
    ASSERT_GE(writes, 4);
    for (int killAt = 1; killAt <= writes; ++killAt) {
      SCOPED_TRACE(std::to_string(length) + " characters, killed at write " + std::to_string(killAt));
      JamTestArea area;
      fill(area);
      ASSERT_TRUE(RunKilledAt(area, killAt, save));
      CheckOrRepair(area);
      const auto seen = Messages(area);
      ASSERT_TRUE(seen.count(1));
      EXPECT_EQ(seen.at(1), "first\r");
      if (seen.count(2)) {
        EXPECT_EQ(seen.at(2), body);
      }
      EXPECT_LE(seen.size(), 2u);
      // The area takes the next message as usual.
      auto jam = area.Open();
      ASSERT_EQ(SaveSimple(*jam, {.body = "next\r"}), 0);
      EXPECT_EQ(Messages(area).rbegin()->second, "next\r");
    }
  }
}

TEST(JamKill, ADeleteKilledAtAnyWriteIsCompletedByTheNext) {
  const auto fill = [](const JamTestArea& a) {
    auto jam = a.Create();
    for (const char* body : {"one\r", "two\r", "three\r"}) ASSERT_EQ(SaveSimple(*jam, {.body = body}), 0);
  };
  const auto remove = [](JamMessageBase& jam) {
    jam.SetPosition(2);
    jam.ReadHeader();
    jam.DeleteMessage();
  };
  const int writes = CountWrites(fill, remove);
  ASSERT_EQ(writes, 3);  // header, index record, header info
  for (int killAt = 1; killAt <= writes; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    JamTestArea area;
    fill(area);
    ASSERT_TRUE(RunKilledAt(area, killAt, remove));
    // Repeating the command finishes what was cut short.
    ASSERT_FALSE(RunKilledAt(area, 0, remove));
    CheckOrRepair(area);
    const std::map<int32_t, std::string> want = {{1, "one\r"}, {3, "three\r"}};
    EXPECT_EQ(Messages(area), want);
  }
}

}  // namespace
}  // namespace vantrel::testing
