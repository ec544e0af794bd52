// Purge and pack through the library, for every format: the messages that
// stay read as before under their numbers, with their last-read records;
// and a pack stopped at any of its steps (a failed write, create, rename or
// truncation, or the process killed there) leaves an area that reads the
// same, which a second pack finishes to exactly the files of an
// uninterrupted one.
#include "areas/area_purge.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_open.h"
#include "testkit/area_view.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

struct FormatCase {
  const char* letter;
  std::vector<const char*> files;  // the area's files: extensions, or "" for a directory
};

const FormatCase kPackable[] = {
    {"J", {".jhr", ".jdt", ".jdx", ".jlr"}},
    {"S", {".sqd", ".sqi", ".sql"}},
};

class PackTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  PackTest() : scoped_(platform_) { platform_.SetClock(2026, 12, 24, 10, 30, 0); }

  std::string Spec() const { return std::string(GetParam().letter) + dir_.Join("area"); }
  std::string File(const char* ext) const { return dir_.Join("area") + ext; }

  // Twelve messages of growing length, some deleted, three last-read
  // records; every byte fixed by the fake clock.
  void Fill(const std::vector<int32_t>& deleted = {2, 3, 7, 10}) {
    StatusOr<Area> area = Area::Create(Spec());
    ASSERT_TRUE(area.Ok());
    for (int i = 1; i <= 12; ++i) {
      Message m;
      m.from = "Sender " + std::to_string(i);
      m.to = "Reader " + std::to_string(i);
      m.subject = "Subject " + std::to_string(i);
      m.written = DateTime{2026, 12, static_cast<uint16_t>(1 + i), 9, 15, 0};
      m.controlLines = {"MSGID: 2:250/12 " + std::to_string(1000 + i)};
      for (int l = 0; l < i * 3; ++l)
        m.lines.push_back("line " + std::to_string(l) + " of " + std::to_string(i));
      ASSERT_TRUE(area->Save(m).Ok());
    }
    for (int32_t n = static_cast<int32_t>(deleted.size()) - 1; n >= 0; --n) {
      ASSERT_TRUE(area->Delete(deleted[static_cast<size_t>(n)]).Ok());
    }
    ASSERT_TRUE(area->SetLastRead(7, 5).Ok());
    ASSERT_TRUE(area->SetLastRead(42, 9).Ok());
    ASSERT_TRUE(area->Close().Ok());
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* ext : GetParam().files) files[ext] = ReadFileBytes(File(ext));
    return files;
  }

  // Nothing of the pack is left beside the area.
  void ExpectNoStrayFiles() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      bool known = false;
      for (const char* ext : GetParam().files) known = known || name == std::string("area") + ext;
      EXPECT_TRUE(known) << "stray file " << name;
    }
  }

  TempDir dir_;
  FaultPlatform platform_;
  ScopedPlatform scoped_;
};

