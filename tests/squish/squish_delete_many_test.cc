// Deleting many messages at once (what a purge does): the files are those
// the same deletes one at a time, the highest first, leave; a write that
// fails takes its batch back and leaves every message whole or gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>

#include "squish/squish_check.h"
#include "squish_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

struct ManyCase {
  const char* what;
  int count;
  std::vector<uint32_t> deletedFirst;  // deleted before: free frames
  std::vector<int32_t> numbers;        // ascending
  uint16_t rc = 0;                     // what the deletes end with
  uint64_t deleted = 0;                // how many go when they fail
};

std::vector<int32_t> Numbers(int from, int to, const std::set<int32_t>& except = {}) {
  std::vector<int32_t> out;
  for (int32_t n = from; n <= to; ++n) {
    if (except.count(n) == 0) out.push_back(n);
  }
  return out;
}

std::vector<int32_t> Scattered(int count) {
  // Every third message, and a run of the old ones: spread over the area's
  // whole age.
  std::vector<int32_t> out;
  for (int32_t n = 1; n <= count; ++n) {
    if (n % 3 == 0 || n % 7 == 1 || (n > 40 && n < 90)) out.push_back(n);
  }
  return out;
}

// The area's files after the deletes (the base name in the header aside:
// the two areas lie in different folders).
std::string Deleted(const ManyCase& c, bool many) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  t.SaveMany(*area, c.count);
  for (uint32_t id : c.deletedFirst) EXPECT_EQ(area->DeleteMessageById(id), 0);
  area->CloseArea();
  area = t.Open();
  EXPECT_TRUE(area->LockArea());
  if (many) {
    uint64_t deleted = 0;
    uint64_t heard = 0;
    EXPECT_EQ(area->DeleteNumbers(c.numbers, [&](uint64_t done, uint64_t) { heard = done; },
                                  deleted),
              c.rc);
    EXPECT_EQ(deleted, c.rc == 0 ? c.numbers.size() : c.deleted);
    EXPECT_EQ(heard, deleted);
  } else {
    uint16_t rc = 0;
    for (auto it = c.numbers.rbegin(); it != c.numbers.rend() && rc == 0; ++it) {
      rc = area->DeleteMessageById(static_cast<uint32_t>(*it));
    }
    EXPECT_EQ(rc, c.rc);
  }
  EXPECT_TRUE(area->UnlockArea());
  area->CloseArea();
  std::string data = t.Read(".sqd");
  data.replace(24, 80, std::string(80, '\0'));
  return data + "|" + t.Read(".sqi") + "|" + t.Read(".sql");
}

TEST(SquishDeleteMany, WritesWhatDeletesOneByOneWrite) {
  const ManyCase cases[] = {
      {"a few", 40, {}, {3, 4, 5, 20, 39, 40}},
      {"the oldest, several batches", 3000, {}, Numbers(1, 2200)},
      {"scattered by age", 2500, {}, Scattered(2500)},
      {"onto an existing free chain", 1500, {2, 7, 900, 1499}, Numbers(1, 1100, {2, 7, 900})},
      {"all but one", 1300, {}, Numbers(1, 1300, {650})},
      {"all", 1100, {}, Numbers(1, 1100)},
      {"the newest only", 2000, {}, Numbers(1001, 2000)},
      {"a number no message has stops there", 60, {20}, {5, 6, 7, 20, 30, 31}, kDosFileNotFound,
       2},
  };
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string many = Deleted(c, true);
    const std::string oneByOne = Deleted(c, false);
    ASSERT_EQ(many.size(), oneByOne.size());
    const auto differ = std::mismatch(many.begin(), many.end(), oneByOne.begin());
    EXPECT_TRUE(differ.first == many.end())
        << "first difference at byte " << (differ.first - many.begin());
  }
}

TEST(SquishDeleteMany, TheNumbersMustAscend) {
  SquishTestArea t;
  t.Create();
  auto area = t.Open();
  t.SaveMany(*area, 5);
  const std::string before = t.Snapshot();
  uint64_t deleted = 9;
  EXPECT_EQ(area->DeleteNumbers({3, 2}, {}, deleted), kDosInvalidParameter);
  EXPECT_EQ(area->DeleteNumbers({2, 2}, {}, deleted), kDosInvalidParameter);
  EXPECT_EQ(area->DeleteNumbers({0, 2}, {}, deleted), kDosInvalidParameter);
  EXPECT_EQ(deleted, 0u);
  EXPECT_EQ(t.Snapshot(), before);
}

