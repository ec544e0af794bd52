// ReadLine over random texts gives the lines the character walk gives,
// byte for byte, also across the 4,000-byte window of the message file.
#include <gtest/gtest.h>

#include "fido_test_area.h"
#include "msgbase/read_line_models.h"

namespace vantrel::testing {
namespace {

class FidoReadLineTest : public FidoAreaTest {};

TEST_F(FidoReadLineTest, RandomTextsReadAsTheCharacterWalkReadsThem) {
  auto area = Open();
  RandomTexts random(1705);
  for (int m = 0; m < 300; ++m) {
    area->BeginNewMessage();
    area->SetFromName("Sysop");
    area->WriteText(random.Next(random.Pick(0, 4) == 0 ? 9000 : 1500));
    ASSERT_EQ(area->SaveMessage(), 0);
  }
  int read = 0;
  for (area->SeekFrom(1); area->PositionValid(); area->SeekNext(), ++read) {
    SCOPED_TRACE("message " + std::to_string(area->GetPosition()));
    area->ReadHeader();
    ExpectLinesAsTheModel(*area, LineFormat::kFido, random);
  }
  EXPECT_EQ(read, 300);
}

}  // namespace
}  // namespace vantrel::testing