TEST_P(PackTest, KeepsMessagesNumbersAndLastReadAndGivesBackTheSpace) {
  Fill();
  const AreaView before = View(Spec());
  ASSERT_EQ(before.count, 8);
  uint64_t sizes = 0;
  for (const auto& [ext, bytes] : Files())
    sizes += ext == ".jlr" || ext == ".sql" ? 0 : bytes.size();

  const PackReport dry = PackArea(Spec(), true);
  ASSERT_TRUE(dry.status.Ok()) << dry.status.Text();
  const auto untouched = Files();
  const PackReport packed = PackArea(Spec(), false);
  ASSERT_TRUE(packed.status.Ok()) << packed.status.Text();

  EXPECT_EQ(dry.result.bytesBefore, sizes);
  EXPECT_EQ(packed.result.bytesBefore, dry.result.bytesBefore);
  EXPECT_EQ(packed.result.bytesAfter, dry.result.bytesAfter);
  EXPECT_LT(packed.result.bytesAfter, packed.result.bytesBefore);
  EXPECT_EQ(packed.result.messages, 8u);
  EXPECT_EQ(packed.result.deletedRemoved, 4u);
  EXPECT_EQ(dry.result.deletedRemoved, 4u);
  uint64_t after = 0;
  for (const auto& [ext, bytes] : Files())
    after += ext == ".jlr" || ext == ".sql" ? 0 : bytes.size();
  EXPECT_EQ(after, packed.result.bytesAfter);
  EXPECT_EQ(Files().at(GetParam().files.back()), untouched.at(GetParam().files.back()))
      << "the last-read file is left as it was";
  EXPECT_EQ(View(Spec()), before);
  EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
  ExpectNoStrayFiles();

  // A second pack finds nothing; a new message gets the next number.
  const auto packedFiles = Files();
  const PackReport again = PackArea(Spec(), false);
  ASSERT_TRUE(again.status.Ok());
  EXPECT_EQ(again.result.bytesAfter, again.result.bytesBefore);
  EXPECT_EQ(Files(), packedFiles);
  StatusOr<Area> area = Area::Open(Spec());
  ASSERT_TRUE(area.Ok());
  const int32_t highest = area->HighestNumber();
  Message m;
  m.from = "After";
  m.to = "Pack";
  m.subject = "new";
  m.lines = {"text"};
  StatusOr<int32_t> number = area->Save(m);
  ASSERT_TRUE(number.Ok());
  EXPECT_EQ(*number, highest + 1);
  EXPECT_EQ(area->Read(*number)->subject, "new");
}

TEST_P(PackTest, AreaOfMoreMessagesThanOneIndexChunkPacksWhole) {
  // The index is read and written 8192 records at a time.
  {
    StatusOr<Area> area = Area::Create(Spec());
    ASSERT_TRUE(area.Ok());
    ASSERT_TRUE(area->Base().LockArea());
    for (int i = 1; i <= 8200; ++i) {
      Message m;
      m.from = "S";
      m.to = "R" + std::to_string(i % 7);
      m.subject = std::to_string(i);
      m.lines = {std::string(static_cast<size_t>(i % 13), 'x')};
      ASSERT_TRUE(area->Save(m).Ok());
    }
    area->Base().UnlockArea();
    for (int32_t n : {8199, 8193, 8192, 4000, 3}) ASSERT_TRUE(area->Delete(n).Ok());
  }
  const AreaView before = View(Spec());
  ASSERT_EQ(before.count, 8195);
  ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
  EXPECT_EQ(View(Spec()), before);
  EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
}

TEST_P(PackTest, DryRunChangesNoByte) {
  Fill();
  const auto before = Files();
  const PackReport dry = PackArea(Spec(), true);
  ASSERT_TRUE(dry.status.Ok());
  EXPECT_LT(dry.result.bytesAfter, dry.result.bytesBefore);
  EXPECT_EQ(Files(), before);
  ExpectNoStrayFiles();
}

TEST_P(PackTest, AreaWithoutDeletedMessagesIsLeftAlone) {
  Fill({});
  const auto before = Files();
  const PackReport packed = PackArea(Spec(), false);
  ASSERT_TRUE(packed.status.Ok());
  EXPECT_EQ(packed.result.bytesAfter, packed.result.bytesBefore);
  EXPECT_EQ(packed.result.deletedRemoved, 0u);
  EXPECT_EQ(Files(), before);
}

TEST_P(PackTest, EveryMessageDeletedLeavesAnEmptyAreaThatKeepsCounting) {
  Fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
  EXPECT_EQ(View(Spec()).count, 0);
  EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
}

TEST_P(PackTest, AreaLockedByAnotherProgramIsNotPacked) {
  Fill();
  const auto before = Files();
  StatusOr<Area> holder = Area::Open(Spec());
  ASSERT_TRUE(holder.Ok());
  // Another process holds the lock; within this one the lock is the
  // process's own, so the holder is a child.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    StatusOr<Area> child = Area::Open(Spec());
    if (!child.Ok() || !child->Base().LockArea()) _exit(3);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(4);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const PackReport packed = PackArea(Spec(), false);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(packed.status.Ok());
  EXPECT_EQ(packed.status.AreaCode(), kDosLockViolation);
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(platform_.sleeps.empty()) << "the lock is asked again, on the fake sleeper";
}

