// Which answers of the system an open, a block read or a block write asks
// again: a lock conflict (33) is retried, up to 150 attempts without a
// pause; access denied and every other code is final at the first attempt.
#include <gtest/gtest.h>

#include <functional>

#include "support/file_access.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

using testing::FaultOp;
using testing::FaultPlatform;
using testing::TempDir;
using testing::WriteFileBytes;

struct RetryCase {
  const char* name;
  uint16_t code;        // what the system answers
  bool failAllAfter;    // it keeps answering so
  int wantAttempts;
  uint16_t wantResult;
};

const RetryCase kRetryCases[] = {
    {"access denied is final", kDosAccessDenied, true, 1, kDosAccessDenied},
    {"read-only file system is final", kDosWriteProtected, true, 1, kDosWriteProtected},
    {"a general failure is final", kDosGeneralFailure, true, 1, kDosGeneralFailure},
    {"a passing lock conflict is asked again", kDosLockViolation, false, 2, kDosOk},
    {"a lasting lock conflict gives up after 150", kDosLockViolation, true, 150,
     kDosLockViolation},
};

struct Step {
  const char* name;
  FaultOp op;
  std::function<bool(FileVar&)> run;
};

TEST(FileRetry, OnlyLockConflictsAreRetried) {
  const Step steps[] = {
      {"open", testing::kOpOpen,
       [](FileVar& f) {
         OpenMode = kOpenReadWriteDenyNone;
         return ResetRetry(f, 1);
       }},
      {"read", testing::kOpRead,
       [](FileVar& f) {
         char buf[4];
         uint16_t got = 0;
         SeekChecked(f, 0);
         return BlockReadRetry(f, buf, 4, got);
       }},
      {"write", testing::kOpWrite,
       [](FileVar& f) {
         SeekChecked(f, 0);
         return BlockWriteRetry(f, "abcd", 4);
       }},
  };
  for (const Step& step : steps) {
    for (const RetryCase& c : kRetryCases) {
      SCOPED_TRACE(std::string(step.name) + ": " + c.name);
      TempDir dir;
      WriteFileBytes(dir.Join("file"), "0123");
      FaultPlatform platform;
      ScopedPlatform scoped(platform);
      FileVar f;
      AssignFileChecked(f, dir.Join("file"));
      if (step.op != testing::kOpOpen) {
        OpenMode = kOpenReadWriteDenyNone;
        ASSERT_TRUE(ResetRetry(f, 1));
      }
      platform.Reset();
      platform.kinds = step.op;
      platform.code = c.code;
      platform.failAt = 1;
      platform.failAllAfter = c.failAllAfter;
      EXPECT_EQ(step.run(f), c.wantResult == kDosOk);
      EXPECT_EQ(LastFileError, c.wantResult);
      EXPECT_EQ(platform.count, c.wantAttempts);
      EXPECT_TRUE(platform.sleeps.empty());  // no pause between attempts
    }
  }
}

}  // namespace
}  // namespace vantrel
