// Saves made while the caller holds the area lock (LockArea ... UnlockArea,
// as a tosser holds it for a packet): the files are those of the same saves
// made one by one, the header info is stored once when the outermost lock
// is released, a failure of that store takes the saves back, and other
// programs' saves between two such batches are found and kept.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "jam/crc32.h"
#include "jam_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// The body of the message with serial number i; every seventh is long.
std::string BodyOf(int i, size_t longLength) {
  const std::string tag = "message " + std::to_string(i) + "\r";
  return i % 7 == 3 ? std::string(longLength, static_cast<char>('a' + i % 26)) + tag : tag;
}

uint16_t SaveNumbered(MessageBase& jam, int i, size_t longLength = 5000) {
  const std::string tag = "user " + std::to_string(i);
  return SaveSimple(jam, {.to = tag, .subject = tag, .body = BodyOf(i, longLength),
                          .kludges = {"\x01MSGID: 2:250/12 " + std::to_string(i), "\x01PID: test"}});
}

TEST(JamHeldLock, SavesUnderOneLockWriteTheBytesOfSingleSaves) {
  struct Case {
    const char* name;
    int before;  // saves made one by one first
    int held;    // saves made under one held lock
    int depth;   // how deeply the caller's lock is nested
  };
  const Case cases[] = {
      {"one save", 0, 1, 1},
      {"many saves", 0, 40, 1},
      {"after earlier messages", 5, 12, 1},
      {"under a nested lock", 2, 9, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    area.platform.SetClock(2024, 1, 15, 23, 59, 58);
    auto single = area.Create();
    auto batch = std::make_unique<JamMessageBase>();
    batch->SetAreaPath(area.dir.Join("batch"));
    ASSERT_EQ(batch->CreateArea(0, 0), 0);
    ASSERT_EQ(batch->OpenArea(), 0);
    for (int i = 0; i < c.before + c.held; ++i) ASSERT_EQ(SaveNumbered(*single, i), 0);
    for (int i = 0; i < c.before; ++i) ASSERT_EQ(SaveNumbered(*batch, i), 0);
    const std::string infoBefore = ReadFileBytes(area.dir.Join("batch.jhr")).substr(0, 1024);
    for (int d = 0; d < c.depth; ++d) ASSERT_TRUE(batch->LockArea());
    for (int i = c.before; i < c.before + c.held; ++i) ASSERT_EQ(SaveNumbered(*batch, i), 0);
    for (int d = 1; d < c.depth; ++d) ASSERT_TRUE(batch->UnlockArea());
    // Until the outermost release the header info is as it was.
    EXPECT_EQ(ReadFileBytes(area.dir.Join("batch.jhr")).substr(0, 1024), infoBefore);
    ASSERT_TRUE(batch->UnlockArea());
    for (const char* ext : {".jhr", ".jdt", ".jdx"}) {
      EXPECT_EQ(ReadFileBytes(area.dir.Join(std::string("batch") + ext)), area.Read(ext)) << ext;
    }
    EXPECT_EQ(area.Info().activeCount, static_cast<uint32_t>(c.before + c.held));
  }
}

TEST(JamHeldLock, TheHeaderInfoIsWrittenOnceForAllTheSaves) {
  JamTestArea area;
  FaultPlatform faults;
  ScopedPlatform scoped(faults);
  auto jam = area.Create();
  ASSERT_EQ(SaveNumbered(*jam, 0), 0);
  faults.Reset();
  faults.kinds = kOpWrite | kOpSize | kOpRead;
  ASSERT_TRUE(jam->LockArea());
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(SaveNumbered(*jam, i, 70000), 0);
  ASSERT_TRUE(jam->UnlockArea());
  // One read of the header info and of the three sizes for the lock; then
  // per save text (70,000 characters in two blocks or one), header and
  // index record; one header info write at the release.
  int reads = 0, sizes = 0, writes = 0;
  for (const auto& entry : faults.log) {
    reads += entry.rfind("read:", 0) == 0;
    sizes += entry.rfind("size:", 0) == 0;
    writes += entry.rfind("write:", 0) == 0;
  }
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(sizes, 3);
  int textBlocks = 0;
  for (int i = 1; i <= 20; ++i) textBlocks += BodyOf(i, 70000).size() > 0xF000 ? 2 : 1;
  EXPECT_EQ(writes, textBlocks + 2 * 20 + 1);
  // Only the last write is at offset 0: the header info, at the release.
  ASSERT_FALSE(faults.log.empty());
  const std::string last = faults.log.back();
  EXPECT_EQ(last.substr(0, 6), "write:");
  EXPECT_EQ(last.substr(last.size() - 2), "@0");
  int atStart = 0;
  for (const auto& entry : faults.log) atStart += entry.size() > 2 && entry.substr(entry.size() - 2) == "@0";
  EXPECT_EQ(atStart, 2);  // the header info read at the lock, and its write
  const JamHeaderInfo info = area.Info();
  EXPECT_EQ(info.activeCount, 21u);
  EXPECT_EQ(info.modCounter, 21u);
}

// The header info write at the release fails: the release answers false
// with the failure in LastStatus (CloseArea answers it as its code), and
// every save made under the lock is taken back.
TEST(JamHeldLock, AFailedHeaderInfoWriteAtTheReleaseTakesTheSavesBack) {
  struct Case {
    const char* name;
    FaultAction action;
    bool byClose;  // the lock is let go by closing the area
  };
  const Case cases[] = {
      {"nothing written, UnlockArea", FaultAction::kFail, false},
      {"half written, UnlockArea", FaultAction::kPartial, false},
      {"nothing written, CloseArea", FaultAction::kFail, true},
      {"half written, CloseArea", FaultAction::kPartial, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    FaultPlatform faults;
    ScopedPlatform scoped(faults);
    auto jam = area.Create();
    ASSERT_EQ(SaveNumbered(*jam, 0), 0);
    const std::string before[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
    ASSERT_TRUE(jam->LockArea());
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(SaveNumbered(*jam, i), 0);
    faults.Reset();
    faults.kinds = kOpWrite;
    faults.failAt = 1;
    faults.action = c.action;
    faults.code = kDosGeneralFailure;
    if (c.byClose) {
      EXPECT_EQ(jam->CloseArea(), kDosGeneralFailure);
    } else {
      EXPECT_FALSE(jam->UnlockArea());
      EXPECT_EQ(jam->LastStatus(), kDosGeneralFailure);
    }
    EXPECT_TRUE(faults.fired);
    faults.failAt = 0;
    EXPECT_EQ(area.Read(".jhr"), before[0]);
    EXPECT_EQ(area.Read(".jdt"), before[1]);
    EXPECT_EQ(area.Read(".jdx"), before[2]);
    // The lock is free and the area goes on working.
    if (c.byClose) jam = area.Open();
    EXPECT_FALSE(jam->UnlockArea());
    ASSERT_EQ(SaveNumbered(*jam, 9), 0);
    ASSERT_EQ(area.Index().size(), 2u);
    EXPECT_EQ(area.HeaderAt(area.Index()[1].headerOffset).messageNumber, 2u);
    EXPECT_EQ(area.TextAt(area.Index()[1].headerOffset), BodyOf(9, 5000));
    EXPECT_EQ(area.Info().activeCount, 2u);
  }
}

// A delete under the lock stores the counters of the saves before it; a
// failure at the release then takes back only the saves after it.
TEST(JamHeldLock, AFailedReleaseKeepsWhatAnEarlierHeaderInfoWriteStored) {
  JamTestArea area;
  FaultPlatform faults;
  ScopedPlatform scoped(faults);
  auto jam = area.Create();
  ASSERT_TRUE(jam->LockArea());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveNumbered(*jam, i), 0);
  jam->SeekFrom(2);
  jam->ReadHeader();
  jam->DeleteMessage();
  ASSERT_EQ(jam->LastStatus(), 0);
  const std::string stored[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
  EXPECT_EQ(area.Info().activeCount, 2u);
  ASSERT_EQ(SaveNumbered(*jam, 3), 0);
  faults.kinds = kOpWrite;
  faults.failAt = faults.count + 1;
  faults.code = kDosGeneralFailure;
  EXPECT_FALSE(jam->UnlockArea());
  faults.failAt = 0;
  EXPECT_EQ(area.Read(".jhr"), stored[0]);
  EXPECT_EQ(area.Read(".jdt"), stored[1]);
  EXPECT_EQ(area.Read(".jdx"), stored[2]);
}

// Another process saves between two batches of this object: the second
// batch starts where that save ended and keeps it.
TEST(JamHeldLock, ASaveOfAnotherProcessBetweenTwoBatchesIsKept) {
  JamTestArea area;
  auto jam = area.Create();
  auto batch = [&](int first) {
    ASSERT_TRUE(jam->LockArea());
    for (int i = first; i < first + 3; ++i) ASSERT_EQ(SaveNumbered(*jam, i), 0);
    ASSERT_TRUE(jam->UnlockArea());
  };
  batch(0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto other = area.Open();
    const bool ok = SaveNumbered(*other, 3, 9000) == 0 && other->CloseArea() == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  batch(4);
  const auto index = area.Index();
  ASSERT_EQ(index.size(), 7u);
  for (uint32_t k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(area.HeaderAt(index[k].headerOffset).messageNumber, k + 1);
    EXPECT_EQ(area.TextAt(index[k].headerOffset), BodyOf(static_cast<int>(k), k == 3 ? 9000 : 5000));
  }
  EXPECT_EQ(area.Info().activeCount, 7u);
  EXPECT_EQ(area.Info().modCounter, 7u);
}

// Processes that each save in batches under a held lock, with the others'
// saves between their batches: every batch starts from the files as the
// others left them, so nothing overlaps and nothing is lost.
TEST(JamHeldLock, OtherProcessesSavesBetweenBatchesAreKept) {
  constexpr int kProcesses = 4;
  constexpr int kBatches = 12;
  constexpr int kPerBatch = 6;
  JamTestArea area;
  { auto jam = area.Create(); }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      BriefSleepPlatform platform;
      ScopedPlatform scoped(platform);
      auto jam = area.Open();
      int failures = 0;
      for (int b = 0; b < kBatches; ++b) {
        // Odd processes make one single save between their batches too.
        if (p % 2 == 1 && SaveNumbered(*jam, 1000 * p + 900 + b) != 0) ++failures;
        if (!jam->LockArea()) {
          ++failures;
          continue;
        }
        for (int m = 0; m < kPerBatch; ++m) {
          if (SaveNumbered(*jam, 1000 * p + 10 * b + m) != 0) ++failures;
        }
        if (!jam->UnlockArea()) ++failures;
        // The others get their turn before the next batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      _exit(jam->CloseArea() == 0 && failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const uint32_t total = kProcesses * kBatches * kPerBatch + (kProcesses / 2) * kBatches;
  EXPECT_EQ(area.Info().activeCount, total);
  EXPECT_EQ(area.Info().modCounter, total);
  const auto index = area.Index();
  ASSERT_EQ(index.size(), total);
  std::set<std::string> seen;
  uint64_t headerBytes = 1024, textBytes = 0;
  for (uint32_t k = 0; k < total; ++k) {
    const JamMessageHeader h = area.HeaderAt(index[k].headerOffset);
    ASSERT_EQ(h.signature, kJamSignature) << k;
    EXPECT_EQ(h.messageNumber, k + 1);
    EXPECT_EQ(index[k].headerOffset, headerBytes);
    EXPECT_EQ(h.textOffset, textBytes);
    headerBytes += 76 + h.subfieldLength;
    textBytes += h.textLength;
    const std::string to = area.SubfieldsAt(index[k].headerOffset)[2].data;  // after MSGID, PID
    ASSERT_EQ(to.rfind("user ", 0), 0u) << to;
    EXPECT_EQ(area.TextAt(index[k].headerOffset), BodyOf(std::stoi(to.substr(5)), 5000));
    EXPECT_EQ(index[k].toCrc, JamStringCrc(to));
    seen.insert(to);
  }
  EXPECT_EQ(seen.size(), total);
  EXPECT_EQ(area.Read(".jhr").size(), headerBytes);
  EXPECT_EQ(area.Read(".jdt").size(), textBytes);
}

}  // namespace
}  // namespace vantrel::testing