// Runs a whole pack of `spec` just before the first lock it is asked for,
// as another program's pack that finished while this one waited.
class PackWhileWaiting : public FakePlatform {
 public:
  explicit PackWhileWaiting(std::string spec) : spec_(std::move(spec)) {}
  uint16_t LockRegion(FileHandle handle, uint32_t offset, uint32_t length) override {
    if (!done_) {
      done_ = true;
      other = PackArea(spec_, false);
    }
    return FakePlatform::LockRegion(handle, offset, length);
  }
  PackReport other;

 private:
  std::string spec_;
  bool done_ = false;
};

TEST_P(PackTest, APackThatWaitedForAnotherPacksTheAreaItFindsThen) {
  Fill();
  const AreaView before = View(Spec());
  PackWhileWaiting racing(Spec());
  PackReport second;
  {
    ScopedPlatform scoped(racing);
    second = PackArea(Spec(), false);
  }
  ASSERT_TRUE(racing.other.status.Ok()) << racing.other.status.Text();
  EXPECT_LT(racing.other.result.bytesAfter, racing.other.result.bytesBefore);
  ASSERT_TRUE(second.status.Ok()) << second.status.Text();
  EXPECT_EQ(second.result.bytesAfter, second.result.bytesBefore) << "nothing left to reclaim";
  EXPECT_EQ(second.result.bytesBefore, racing.other.result.bytesAfter);
  EXPECT_EQ(View(Spec()), before);
  EXPECT_TRUE(CheckMessageArea(Spec(), false).Clean());
}

TEST_P(PackTest, ReaderWithTheOldFilesReadsTheOldAreaAndCannotStoreIntoIt) {
  Fill();
  const AreaView before = View(Spec());
  StatusOr<Area> early = Area::Open(Spec());
  ASSERT_TRUE(early.Ok());
  ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
  // The area opened before the pack still reads every message whole from
  // the files it holds.
  std::map<int32_t, Seen> seen;
  for (const Message& m : early->Messages()) {
    seen[m.number] = SeenOf(m);
  }
  EXPECT_EQ(seen, before.messages);
  // A message stored through it would go into files that are no longer the
  // area's: the save is refused, never reported done and lost.
  Message m;
  m.from = "Late";
  m.to = "Writer";
  m.subject = "stale";
  m.lines = {"text"};
  EXPECT_FALSE(early->Save(m).Ok());
  EXPECT_EQ(View(Spec()), before);
  // Opened again, it stores into the packed area.
  early->Close();
  StatusOr<Area> fresh = Area::Open(Spec());
  ASSERT_TRUE(fresh.Ok());
  EXPECT_TRUE(fresh->Save(m).Ok());
  EXPECT_EQ(fresh->Count(), before.count + 1);
}

// The area checks clean, or, for a Squish pack stopped between putting an
// index in place and the base header that goes with it, the only problems
// are the stopped pack named as such, index entries naming the other whole
// copy of their frame (which the chain does not hold) and the chain's
// copies that no entry names.
void ExpectWhole(const std::string& spec) {
  const AreaCheck check = CheckMessageArea(spec, false);
  ASSERT_EQ(check.status, 0);
  for (const std::string& problem : check.problems) {
    EXPECT_TRUE(spec[0] == 'S' &&
                (problem.find("a pack was stopped before its end") == 0 ||
                 problem.find(", which is not in the message chain") != std::string::npos ||
                 problem.find(" is in no index entry") != std::string::npos))
        << problem;
  }
}

// The files of the area packed without interruption, with the JAM
// modification counter masked: a pack stopped after its last write and run
// again raises it once more.
std::map<std::string, std::string> Comparable(std::map<std::string, std::string> files) {
  if (auto it = files.find(".jhr"); it != files.end() && it->second.size() >= 12) {
    it->second.replace(8, 4, 4, '\0');
  }
  return files;
}

constexpr uint32_t kPackSteps = kOpWrite | kOpCreate | kOpRename | kOpTruncate;

