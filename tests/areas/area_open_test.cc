// Opening a message area by its type letter.
#include "areas/area_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "areas/area_formats.h"
#include "areas/area_limits.h"
#include "jam/jam_message_base.h"
#include "squish/squish_message_base.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Checks how a spec, a type letter followed by a path, becomes a message area object, and how that
// object is closed or dropped. MakeMessageArea only builds the object, while OpenMessageArea also
// needs the area on disk; after a refusal, a close or a dispose the handle must be null. The
// fixture works in a temporary directory made current, so short relative specs such as "Jstats"
// name files there, and CreateJam puts an area on disk where a test needs one first.
class AreaOpenTest : public ::testing::Test {
 protected:
  AreaOpenTest() : scoped_(platform_), cwd_(dir_.path()) {}

  // Creates a JAM area at base (relative to the temporary directory).
  void CreateJam(const std::string& base) {
    // A failed ASSERT leaves only this helper, so the calling test would run on without its area.
    JamMessageBase jam;
    jam.SetAreaPath(base);
    ASSERT_EQ(jam.CreateArea(0, 0), 0);
  }

  // Built in this order and destroyed in reverse: scoped_ and cwd_ are given platform_ and the
  // path of dir_, so they must be declared after them.
  TempDir dir_;
  FakePlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
};

