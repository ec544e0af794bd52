/*
 * Compares the version macros with VANTREL_PROJECT_VERSION part by part, and the text from
 * Version() with the macro string.
 */
#include "msgbase/version.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// The parts of a version text, "3.0" giving {3, 0, 0}.
std::vector<int> VersionParts(const std::string& text) {
  // Parts are compared as numbers, and missing ones count as 0, so "3.0" equals 3, 0, 0. std::stoi
  // throws on a part that does not start with a number.
  std::vector<int> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) parts.push_back(std::stoi(part));
  while (parts.size() < 3) parts.push_back(0);
  return parts;
}

TEST(LibraryVersion, MacrosAreTheProjectVersion) {
  EXPECT_EQ(VersionParts(VANTREL_PROJECT_VERSION),
            (std::vector<int>{VANTREL_VERSION_MAJOR, VANTREL_VERSION_MINOR, VANTREL_VERSION_PATCH}));
  EXPECT_EQ(std::string(VANTREL_VERSION_STRING),
            std::to_string(VANTREL_VERSION_MAJOR) + "." + std::to_string(VANTREL_VERSION_MINOR) + "." +
                std::to_string(VANTREL_VERSION_PATCH));
}

TEST(LibraryVersion, RuntimeVersionIsTheCompiledOne) {
  // ASSERT stops here on null, because building a std::string from a null pointer is undefined.
  ASSERT_NE(Version(), nullptr);
  EXPECT_EQ(std::string(Version()), VANTREL_VERSION_STRING);
}

}  // namespace
}  // namespace vantrel