TEST_P(PackTest, StoppedAtEachStepLeavesTheAreaWholeAndASecondPackFinishesIt) {
  // The reference: the same area packed in one go, and the steps it takes.
  Fill();
  const auto old = Files();
  const AreaView before = View(Spec());
  platform_.Reset();
  platform_.kinds = kPackSteps;
  ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
  const int steps = platform_.count;
  const auto packed = Comparable(Files());
  ASSERT_GT(steps, 10);

  for (FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
    for (int n = 1; n <= steps; ++n) {
      SCOPED_TRACE("step " + std::to_string(n) + " " +
                   (action == FaultAction::kFail ? "fails" : "half written"));
      std::filesystem::remove_all(dir_.path());
      std::filesystem::create_directories(dir_.path());
      platform_.failAt = 0;
      Fill();
      platform_.Reset();
      platform_.kinds = kPackSteps;
      platform_.failAt = n;
      platform_.action = action;
      const PackReport stopped = PackArea(Spec(), false);
      platform_.failAt = 0;
      const std::string what = platform_.fired ? platform_.log[static_cast<size_t>(n - 1)] : "";
      SCOPED_TRACE(what);
      if (stopped.status.Ok()) {
        // Only the last step, the old header made unreadable, may fail
        // without failing the pack: the area is packed whole then.
        EXPECT_EQ(Comparable(Files()), packed);
        continue;
      }
      EXPECT_EQ(View(Spec()), before);
      ExpectWhole(Spec());
      const auto now = Files();
      if (now != old) {
        ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
        EXPECT_EQ(Comparable(Files()), packed);
        EXPECT_EQ(View(Spec()), before);
      }
      ExpectNoStrayFiles();
    }
  }
}

TEST_P(PackTest, KilledAtEachStepLeavesTheAreaWholeAndASecondPackFinishesIt) {
  Fill();
  const AreaView before = View(Spec());
  platform_.Reset();
  platform_.kinds = kPackSteps;
  ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
  const int steps = platform_.count;
  const auto packed = Comparable(Files());

  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    Fill();
    const pid_t pid = fork();
    if (pid == 0) {
      platform_.Reset();
      platform_.kinds = kPackSteps;
      platform_.failAt = n;
      platform_.action = FaultAction::kKill;
      _exit(PackArea(Spec(), false).status.Ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(View(Spec()), before);
    ExpectWhole(Spec());
    ASSERT_TRUE(PackArea(Spec(), false).status.Ok());
    EXPECT_EQ(Comparable(Files()), packed);
    EXPECT_EQ(View(Spec()), before);
    ExpectNoStrayFiles();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PackTest, ::testing::ValuesIn(kPackable),
                         [](const auto& param) { return std::string(param.param.letter); });

TEST(FidoPack, NothingToReclaimAndNothingTouched) {
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  TempDir dir;
  const std::string spec = "F" + dir.Join("msgs");
  {
    StatusOr<Area> area = Area::Create(spec);
    ASSERT_TRUE(area.Ok());
    Message m;
    m.from = "A";
    m.to = "B";
    m.subject = "s";
    m.lines = {"t"};
    StatusOr<int32_t> first = area->Save(m);
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(area->Save(m).Ok());
    ASSERT_TRUE(area->Delete(*first).Ok());
  }
  std::vector<std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("msgs"))) {
    before.push_back(e.path().filename().string() + ReadFileBytes(e.path().string()));
  }
  const PackReport packed = PackArea(spec, false);
  ASSERT_TRUE(packed.status.Ok());
  EXPECT_FALSE(packed.result.packable);
  EXPECT_EQ(packed.result.messages, 1u);
  std::vector<std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("msgs"))) {
    after.push_back(e.path().filename().string() + ReadFileBytes(e.path().string()));
  }
  EXPECT_EQ(after, before);
}

TEST(PackArguments, MissingAreaAndUnknownLetter) {
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  TempDir dir;
  EXPECT_TRUE(PackArea("J" + dir.Join("none"), false).status.IsNotFound());
  EXPECT_EQ(PackArea("X" + dir.Join("none"), false).status.Code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(PurgeArea("X" + dir.Join("none"), {}).status.Code(), StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace vantrel::testing
