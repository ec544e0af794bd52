// The format registry: every question about a type letter or a settings
// number is answered by one entry, and the entries do not contradict each
// other.
#include "areas/area_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "areas/area.h"
#include "areas/area_open.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

TEST(AreaFormats, EachEntryIsFoundByItsLetterInEitherCaseAndBySettingsNumber) {
  std::set<char> letters;
  std::set<int> numbers;
  ASSERT_FALSE(AreaFormats().empty());
  for (const AreaFormat* format : AreaFormats()) {
    SCOPED_TRACE(format->name);
    EXPECT_TRUE(format->letter >= 'A' && format->letter <= 'Z');
    EXPECT_TRUE(letters.insert(format->letter).second) << "letter listed twice";
    EXPECT_TRUE(numbers.insert(format->settingsNumber).second) << "settings number listed twice";
    EXPECT_EQ(FindAreaFormat(format->letter), format);
    EXPECT_EQ(FindAreaFormat(static_cast<char>(format->letter - 'A' + 'a')), format);
    EXPECT_EQ(FindAreaFormatBySettings(format->settingsNumber), format);
    EXPECT_GT(format->pathLimit, 0u);
    EXPECT_NE(std::string(format->name), "");
    // Every entry makes an object of its class and checks its areas.
    EXPECT_NE(format->make(), nullptr);
    EXPECT_EQ(format->statusText(0), nullptr) << "0 is success, no code of a format";
  }
  for (char unknown : {'X', 'x', '\0', '1', '/'}) EXPECT_EQ(FindAreaFormat(unknown), nullptr);
  EXPECT_EQ(FindAreaFormatBySettings(0), nullptr);
  EXPECT_EQ(AreaFormatLetters(), "J (JAM), S (Squish), F (*.MSG)");
}

TEST(AreaFormats, EachCheckOfAnAreaThatIsNotThereFailsWithoutMakingIt) {
  testing::TempDir dir;
  for (const AreaFormat* format : AreaFormats()) {
    SCOPED_TRACE(format->name);
    const AreaCheck check = format->check(dir.Join("missing"), false, {});
    EXPECT_FALSE(check.Clean());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A check tells its progress as it goes: the counts of each stage ascend,
// never pass their total, and the last one of the check names every
// message. A check without a sink checks the same.
TEST(AreaFormats, EachCheckTellsHowFarItGotToTheLastMessage) {
  testing::FakePlatform platform;
  ScopedPlatform scoped(platform);
  platform.SetClock(2026, 12, 24, 10, 30, 0);
  constexpr uint64_t kMessages = 600;  // more than one step between two reports
  for (const AreaFormat* format : AreaFormats()) {
    SCOPED_TRACE(format->name);
    testing::TempDir dir;
    const std::string spec = std::string(1, format->letter) + dir.Join("area");
    {
      StatusOr<Area> area = Area::Create(spec);
      ASSERT_TRUE(area.Ok()) << area.GetStatus().Text();
      for (uint64_t i = 1; i <= kMessages; ++i) {
        Message m;
        m.from = "Sysop";
        m.to = "All";
        m.subject = "Report " + std::to_string(i);
        m.lines = {"line"};
        ASSERT_TRUE(area->Save(m).Ok());
      }
      ASSERT_TRUE(area->Close().Ok());
    }
    std::vector<std::pair<uint64_t, uint64_t>> heard;
    const AreaCheck check = CheckMessageArea(
        spec, false, [&](uint64_t done, uint64_t total) { heard.emplace_back(done, total); });
    EXPECT_TRUE(check.Clean());
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.back(), std::make_pair(kMessages, kMessages));
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_LE(heard[i].first, heard[i].second);
      EXPECT_GT(heard[i].first, 0u);
      if (i > 0 && heard[i].first <= heard[i - 1].first) {
        EXPECT_EQ(heard[i - 1].first, heard[i - 1].second) << "a stage ended before the next began";
      }
    }
    const AreaCheck unheard = CheckMessageArea(spec, false);
    EXPECT_EQ(unheard.problems, check.problems);
    EXPECT_EQ(unheard.status, check.status);
  }
}

}  // namespace
}  // namespace vantrel
