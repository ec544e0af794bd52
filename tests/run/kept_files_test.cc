// Files beside the ones the run replaces: a display file that is a symbolic
// link stays a link and points at the new screen; temporary files that
// killed runs left are removed once they are a minute old, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "run/leftovers.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::HostFileExists;
using vantrel::testing::ReadFileBytes;
using vantrel::testing::WriteFileBytes;

void Arrange(RunSandbox& s) {
  StatsConfig c = RunSandbox::SandboxConfig();
  c.dailyReport = 1;
  c.messageBaseType = 0;  // no area: the date file is still kept
  s.WriteConfig(c);
  s.WriteSetup();
  s.WriteLastCall("LASTCALL.FD", SampleLastCall(1));
}

// What a clean run writes into the two display files.
std::pair<std::string, std::string> CleanScreens() {
  RunSandbox clean;
  Arrange(clean);
  clean.Run();
  return {clean.AnsiFile(), clean.AsciiFile()};
}

struct LinkCase {
  const char* name;
  std::string target;  // the link's text, relative to out/
  std::string where;   // the file the screen lands in, relative to the sandbox
};

TEST(KeptFiles, ADisplayFileThatIsASymbolicLinkIsReplacedAtItsTarget) {
  const auto [ansi, ascii] = CleanScreens();
  const LinkCase cases[] = {
      {"a relative link into a shared menu folder", "../menus/VANTREL.ANS", "menus/VANTREL.ANS"},
      {"an absolute link", "", "menus/VANTREL.ANS"},
      {"a link to a link", "CHAIN.ANS", "menus/VANTREL.ANS"},
      {"a link to a file not made yet", "../menus/NEW.ANS", "menus/NEW.ANS"},
  };
  for (const LinkCase& k : cases) {
    SCOPED_TRACE(k.name);
    RunSandbox sandbox;
    Arrange(sandbox);
    fs::create_directories(sandbox.Host("menus"));
    if (k.where == "menus/VANTREL.ANS") WriteFileBytes(sandbox.Host(k.where), "old menu\r\n");
    const std::string text = k.target.empty() ? sandbox.Host(k.where) : k.target;
    if (k.target == "CHAIN.ANS") fs::create_symlink("../menus/VANTREL.ANS", sandbox.Host("out/CHAIN.ANS"));
    fs::create_symlink(text, sandbox.Host("out/VANTREL.ANS"));
    ASSERT_EQ(sandbox.Run(), 0) << sandbox.platform.stderrText;  // a first run
    ASSERT_TRUE(fs::is_symlink(sandbox.Host("out/VANTREL.ANS")));
    EXPECT_EQ(fs::read_symlink(sandbox.Host("out/VANTREL.ANS")).string(), text);
    EXPECT_EQ(ReadFileBytes(sandbox.Host(k.where)), ansi);
    EXPECT_EQ(sandbox.AsciiFile(), ascii);
    // The temporary file was made in the target's folder and is gone.
    for (const std::string& f : sandbox.Files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
  }
}

void Age(const std::string& host, std::chrono::seconds age) {
  fs::last_write_time(host, fs::file_time_type::clock::now() - age);
}

TEST(KeptFiles, LeftoversOfStoppedRunsGoOnceAMinuteOldAndNothingElse) {
  RunSandbox sandbox;
  Arrange(sandbox);
  WriteFileBytes(sandbox.Host("work/vantrel.dat"), "Monday December 21, 2026\r\n");
  struct File {
    std::string path;  // relative to the sandbox
    std::chrono::seconds age;
    bool removed;
  };
  using std::chrono::seconds;
  const File files[] = {
      {"out/VANTREL.ANS.0badf00d.tmp", seconds(120), true},
      {"out/VANTREL.TXT.12345678.tmp", seconds(3600), true},
      {"out/vantrel.txt.deadbeef.tmp", seconds(120), true},  // the name in another case
      {"work/vantrel.dat.a1b2c3d4.tmp", seconds(61 + 60), true},
      {"work/vantrel.cfg.00000000.tmp", seconds(7200), true},
      // A run writing it now: too young.
      {"out/VANTREL.ANS.feedf00d.tmp", seconds(5), false},
      {"work/vantrel.dat.0000000a.tmp", seconds(30), false},
      // Other programs' files and other names.
      {"out/VANTREL.ANS.tmp", seconds(7200), false},
      {"out/VANTREL.ANS.0BADF00D.tmp", seconds(7200), false},
      {"out/VANTREL.ANS.0badf00.tmp", seconds(7200), false},
      {"out/VANTREL.ANS.0badf00dd.tmp", seconds(7200), false},
      {"out/VANTREL.ANS.0badf00d.bak", seconds(7200), false},
      {"out/MENU.ANS.0badf00d.tmp", seconds(7200), false},
      {"work/other.dat.0badf00d.tmp", seconds(7200), false},
      {"fd/sys/LASTCALL.FD.0badf00d.tmp", seconds(7200), false},
  };
  for (const File& f : files) {
    WriteFileBytes(sandbox.Host(f.path), "x");
    Age(sandbox.Host(f.path), f.age);
  }
  ASSERT_EQ(sandbox.Run(), 0) << sandbox.platform.stderrText;
  for (const File& f : files) {
    EXPECT_EQ(HostFileExists(sandbox.Host(f.path)), !f.removed) << f.path;
  }
  EXPECT_EQ(sandbox.platform.stderrText, "");
}

TEST(KeptFiles, LeftoversWaitWhileAnotherRunHoldsTheLock) {
  RunSandbox sandbox;
  Arrange(sandbox);
  WriteFileBytes(sandbox.Host("work/vantrel.dat"), "Monday December 21, 2026\r\n");
  const std::string leftover = sandbox.Host("out/VANTREL.ANS.0badf00d.tmp");
  WriteFileBytes(leftover, "x");
  Age(leftover, std::chrono::seconds(600));
  // Another program holds the decision lock (an open file description of
  // its own, as another process would).
  FakePlatform other;
  FileHandle held = kNoHandle;
  {
    vantrel::testing::ScopedCurrentDir cwd(sandbox.Host("work"));
    WriteFileBytes(sandbox.Host("work/vantrel.lck"), "");
    ASSERT_EQ(other.OpenFile("vantrel.lck", 0x42, &held), 0);
    ASSERT_EQ(other.LockRegion(held, 0, 1), 0);
  }
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_TRUE(HostFileExists(leftover));
  other.CloseFile(held);
  ASSERT_EQ(sandbox.Run(), 0);
  EXPECT_FALSE(HostFileExists(leftover));
}

TEST(KeptFiles, ALeftoverIsTheFileNameADotEightLowerHexDigitsAndTmp) {
  struct Case {
    const char* entry;
    bool leftover;
  };
  const Case cases[] = {
      {"VANTREL.ANS.0123abcd.tmp", true}, {"vantrel.ans.0123abcd.tmp", true},
      {"VANTREL.ANS.0123ABCD.tmp", false}, {"VANTREL.ANS.0123abc.tmp", false},
      {"VANTREL.ANS.0123abcde.tmp", false}, {"VANTREL.ANS.0123abcd.TMP", false},
      {"VANTREL.ANS_0123abcd.tmp", false}, {"VANTREL.AN.0123abcd.tmp", false},
      {"VANTREL.ANS.0123abcg.tmp", false}, {"VANTREL.ANS", false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsLeftoverOf(k.entry, "VANTREL.ANS"), k.leftover) << k.entry;
}

}  // namespace
}  // namespace vantrel::run::testing
