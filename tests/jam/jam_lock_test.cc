// The area lock (nested, on byte 0 of the header file, shared with other
// programs' locks), saves that fail leaving the area as it was, and several
// processes saving into one area at once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "jam/crc32.h"
#include "jam_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

using testing::FaultAction;
using testing::FaultPlatform;

// Takes the lock byte of the area the way another program does, through a
// file description of its own.
class ForeignLock {
 public:
  // OpenMode is set before ResetRetry because the open takes its mode from there. With a record
  // size of 1, the range in Lock and Unlock counts bytes.
  explicit ForeignLock(const std::string& jhr) {
    AssignFileChecked(file_, jhr);
    OpenMode = kOpenReadWriteDenyNone;
    EXPECT_TRUE(ResetRetry(file_, 1));
  }
  uint16_t Lock() { return LockRange(file_, 0, 1); }
  uint16_t Unlock() { return UnlockRange(file_, 0, 1); }

 private:
  FileVar file_;
};

// The depth goes 1, 2, 1, 0. The other program is still kept out after the first release and gets
// in after the second; a release at depth 0 answers false.
TEST(JamLock, NestsAndLocksOnlyOnTheOutermostCall) {
  JamTestArea area;
  auto jam = area.Create();
  ForeignLock other(area.File(".jhr"));
  EXPECT_FALSE(jam->UnlockArea());
  ASSERT_TRUE(jam->LockArea());
  ASSERT_TRUE(jam->LockArea());
  // Both file descriptions belong to this one process. Classic fcntl locks are owned by the
  // process and would not conflict here, so the area lock has to belong to the open file.
  EXPECT_EQ(other.Lock(), kDosLockViolation);
  EXPECT_TRUE(jam->UnlockArea());
  EXPECT_EQ(other.Lock(), kDosLockViolation);
  EXPECT_TRUE(jam->UnlockArea());
  EXPECT_EQ(other.Lock(), 0);
  EXPECT_EQ(other.Unlock(), 0);
  EXPECT_FALSE(jam->UnlockArea());
}

TEST(JamLock, AHeldLockMakesChangesFailAfterTheRetries) {
  JamTestArea area;
  auto jam = area.Create();
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
  ForeignLock other(area.File(".jhr"));
  ASSERT_EQ(other.Lock(), 0);
  // Forgets earlier waits, so that the list below holds those of this one save.
  area.platform.sleeps.clear();
  EXPECT_EQ(SaveSimple(*jam, {}), kJamLockFailed);
  // A save waits 150 times for 100 ms, 15 seconds in total, before it gives up on the lock.
  EXPECT_EQ(area.platform.sleeps, std::vector<uint32_t>(150, 100));
  jam->SeekFrom(1);
  jam->ReadHeader();
  jam->DeleteMessage();
  EXPECT_EQ(jam->LastStatus(), kJamLockFailed);
  jam->RewriteHeader();
  EXPECT_EQ(jam->LastStatus(), kJamLockFailed);
  EXPECT_EQ(area.Read(".jhr"), before[0]);
  EXPECT_EQ(area.Read(".jdt"), before[1]);
  EXPECT_EQ(area.Read(".jdx"), before[2]);
  ASSERT_EQ(other.Unlock(), 0);
  // No new message is begun: SaveMessage is called again on what the object still holds, and the
  // area then counts two.
  EXPECT_EQ(jam->SaveMessage(), 0);
  EXPECT_EQ(area.Info().activeCount, 2u);
}