// Every write and cut of the deletes fails in turn (a batch of 1024 and one
// of 36, over index, frames and base header). A failure taken back leaves
// the batches before it done, the area clean; one whose taking back fails
// too (every write after it fails, as when the process is killed there)
// leaves an area that a repair mends without losing a message that was to
// stay.
struct Mode {
  const char* what;
  FaultAction action;
  bool allAfter;
  int count;                     // messages in the area
  std::vector<int32_t> numbers;  // those deleted
};

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.what; }

// Listing lines ("number|to|text") in the order of their numbers.
bool ByNumber(const std::string& a, const std::string& b) {
  return std::stol(a.substr(0, a.find('|'))) < std::stol(b.substr(0, b.find('|')));
}

class SquishDeleteManyFault : public ::testing::TestWithParam<Mode> {};

TEST_P(SquishDeleteManyFault, AFailingWriteLeavesEveryMessageWholeOrGone) {
  const Mode& mode = GetParam();
  const int count = mode.count;
  const std::vector<int32_t>& numbers = mode.numbers;
  SquishTestArea::Files files;
  std::vector<std::string> listing;
  {
    SquishTestArea t;
    t.Create();
    auto area = t.Open();
    t.SaveMany(*area, count);
    area->CloseArea();
    files = t.Keep();
    listing = SquishTestArea::Listing(*t.Open());
  }
  std::set<std::string> contents;  // addressee and text, without the number
  for (const std::string& s : listing) contents.insert(s.substr(s.find('|')));
  int steps = 0;
  {
    SquishTestArea t;
    t.Restore(files);
    auto area = t.Open();
    FaultPlatform counting;
    counting.kinds = kOpWrite | kOpTruncate;
    ScopedPlatform scoped(counting);
    uint64_t deleted = 0;
    ASSERT_EQ(area->DeleteNumbers(numbers, {}, deleted), 0);
    steps = counting.count;
  }
  ASSERT_GT(steps, static_cast<int>(numbers.size()));
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE(std::string(mode.what) + " at write " + std::to_string(n));
    SquishTestArea t;
    t.Restore(files);
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    fault.failAt = n;
    fault.action = mode.action;
    fault.failAllAfter = mode.allAfter;
    uint64_t deleted = 0;
    uint16_t rc = 0;
    {
      ScopedPlatform scoped(fault);
      rc = area->DeleteNumbers(numbers, {}, deleted);
    }
    area->CloseArea();
    ASSERT_TRUE(fault.fired);
    ASSERT_NE(rc, 0);
    ASSERT_LT(deleted, numbers.size());
    // Those of the batches before are gone, the rest there.
    std::vector<std::string> staying;
    for (int32_t number = 1; number <= count; ++number) {
      const size_t place = static_cast<size_t>(number - 1);
      const auto it = std::lower_bound(numbers.begin(), numbers.end(), number);
      const bool goes = it != numbers.end() && *it == number &&
                        static_cast<uint64_t>(numbers.end() - it) <= deleted;
      if (!goes) staying.push_back(listing[place]);
    }
    AreaCheck check = CheckSquishArea(t.base(), false);
    if (!mode.allAfter) {
      EXPECT_TRUE(check.Clean()) << (check.problems.empty() ? "" : check.problems.front());
      EXPECT_EQ(SquishTestArea::Listing(*t.Open()), staying);
      continue;
    }
    if (!check.Clean()) {
      check = CheckSquishArea(t.base(), true);
      ASSERT_EQ(check.status, 0);
      EXPECT_TRUE(CheckSquishArea(t.base(), false).Clean());
    }
    // Every message read is one of the area's, whole, under the number it
    // had; none that was to stay is lost. Of those to go, the batch cut
    // short may have taken some: the repair ends that batch rather than
    // bringing them back under new numbers.
    const std::vector<std::string> seen = SquishTestArea::Listing(*t.Open());
    for (const std::string& s : seen) {
      EXPECT_EQ(contents.count(s.substr(s.find('|'))), 1u) << s;
      EXPECT_TRUE(std::binary_search(listing.begin(), listing.end(), s, ByNumber))
          << "renumbered: " << s;
    }
    std::set<std::string> seenSet(seen.begin(), seen.end());
    for (int32_t number = 1; number <= count; ++number) {
      if (std::binary_search(numbers.begin(), numbers.end(), number)) continue;
      EXPECT_EQ(seenSet.count(listing[static_cast<size_t>(number - 1)]), 1u)
          << "lost message " << number;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A trim of many at once (the most kept lowered below the count, then a
// message saved) cut at each write, its taking back failing too, then
// repaired: every message read is one of the area's under its number, or
// the one just saved; none the trim keeps is lost.
TEST(SquishTrimFault, ATrimCutShortIsRepairedWithoutRenumbering) {
  constexpr int kCount = 80;
  constexpr uint32_t kKept = 20;
  SquishTestArea::Files files;
  std::vector<std::string> listing;
  {
    SquishTestArea t;
    t.Create();
    auto area = t.Open();
    t.SaveMany(*area, kCount);
    area->CloseArea();
    SquishBaseHeader h = t.BaseHeader();
    h.maxMessages = kKept;
    std::string raw(256, '\0');
    Encode(h, std::span<uint8_t, 256>(reinterpret_cast<uint8_t*>(raw.data()), 256));
    t.Patch(".sqd", 0, raw);
    files = t.Keep();
    listing = SquishTestArea::Listing(*t.Open());
  }
  TestMessage fresh;
  fresh.to = "new";
  fresh.text = "the newest\r";
  const std::string saved = std::to_string(kCount + 1) + "|new|the newest\r";
  int steps = 0;
  {
    SquishTestArea t;
    t.Restore(files);
    auto area = t.Open();
    FaultPlatform counting;
    counting.kinds = kOpWrite | kOpTruncate;
    ScopedPlatform scoped(counting);
    ASSERT_EQ(SquishTestArea::Save(*area, fresh), 0);
    steps = counting.count;
    area->CloseArea();
    const std::vector<std::string> trimmed = SquishTestArea::Listing(*t.Open());
    ASSERT_EQ(trimmed.size(), kKept);
    EXPECT_EQ(trimmed.back(), saved);
  }
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    SquishTestArea t;
    t.Restore(files);
    auto area = t.Open();
    FaultPlatform fault;
    fault.kinds = kOpWrite | kOpTruncate;
    fault.failAt = n;
    fault.failAllAfter = true;
    {
      ScopedPlatform scoped(fault);
      SquishTestArea::Save(*area, fresh);
    }
    area->CloseArea();
    ASSERT_TRUE(fault.fired);
    if (!CheckSquishArea(t.base(), false).Clean()) {
      ASSERT_EQ(CheckSquishArea(t.base(), true).status, 0);
      const AreaCheck after = CheckSquishArea(t.base(), false);
      EXPECT_TRUE(after.Clean()) << (after.problems.empty() ? "" : after.problems.front());
    }
    const std::vector<std::string> seen = SquishTestArea::Listing(*t.Open());
    for (const std::string& s : seen) {
      EXPECT_TRUE(s == saved || std::binary_search(listing.begin(), listing.end(), s, ByNumber))
          << "renumbered: " << s;
    }
    const std::set<std::string> seenSet(seen.begin(), seen.end());
    for (size_t i = kCount - kKept + 1; i < listing.size(); ++i)
      EXPECT_EQ(seenSet.count(listing[i]), 1u) << "lost " << listing[i];
    if (::testing::Test::HasFailure()) return;
  }
}

// Two batches (1024 and 36) where each failure is taken back; one batch
// where the taking back fails too, the repair run after each.
INSTANTIATE_TEST_SUITE_P(
    Writes, SquishDeleteManyFault,
    ::testing::Values(Mode{"fails", FaultAction::kFail, false, 1100, Numbers(1, 1060, {500})},
                      Mode{"half written", FaultAction::kPartial, false, 1100,
                           Numbers(1, 1060, {500})},
                      Mode{"fails, and all after", FaultAction::kFail, true, 80, Scattered(80)}),
    [](const auto& param) {
      std::string name = param.param.what;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

}  // namespace
}  // namespace vantrel::testing
