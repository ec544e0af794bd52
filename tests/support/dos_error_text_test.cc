// The words for the shared DOS error codes, as the run and vantrel-area
// print them.
#include "support/dos_error_text.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "support/platform.h"

namespace vantrel::testing {
namespace {

TEST(DosErrorText, NamedCodesHaveTheirWordsAndOthersTheirNumber) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  // The disk full and short write codes share one text, so a code cannot be recovered from its
  // words.
  const Case cases[] = {
      {kDosFileNotFound, "no such file"},
      {kDosPathNotFound, "no such directory"},
      {kDosAccessDenied, "access denied"},
      {kDosWriteProtected, "read-only file system"},
      {kDosGeneralFailure, "input/output error"},
      {kDosDiskFull, "disk full"},
      {kDosShortWrite, "disk full"},
      {kDosNotSameDevice, "not on the same file system"},
      {kDosLockViolation, "locked by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A null name ends the test here, before the comparisons that rely on a text.
    ASSERT_NE(DosErrorName(c.code), nullptr);
    EXPECT_STREQ(DosErrorName(c.code), c.text);
    EXPECT_EQ(DosErrorText(c.code), c.text);
  }
  // For a code without words DosErrorName gives null, which lets a caller tell the two kinds
  // apart, while DosErrorText still gives something to print, such as "error 7". Zero counts as
  // unnamed too, and 65535 is the largest code the type holds.
  for (const uint16_t code : std::initializer_list<uint16_t>{0, 7, 500, 65535}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(DosErrorName(code), nullptr);
    EXPECT_EQ(DosErrorText(code), "error " + std::to_string(code));
  }
}

}  // namespace
}  // namespace vantrel::testing