TEST(JamLock, ConflictsWithTheRecordLocksOfOtherPrograms) {
  JamTestArea area;
  auto jam = area.Create();
  // One pipe for each direction keeps the two processes in step. The child reports L (locked), U
  // (unlocked) and B (blocked), and waits for a byte from the parent after each of the first two.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another program: a classic fcntl lock on the first byte.
    int fd = open(area.File(".jhr").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'x';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    // Holds the lock until the parent has seen its save refused.
    if (read(toChild[0], &c, 1) != 1) _exit(2);
    // While our area lock is held, the other program cannot lock.
    fl.l_type = F_UNLCK;
    fcntl(fd, F_SETLK, &fl);
    c = 'U';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (read(toChild[0], &c, 1) != 1) _exit(2);
    fl.l_type = F_WRLCK;
    // F_SETLK does not wait, so a lock held by the parent shows up at once as a failure and is
    // reported as B.
    c = fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'B';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  EXPECT_EQ(SaveSimple(*jam, {}), kJamLockFailed);
  // Sends just the first character; its arrival is the signal, and its value is not looked at.
  ASSERT_EQ(write(toChild[1], "go", 1), 1);
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'U');
  ASSERT_TRUE(jam->LockArea());
  ASSERT_EQ(write(toChild[1], "go", 1), 1);
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'B');  // blocked by our lock
  EXPECT_TRUE(jam->UnlockArea());
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// Two objects on one area save in turn, so each has counters that the other has made stale. If the
// second save relied on what was read at open, when the area was empty, it would give out number 1
// again.
TEST(JamLock, CountersComeFromTheHeaderInfoAsItIsOnceLocked) {
  JamTestArea area;
  auto first = area.Create();
  auto second = area.Open();
  ASSERT_EQ(SaveSimple(*first, {.body = "1\r"}), 0);
  ASSERT_EQ(SaveSimple(*second, {.body = "2\r"}), 0);
  ASSERT_EQ(SaveSimple(*first, {.body = "3\r"}), 0);
  EXPECT_EQ(area.Info().activeCount, 3u);
  EXPECT_EQ(area.Info().modCounter, 3u);
  const auto index = area.Index();
  ASSERT_EQ(index.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(area.HeaderAt(index[i].headerOffset).messageNumber, i + 1);
    EXPECT_EQ(area.TextAt(index[i].headerOffset), std::to_string(i + 1) + "\r");
  }
}

TEST(JamLock, ReservedBytesOfTheHeaderInfoAreKept) {
  JamTestArea area;
  auto jam = area.Create();
  std::string reserved(1000, '\0');
  // The pattern runs 3, 10, 17 and so on, and repeats only after 256 bytes, so zeroed or shifted
  // bytes would show.
  for (size_t i = 0; i < reserved.size(); ++i) reserved[i] = static_cast<char>(i * 7 + 3);
  // Offset 24 plus 1000 bytes reaches exactly to 1024, the end of the header info. The save and
  // the delete below both store that block again.
  area.Patch(".jhr", 24, reserved);
  ASSERT_EQ(SaveSimple(*jam, {}), 0);
  jam->SeekFrom(1);
  jam->ReadHeader();
  jam->DeleteMessage();
  EXPECT_EQ(area.Read(".jhr").substr(24, 1000), reserved);
}

// textLength includes the closing "\r": a length of 10 is nine times x and the "\r".
struct FailCase {
  const char* name;
  size_t textLength;
  FaultAction action;
};

