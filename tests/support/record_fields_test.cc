// The record codec's member kinds that keep bytes of the record as they
// are: length-prefixed texts and unread bytes, beside a signed number.
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

namespace vantrel {
namespace {

struct Sample {
  uint8_t kind = 0;
  std::string name;  // a length byte and 4 characters
  int32_t balance = 0;
  uint16_t count = 0;
  bool operator==(const Sample&) const = default;
};

// The order here is the byte order of the record, whatever the order in Sample. Unread(2) takes up
// two bytes without a member, which moves balance from 6 to 8.
constexpr auto RecordFields(RecordTag<Sample>) {
  return std::tuple{
      &Sample::kind,
      LengthPrefixed(&Sample::name, 4),
      Unread(2),
      &Sample::balance,
      &Sample::count,
  };
}
// The text takes 5 bytes, its length byte and 4 characters, which makes 14 in all.
constexpr size_t kSampleSize = 1 + 5 + 2 + 4 + 2;
static_assert(RecordSize<Sample>() == kSampleSize);
// One offset per tuple entry, the unread bytes included.
static_assert(FieldOffsets<Sample>() == std::array<size_t, 5>{0, 1, 6, 8, 12});

using Bytes = std::array<uint8_t, kSampleSize>;

Bytes Filled() {
  Bytes b;
  // A filler that no written field produces here, so untouched bytes stand out.
  b.fill(0xAA);
  return b;
}

TEST(RecordFields, EncodeWritesTheTextAndLeavesItsTailAndTheUnreadBytes) {
  struct Case {
    std::string name;
    Bytes want;
  };
  const Case cases[] = {
      {"ab", {7, 2, 'a', 'b', 0xAA, 0xAA, 0xAA, 0xAA, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}},
      {"", {7, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}},
      // Cut to the field.
      {"abcdef", {7, 4, 'a', 'b', 'c', 'd', 0xAA, 0xAA, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    Bytes bytes = Filled();
    // Numbers are stored low byte first: -2 becomes FE FF FF FF and 0x1234 becomes 34 12.
    EncodeFields(Sample{7, c.name, -2, 0x1234}, std::span<uint8_t, kSampleSize>(bytes));
    EXPECT_EQ(bytes, c.want) << c.name;
  }
}

TEST(RecordFields, DecodeTakesTheTextByItsLengthAndPassesOverTheUnreadBytes) {
  struct Case {
    uint8_t length;
    std::string want;
  };
  // A length above 4 is read as 4, so a damaged length byte cannot pull in the bytes behind the
  // text.
  const Case cases[] = {{0, ""}, {3, "wxy"}, {4, "wxyz"}, {5, "wxyz"}, {0xFF, "wxyz"}};
  for (const Case& c : cases) {
    const Bytes bytes = {9, c.length, 'w', 'x', 'y', 'z', 1, 2, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF};
    const Sample got = DecodeFields<Sample>(std::span<const uint8_t, kSampleSize>(bytes));
    EXPECT_EQ(got, (Sample{9, c.want, INT32_MIN, 0xFFFF})) << int{c.length};
  }
}

}  // namespace
}  // namespace vantrel
