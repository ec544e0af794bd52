// Several processes saving and deleting in one area at once: count, index
// and both frame chains agree afterwards, and nothing is lost.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "squish/squish_check.h"
#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

TEST(SquishConcurrency, SaversAndDeletersAtOnceLoseNothing) {
  SquishTestArea t;
  t.Create();
  constexpr int kProcesses = 6;
  constexpr int kSaves = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The real platform: lock retries really wait.
      SetCurrentPlatform(nullptr);
      int failures = 0;
      // Opened after the fork, so each child has file handles of its own rather than sharing the
      // parent's.
      SquishMessageBase area;
      area.SetAreaPath(t.base());
      // _exit skips destructors, so the child's copy of `t` cleans up nothing the other processes
      // still use. Status 3 marks a failed open, 1 a failed save or delete.
      if (area.OpenArea() != 0) _exit(3);
      for (int i = 0; i < kSaves; ++i) {
        TestMessage m;
        m.to = "p";
        m.to += std::to_string(p);
        m.text = m.to;
        m.text += " m";
        m.text += std::to_string(i);
        m.text += '\r';
        // Padding grows from 0 to 273 bytes, so message sizes differ; it follows the '\r', where
        // the parent cuts the text.
        m.text.append(static_cast<size_t>(i) * 7, 'x');
        if (SquishTestArea::Save(area, m) != 0) ++failures;
        // Every third message of its own is deleted again.
        if (i % 3 == 2 && area.DeleteMessageById(static_cast<uint32_t>(area.GetMsgNumber())) != 0)
          ++failures;
      }
      area.CloseArea();
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Every child must have ended before the area is checked, or the counts could still change.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const AreaCheck check = CheckSquishArea(t.base(), false);
  EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems[0]);
  auto area = t.Open();
  std::set<std::string> texts;
  for (const auto& line : SquishTestArea::Listing(*area)) {
    // A line such as "8|p0|p0 m1\rxxxxxxx" yields "p0 m1".
    const std::string text = line.substr(line.rfind('|') + 1);
    texts.insert(text.substr(0, text.find('\r')));
  }
  std::set<std::string> want;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kSaves; ++i)
      if (i % 3 != 2) {
        std::string text = "p";
        text += std::to_string(p);
        text += " m";
        text += std::to_string(i);
        want.insert(text);
      }
  EXPECT_EQ(texts, want);
  // The set would hide a message stored twice; the count doesn't. Each process keeps 27 of 40, so
  // 162 remain.
  EXPECT_EQ(area->CountMessages(), static_cast<int32_t>(want.size()));
  const SquishBaseHeader base = t.BaseHeader();
  // All 240 saves took an id of their own, and deleting gave none back, so the next is 241.
  EXPECT_EQ(base.nextUniqueId, kProcesses * kSaves + 1u);
}

}  // namespace
}  // namespace vantrel::testing