// Every write of a save fails in turn (the text in its blocks, the header,
// the index record, the header info as the lock is let go): the save
// answers the failure and the area is exactly as it was before it.
TEST(JamSave, AFailedSaveLeavesTheAreaAsItWas) {
  const FailCase cases[] = {
      {"short text, nothing written", 10, FaultAction::kFail},
      {"short text, half written", 10, FaultAction::kPartial},
      {"long text, nothing written", 130000, FaultAction::kFail},
      {"long text, half written", 130000, FaultAction::kPartial},
  };
  for (const auto& c : cases) {
    int writes = 0;
    for (int failAt = 1; failAt == 1 || failAt <= writes; ++failAt) {
      SCOPED_TRACE(std::string(c.name) + ", write " + std::to_string(failAt));
      JamTestArea area;
      // Declared before jam so that it outlives it: locals are destroyed in reverse order, and jam
      // may still do file operations as it goes.
      FaultPlatform faults;
      ScopedPlatform scoped(faults);
      auto jam = area.Create();
      ASSERT_EQ(SaveSimple(*jam, {.body = "first\r"}), 0);
      const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
      if (writes == 0) {
        // A run without fault counts the writes of the save.
        faults.Reset();
        faults.kinds = testing::kOpWrite;
        ASSERT_EQ(SaveSimple(*jam, {.body = std::string(c.textLength - 1, 'x') + "\r"}), 0);
        writes = faults.count;
        // The least a save needs: one text block, the header, the index record and the header
        // info.
        ASSERT_GE(writes, 4);
        continue;
      }
      // Starts the count afresh, so that failAt refers to the writes of the next save and not to
      // those of the setup.
      faults.Reset();
      faults.kinds = testing::kOpWrite;
      faults.failAt = failAt;
      faults.action = c.action;
      faults.code = kDosGeneralFailure;
      EXPECT_NE(SaveSimple(*jam, {.body = std::string(c.textLength - 1, 'x') + "\r"}), 0);
      EXPECT_TRUE(faults.fired);
      // Switches the fault off before the area is used again.
      faults.failAt = 0;
      EXPECT_EQ(area.Read(".jhr"), before[0]);
      EXPECT_EQ(area.Read(".jdt"), before[1]);
      EXPECT_EQ(area.Read(".jdx"), before[2]);
      EXPECT_TRUE(area.StrayFiles().empty());
      // The area goes on working.
      ASSERT_EQ(SaveSimple(*jam, {.body = "next\r"}), 0);
      EXPECT_EQ(area.TextAt(area.Index()[1].headerOffset), "next\r");
      // The failed save has not used up a number: the next message is still number 2.
      EXPECT_EQ(area.HeaderAt(area.Index()[1].headerOffset).messageNumber, 2u);
      EXPECT_EQ(area.Info().activeCount, 2u);
    }
    EXPECT_GE(writes, 4) << c.name;
  }
}

TEST(JamConcurrency, SeveralProcessesSavingAtOnceLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kMessages = 80;
  JamTestArea area;
  { auto jam = area.Create(); }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      BriefSleepPlatform platform;
      ScopedPlatform scoped(platform);
      // Opened after the fork, so each process has a file description of its own. One inherited
      // from the parent would be shared, and so would a lock that belongs to it.
      auto jam = area.Open();
      // An expectation that fails in a child is not seen by the parent's test run, so failures are
      // counted and passed on in the exit code.
      int failures = 0;
      for (int m = 0; m < kMessages; ++m) {
        // Tags such as "p2 m3" are unique across processes. They go into the name, the subject and
        // the end of the text, so parts of different messages mixed together would be noticed.
        const std::string tag = std::string("p").append(std::to_string(p)).append(" m").append(std::to_string(m));
        // Every third message is long, written in several blocks.
        const std::string body = m % 3 == 0 ? std::string(4100, static_cast<char>('a' + p)) + tag + "\r" : tag + "\r";
        if (SaveSimple(*jam, {.to = tag, .subject = tag, .body = body}) != 0) ++failures;
      }
      jam->CloseArea();
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const uint32_t total = kProcesses * kMessages;
  const JamHeaderInfo info = area.Info();
  EXPECT_EQ(info.activeCount, total);
  EXPECT_EQ(info.modCounter, total);
  const auto index = area.Index();
  ASSERT_EQ(index.size(), total);
  EXPECT_EQ(area.Read(".jdx").size(), total * 8u);
  std::set<std::string> tags;
  // The running totals say where the next header and text have to start. Headers begin behind the
  // 1024 bytes of header info, texts at 0.
  uint64_t headerBytes = 1024, textBytes = 0;
  for (uint32_t k = 0; k < total; ++k) {
    const JamMessageHeader h = area.HeaderAt(index[k].headerOffset);
    ASSERT_EQ(h.signature, kJamSignature) << k;
    EXPECT_EQ(h.messageNumber, k + 1);
    EXPECT_EQ(index[k].headerOffset, headerBytes);  // headers back to back, none overlapping
    EXPECT_EQ(h.textOffset, textBytes);
    headerBytes += 76 + h.subfieldLength;
    textBytes += h.textLength;
    const auto subs = area.SubfieldsAt(index[k].headerOffset);
    ASSERT_FALSE(subs.empty());
    const std::string tag = subs[0].data;
    const std::string text = area.TextAt(index[k].headerOffset);
    // Compares the last characters only, because every third text has 4100 filler characters in
    // front. For "p2 m3" that is six characters, the tag and the "\r".
    EXPECT_EQ(text.substr(text.size() - tag.size() - 1), tag + "\r");
    EXPECT_EQ(index[k].toCrc, JamStringCrc(tag));
    tags.insert(tag);
  }
  // 480 different tags in 480 messages: none was lost and none stored twice.
  EXPECT_EQ(tags.size(), total);
  EXPECT_TRUE(area.StrayFiles().empty());  // no file made beside the area
  // With the offsets checked above, equal sizes mean that nothing is left over behind the last
  // message.
  EXPECT_EQ(area.Read(".jhr").size(), headerBytes);
  EXPECT_EQ(area.Read(".jdt").size(), textBytes);
  auto reader = area.Open();
  EXPECT_EQ(reader->CountMessages(), static_cast<int32_t>(total));
  EXPECT_EQ(reader->GetHighestNumber(), static_cast<int32_t>(total));
}

