#include "jam/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrel {
namespace {

// The reflected CRC-32 step worked out one bit at a time, to check the table.
uint32_t BitwiseStep(uint8_t b, uint32_t crc) {
  crc ^= b;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

TEST(Crc32Table, MatchesTheBitwiseDefinitionForEveryByte) {
  // With crc 0 the step yields the table entry for the byte itself.
  for (uint32_t n = 0; n < 256; ++n) {
    EXPECT_EQ(Crc32Step(static_cast<uint8_t>(n), 0), BitwiseStep(static_cast<uint8_t>(n), 0)) << n;
  }
  EXPECT_EQ(Crc32Step(1, 0), 0x77073096u);
  EXPECT_EQ(Crc32Step(255, 0), 0x2D02EF8Du);
  EXPECT_EQ(Crc32Step(0, 0), 0u);
}

TEST(Crc32Table, StepCombinesTheRunningValue) {
  const uint32_t crcs[] = {0xFFFFFFFFu, 0x12345678u, 0x80000001u, 0xCADBBE3Du};
  for (uint32_t crc : crcs) {
    for (uint32_t b = 0; b < 256; b += 17) {
      EXPECT_EQ(Crc32Step(static_cast<uint8_t>(b), crc), BitwiseStep(static_cast<uint8_t>(b), crc))
          << crc << " " << b;
    }
  }
}

TEST(JamNameChecksum, KnownValues) {
  struct Case {
    std::string text;
    uint32_t want;
  };
  const Case cases[] = {
      {"", 0xFFFFFFFFu},
      {"abc", 0xCADBBE3Du},
      {"ABC", 0xCADBBE3Du},
      {"123456789", 0x340BC6D9u},  // the usual check value 0xCBF43926, not inverted
      {"sysop", 0x754FADB6u},
      {"The Quick Brown Fox Jumps Over The Lazy Dog", 0x31F3AEEBu},
      {"<1234.5678@2:250/12> 0A1B2C3D", 0xA861493Fu},
      {"\x80\x9a\xff", 0x4727B070u},  // bytes above 127 are taken as they are
  };
  for (const Case& c : cases) EXPECT_EQ(JamStringCrc(c.text), c.want) << c.text;
}

TEST(JamNameChecksum, IgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(JamStringCrc("SYSOP"), JamStringCrc("Sysop"));
  EXPECT_EQ(JamStringCrc("SYSOP"), JamStringCrc("sysop"));
  // '@' and '[' sit next to the upper-case letters and are not changed.
  EXPECT_NE(JamStringCrc("@"), JamStringCrc("`"));
  EXPECT_NE(JamStringCrc("["), JamStringCrc("{"));
  // CP437 accented capitals are not folded onto their small letters.
  EXPECT_NE(JamStringCrc("\x8e"), JamStringCrc("\x84"));
}

}  // namespace
}  // namespace vantrel
