// The file services the run's replaced files and its log rely on: where a
// symbolic link finally points, an append that lands whole, and an
// existence test that tells a missing path from a search that failed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/path_tests.h"
#include "support/posix_platform.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The expected targets keep the ".." of a relative link: its text is joined to the folder of the
// link and not tidied, so REL.ANS gives out/../menus/SCREEN.ANS. A plain file, a missing path and
// a link whose target is missing all count as success; only the loop is an error.
TEST(LinkTarget, FollowsEveryLinkToTheFileItFinallyNames) {
  TempDir dir;
  fs::create_directories(dir.Join("menus"));
  fs::create_directories(dir.Join("out"));
  WriteFileBytes(dir.Join("menus/SCREEN.ANS"), "x");
  WriteFileBytes(dir.Join("out/PLAIN.ANS"), "x");
  fs::create_symlink("../menus/SCREEN.ANS", dir.Join("out/REL.ANS"));
  fs::create_symlink(dir.Join("menus/SCREEN.ANS"), dir.Join("out/ABS.ANS"));
  // Two hops: CHAIN.ANS names REL.ANS beside it, which in turn names ../menus/SCREEN.ANS. Stopping
  // after one hop would return out/REL.ANS.
  fs::create_symlink("REL.ANS", dir.Join("out/CHAIN.ANS"));
  fs::create_symlink("../menus/LATER.ANS", dir.Join("out/DANGLING.ANS"));
  // Each of the two names the other, so following them never reaches a file. A link can be made
  // before its target exists, which lets the first one be created.
  fs::create_symlink("LOOP2.ANS", dir.Join("out/LOOP1.ANS"));
  fs::create_symlink("LOOP1.ANS", dir.Join("out/LOOP2.ANS"));
  struct Case {
    const char* path;
    uint16_t rc;
    // Compared as text and only when rc is kDosOk; empty means the path is not a link.
    std::string target;
  };
  const Case cases[] = {
      {"out/PLAIN.ANS", kDosOk, ""},
      {"out/MISSING.ANS", kDosOk, ""},
      {"out/REL.ANS", kDosOk, dir.Join("out/../menus/SCREEN.ANS")},
      {"out/ABS.ANS", kDosOk, dir.Join("menus/SCREEN.ANS")},
      {"out/CHAIN.ANS", kDosOk, dir.Join("out/../menus/SCREEN.ANS")},
      {"out/DANGLING.ANS", kDosOk, dir.Join("out/../menus/LATER.ANS")},
      {"out/LOOP1.ANS", kDosPathNotFound, ""},
  };
  PosixPlatform p;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    // A preset text shows that a path which is no link clears the target instead of leaving it
    // alone.
    std::string target = "unchanged";
    EXPECT_EQ(p.LinkTarget(dir.Join(k.path), &target), k.rc);
    if (k.rc == kDosOk) {
      EXPECT_EQ(target, k.target);
    }
  }
}

// The first append also creates the log, but not a missing folder above it: none/run.log is
// refused with kDosPathNotFound.
TEST(AppendToFile, AppendsWholeLinesAndRefusesWhatIsNoFile) {
  TempDir dir;
  PosixPlatform p;
  const std::string log = dir.Join("run.log");
  EXPECT_EQ(p.AppendToFile(log, "one\n"), kDosOk);
  EXPECT_EQ(p.AppendToFile(log, "two\n"), kDosOk);
  EXPECT_EQ(ReadFileBytes(log), "one\ntwo\n");
  fs::create_directories(dir.Join("folder"));
  EXPECT_EQ(p.AppendToFile(dir.Join("folder"), "x\n"), kDosAccessDenied);
  EXPECT_EQ(p.AppendToFile(dir.Join("none/run.log"), "x\n"), kDosPathNotFound);
}

TEST(AppendToFile, ProcessesAppendingAtOnceNeverMixTheirLines) {
  TempDir dir;
  const std::string log = dir.Join("run.log");
  constexpr int kLines = 500;
  // Each writer has its own letter and length, so a torn or mixed line matches none of the three.
  const std::string lines[] = {std::string(300, 'a') + "\n", std::string(700, 'b') + "\n",
                               std::string(1500, 'c') + "\n"};
  std::vector<pid_t> children;
  for (const std::string& line : lines) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixPlatform p;
      int failed = 0;
      // The failures are added up rather than stopping the loop, and the sum becomes the exit
      // status that the parent expects to be 0.
      for (int i = 0; i < kLines; ++i) failed += p.AppendToFile(log, line) != kDosOk ? 1 : 0;
      ::_exit(failed);
    }
    children.push_back(child);
  }
  // The log is read only after every child has ended, otherwise lines still to come would be
  // missed.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadFileBytes(log));
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    // getline drops the newline, so the comparison leaves it off too.
    const bool whole = line == lines[0].substr(0, 300) || line == lines[1].substr(0, 700) ||
                       line == lines[2].substr(0, 1500);
    EXPECT_TRUE(whole) << "line " << count << " of " << line.size() << " bytes";
  }
  // Whole lines alone do not prove that none was lost: 3 writers of 500 lines must leave 1500.
  EXPECT_EQ(count, 3 * kLines);
}

// The name is matched without regard to case: there.fd finds THERE.FD. Injected codes for file not
// found, path not found and no more files become kDosOk with exists false, while other codes are
// passed on to the caller.
TEST(LookUpPath, OnlyNoSuchFileOrDirectoryMeansAbsent) {
  TempDir dir;
  WriteFileBytes(dir.Join("THERE.FD"), "x");
  struct Case {
    uint16_t searchFails;  // 0: the search runs
    const char* name;
    uint16_t rc;
    bool exists;
  };
  const Case cases[] = {
      {0, "THERE.FD", kDosOk, true},
      {0, "there.fd", kDosOk, true},
      {0, "GONE.FD", kDosOk, false},
      {0, "NODIR/GONE.FD", kDosOk, false},
      {kDosFileNotFound, "THERE.FD", kDosOk, false},
      {kDosPathNotFound, "THERE.FD", kDosOk, false},
      {kDosNoMoreFiles, "THERE.FD", kDosOk, false},
      {kDosAccessDenied, "THERE.FD", kDosAccessDenied, false},
      {kDosGeneralFailure, "THERE.FD", kDosGeneralFailure, false},
      {kDosNotEnoughMemory, "THERE.FD", kDosNotEnoughMemory, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.searchFails));
    testing::FaultPlatform p;
    p.kinds = testing::kOpFind;
    // The first search fails with the code of the row; 0 injects nothing.
    p.failAt = k.searchFails != 0 ? 1 : 0;
    p.code = k.searchFails;
    ScopedPlatform current(p);
    // Starts as the opposite of the wanted answer, so a call that leaves it unset is caught. This
    // holds for failing rows too, where exists must still become false.
    bool exists = !k.exists;
    EXPECT_EQ(LookUpPath(dir.Join(k.name), &exists), k.rc);
    EXPECT_EQ(exists, k.exists);
    // PathExists keeps its meaning: found or not.
    p.Reset();
    // The injected rows expect false although THERE.FD is on disk, so the fault has to strike
    // again after Reset.
    EXPECT_EQ(PathExists(dir.Join(k.name)), k.exists);
  }
}

}  // namespace
}  // namespace vantrel