// Many programs adding last-read records for new users at the same moment:
// each record is looked up and added under the area lock, so none is lost
// and none lands on another's place.
TEST(JamConcurrency, LastReadRecordsAddedAtOnceAreAllKept) {
  constexpr int kProcesses = 16;
  constexpr int kRounds = 5;
  JamTestArea area;
  { auto jam = area.Create(); }
  // Serves as a starting gate: nothing is ever written to it, and the children wait for its end of
  // file.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Without this the child would hold a write end open itself, and the read below would never
      // see the end of the file.
      close(go[1]);
      BriefSleepPlatform platform;
      ScopedPlatform scoped(platform);
      auto jam = area.Open();
      char c;
      if (read(go[0], &c, 1) != 0) _exit(2);  // all start when the pipe closes
      bool ok = true;
      for (int r = 0; r < kRounds; ++r) {
        // Each process has its own five users: 1000 to 1004 for the first, 1075 to 1079 for the
        // last.
        const int32_t user = 1000 + p * kRounds + r;
        jam->SetLastRead(user, user * 2);
        ok = ok && jam->LastStatus() == 0 && jam->GetLastRead(user) == user * 2;
      }
      jam->CloseArea();
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(go[0]);
  // Closes the last write end in the parent, which lets the waiting children go.
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 80 records of 16 bytes, 1280 in all. A record written over another would leave the file
  // shorter.
  EXPECT_EQ(area.Read(".jlr").size(), size_t{kProcesses * kRounds * 16});
  auto jam = area.Open();
  for (int32_t user = 1000; user < 1000 + kProcesses * kRounds; ++user) {
    EXPECT_EQ(jam->GetLastRead(user), user * 2) << user;
  }
}

TEST(JamLock, AHeldLockStopsLastReadChanges) {
  JamTestArea area;
  auto jam = area.Create();
  ForeignLock other(area.File(".jhr"));
  ASSERT_EQ(other.Lock(), 0);
  // The record goes into the .jlr file, yet the lock that guards it is the one on the header file.
  jam->SetLastRead(7, 42);
  EXPECT_EQ(jam->LastStatus(), kJamLockFailed);
  EXPECT_EQ(area.Read(".jlr"), "");
  ASSERT_EQ(other.Unlock(), 0);
  jam->SetLastRead(7, 42);
  EXPECT_EQ(jam->GetLastRead(7), 42);
}

}  // namespace
}  // namespace vantrel::testing