TEST_F(AreaOpenTest, TheTypeLetterSelectsTheFormat) {
  CreateJam("stats");
  // Both formats share the name "stats", so only the letter can decide which class opens.
  SquishMessageBase squish;
  squish.SetAreaPath("stats");
  ASSERT_EQ(squish.CreateArea(0, 0), 0);
  struct Case {
    std::string spec;
    bool opens;
  };
  // "Fstats" fails because no directory of that name was made, "Xstats" because no format has that
  // letter, and "J" because no files with an empty base name exist here.
  const Case cases[] = {
      {"Jstats", true},  {"jstats", true},  {"Sstats", true}, {"sstats", true},
      {"Fstats", false}, {"Xstats", false}, {"", false},       {"J", false},
      {"Jmissing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    MessageArea area;
    EXPECT_EQ(OpenMessageArea(area, c.spec), c.opens);
    EXPECT_EQ(area != nullptr, c.opens);
    if (c.opens) {
      if (c.spec[0] == 'J' || c.spec[0] == 'j') {
        EXPECT_NE(dynamic_cast<JamMessageBase*>(area.get()), nullptr);
      } else {
        EXPECT_NE(dynamic_cast<SquishMessageBase*>(area.get()), nullptr);
      }
      EXPECT_TRUE(CloseMessageArea(area));
    }
    EXPECT_EQ(area, nullptr);
  }
  EXPECT_FALSE(HostFileExists(dir_.Join("missing.jhr")));  // nothing is created
}

TEST_F(AreaOpenTest, MakeGivesThePathAfterTheLetterAndOpensNothing) {
  MessageArea area;
  ASSERT_TRUE(MakeMessageArea(area, "Jfresh"));
  EXPECT_FALSE(area->AreaExists());
  // Creating through the made object proves its path: the files appear under "fresh", without the
  // letter.
  ASSERT_EQ(area->CreateArea(0, 0), 0);
  EXPECT_TRUE(HostFileExists(dir_.Join("fresh.jhr")));
  DisposeMessageArea(area);
  EXPECT_EQ(area, nullptr);
  EXPECT_FALSE(MakeMessageArea(area, "Qfresh"));
  EXPECT_EQ(area, nullptr);
}

TEST_F(AreaOpenTest, TheLetterAloneGivesAnEmptyPath) {
  CreateJam("");  // the files ".jhr" and its siblings in the current directory
  ASSERT_TRUE(HostFileExists(dir_.Join(".jhr")));
  MessageArea area;
  EXPECT_TRUE(OpenMessageArea(area, "J"));
  EXPECT_TRUE(CloseMessageArea(area));
}

TEST_F(AreaOpenTest, APathLongerThanTheFormatHoldsIsRefusedNeverCut) {
  // The area that a path cut to 124 characters would name.
  const std::string base(124, 'a');
  CreateJam(base);
  MessageArea area;
  EXPECT_TRUE(OpenMessageArea(area, "J" + base));
  EXPECT_TRUE(CloseMessageArea(area));
  // Lengths 125 and 184, one over and far over. Were either cut to 124 characters, the area
  // created above would open, so false shows a refusal.
  for (const std::string& longer : {base + "b", base + std::string(60, 'b')}) {
    SCOPED_TRACE(longer.size());
    EXPECT_FALSE(OpenMessageArea(area, "J" + longer));
    EXPECT_FALSE(MakeMessageArea(area, "j" + longer));
    EXPECT_EQ(area, nullptr);
  }
}

struct LimitCase {
  char letter;
  char fill;               // of the path's last name
  std::string madeSuffix;  // what a new area of path P makes: P + this
};

TEST_F(AreaOpenTest, EachFormatHoldsAPathOfItsLimitWholeAndRefusesALongerOne) {
  const LimitCase cases[] = {{'J', 'j', ".jhr"}, {'S', 's', ".sqd"}, {'F', 'f', ""}};
  for (const LimitCase& k : cases) {
    SCOPED_TRACE(k.letter);
    const size_t limit = AreaPathLimit(k.letter);
    EXPECT_EQ(AreaPathLimit(static_cast<char>(k.letter - 'A' + 'a')), limit);
    // Keeps the unsigned subtraction below from wrapping and leaves at least one character for the
    // name.
    ASSERT_GT(limit, dir_.path().size() + 1);
    // The limit counts the whole path without the letter. With a limit of 124 and a directory of
    // 20 characters the name gets 103: 20 + 1 for the separator + 103 = 124.
    const std::string path = dir_.Join(std::string(limit - dir_.path().size() - 1, k.fill));
    const std::string spec = std::string(1, k.letter) + path;
    MessageArea area;
    ASSERT_TRUE(MakeMessageArea(area, spec));
    ASSERT_EQ(area->CreateArea(0, 0), 0);
    DisposeMessageArea(area);
    EXPECT_TRUE(std::filesystem::exists(path + k.madeSuffix));
    EXPECT_TRUE(OpenMessageArea(area, spec));
    EXPECT_TRUE(CloseMessageArea(area));
    EXPECT_FALSE(MakeMessageArea(area, spec + k.fill));
    EXPECT_EQ(area, nullptr);
  }
  EXPECT_EQ(AreaPathLimit('X'), 0u);
  EXPECT_EQ(AreaPathLimit('\0'), 0u);
}

TEST_F(AreaOpenTest, CloseOfNoAreaReturnsFalse) {
  MessageArea area;
  EXPECT_FALSE(CloseMessageArea(area));
  DisposeMessageArea(area);
  EXPECT_EQ(area, nullptr);
}

TEST_F(AreaOpenTest, AFailedCloseStillReleasesTheArea) {
  MessageArea area;
  ASSERT_TRUE(MakeMessageArea(area, "Jnever-opened"));
  EXPECT_FALSE(CloseMessageArea(area));  // no files were open
  EXPECT_EQ(area, nullptr);
}

// An object whose construction finds no memory.
struct NoMemory {
  NoMemory() { throw std::bad_alloc(); }
};

TEST_F(AreaOpenTest, NoMemoryForTheObjectGivesFalse) {
  CreateJam("stats");
  // Every format's `make` gives no object, never an exception, when the
  // construction runs out of memory.
  EXPECT_EQ((MakeAreaObject<NoMemory, NoMemory>()), nullptr);
  for (const AreaFormat* format : AreaFormats()) {
    SCOPED_TRACE(format->name);
    // Changed on a copy, so that the registry's own entry keeps its make for the check below.
    AreaFormat noMemory = *format;
    noMemory.make = [] { return std::unique_ptr<MessageBase>(); };
    MessageArea area;
    EXPECT_FALSE(MakeFormatArea(noMemory, area, "stats"));
    EXPECT_EQ(area, nullptr);
    // The format's own entry makes the object.
    EXPECT_TRUE(MakeFormatArea(*format, area, "stats"));
    EXPECT_NE(area, nullptr);
  }
  MessageArea area;
  EXPECT_TRUE(OpenMessageArea(area, "Jstats"));
  EXPECT_TRUE(CloseMessageArea(area));
}

}  // namespace
}  // namespace vantrel::testing
