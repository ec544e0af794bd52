// The format registry: every question about a type letter or a settings
// number is answered by one entry, and the entries do not contradict each
// other.
#include "areas/area_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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
    const AreaCheck check = format->check(dir.Join("missing"), false);
    EXPECT_FALSE(check.Clean());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vantrel
