// DOS-style paths translated to host paths, and DOS wildcard matching.
#include "support/host_path.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

TEST(HostPath, TranslatesSlashesDrivesAndCase) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Join("Mail/Jam"));
  const std::string root = dir.path();
  auto env = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "VANTREL_DRIVE_J") return root + "/";
    if (name == "VANTREL_DRIVE_E") return std::string();
    return std::nullopt;
  };
  struct Case {
    std::string in;
    uint16_t rc;
    std::string want;
  } cases[] = {
      {"J:\\MAIL\\JAM\\STATS", kDosOk, root + "/Mail/Jam/STATS"},
      {"j:\\mail\\jam\\", kDosOk, root + "/Mail/Jam/"},
      {"J:", kDosOk, root},
      {"J:\\", kDosOk, root + "/"},
      {"J:MAIL", kDosOk, root + "/Mail"},
      {root + "\\mail\\new\\deeper", kDosOk, root + "/Mail/new/deeper"},
      {"rel\\path", kDosOk, "rel/path"},
      {"\\", kDosOk, "/"},
      {"K:\\X", kDosPathNotFound, ""},
      {"E:\\X", kDosPathNotFound, ""},  // an empty mapping is no drive
      // A drive has nothing above its root directory.
      {"J:\\..\\outside", kDosOk, root + "/outside"},
      {"J:..\\..\\outside", kDosOk, root + "/outside"},
      {"J:\\.\\..\\Mail\\..\\..\\x", kDosOk, root + "/./Mail/../x"},
      {"J:\\MAIL\\..\\MAIL\\JAM", kDosOk, root + "/Mail/../Mail/Jam"},
      {"J:\\..", kDosOk, root + "/"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(TranslateHostPath(c.in, env, &out), c.rc) << c.in;
    if (c.rc == kDosOk) {
      EXPECT_EQ(out, c.want) << c.in;
    }
  }
}

TEST(HostPath, WildcardsIgnoreCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"*.MSG", "12.msg", true},  {"*.MSG", "12.MSGX", false}, {"?.MSG", "1.MSG", true},
      {"?.MSG", "12.MSG", false}, {"*.*", "LASTREAD", true},   {"LAST*", "lastread", true},
      {"*", "", true},            {"a*b*c", "aXbYbZc", true},  {"a*b*c", "aXbYbZ", false},
      // Only ASCII letters have a case: CP437 bytes match only themselves,
      // whatever character set the locale names.
      {"\xC9*", "\xE9X", false},  {"\x80", "\x87", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace vantrel
