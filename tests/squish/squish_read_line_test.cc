// ReadLine over random texts, control lines in front of them, gives the
// lines the character walk gives, byte for byte.
#include <gtest/gtest.h>

#include "msgbase/read_line_models.h"
#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

TEST(SquishReadLine, RandomTextsReadAsTheCharacterWalkReadsThem) {
  SquishTestArea area;
  area.Create();
  auto squish = area.Open();
  RandomTexts random(1707);
  for (int m = 0; m < 300; ++m) {
    TestMessage message;
    for (size_t k = random.Pick(0, 2); k > 0; --k) message.kludges.push_back("PID: Vantrel");
    message.text = random.Next(random.Pick(0, 4) == 0 ? 9000 : 1500);
    ASSERT_EQ(SquishTestArea::Save(*squish, message), 0);
  }
  int read = 0;
  for (squish->SeekFrom(1); squish->PositionValid(); squish->SeekNext(), ++read) {
    SCOPED_TRACE("message " + std::to_string(squish->GetMsgNumber()));
    squish->ReadHeader();
    ExpectLinesAsTheModel(*squish, LineFormat::kSquish, random);
  }
  EXPECT_EQ(read, 300);
}

}  // namespace
}  // namespace vantrel::testing
