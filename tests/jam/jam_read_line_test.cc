// ReadLine over random texts, control lines in front of them, gives the
// lines the character walk gives, byte for byte.
#include <gtest/gtest.h>

#include "jam_test_area.h"
#include "msgbase/read_line_models.h"

namespace vantrel::testing {
namespace {

TEST(JamReadLine, RandomTextsReadAsTheCharacterWalkReadsThem) {
  JamTestArea area;
  auto jam = area.Create();
  RandomTexts random(1703);
  for (int m = 0; m < 400; ++m) {
    jam->BeginNewMessage();
    // Control lines come first, out of the header: lines may run from
    // them into the text.
    for (size_t k = random.Pick(0, 3); k > 0; --k) {
      jam->WriteKludge(random.Pick(0, 1) == 0 ? "\x01MSGID: 2:280/1 1234abcd"
                                              : "\x01PID: " + std::string(random.Pick(1, 120), 'p'));
    }
    jam->WriteText(random.Next(random.Pick(0, 4) == 0 ? 9000 : 1500));
    jam->SetToName("All");
    ASSERT_EQ(jam->SaveMessage(), 0);
  }
  int read = 0;
  for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext(), ++read) {
    SCOPED_TRACE("message " + std::to_string(jam->GetPosition()));
    jam->ReadHeader();
    ExpectLinesAsTheModel(*jam, LineFormat::kJam, random);
  }
  EXPECT_EQ(read, 400);
}

}  // namespace
}  // namespace vantrel::testing
