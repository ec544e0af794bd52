// The last-call record's codec: where each field lies, and that the bytes
// the run does not read stay as FrontDoor wrote them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run/frontdoor_files.h"

namespace vantrel::run {
namespace {

constexpr char kFrontDoorByte = '\x33';  // what the run passes over

// A record of 224 bytes FrontDoor filled, with `bytes` at `at`.
class RecordBytes {
 public:
  RecordBytes() : bytes_(kLastCallSize, kFrontDoorByte) {}
  RecordBytes& At(size_t at, const std::string& bytes) {
    bytes_.replace(at, bytes.size(), bytes);
    return *this;
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

LastCallRecord Sample() {
  LastCallRecord r;
  r.lastInName = "Ada Lovelace";
  r.lastInDetail = "2:280/5";
  r.lastOutName = "Bo";
  r.lastOutDetail = "1:1/1 at 14:30";
  r.displayCounts = {1, 2, 3, 4, 5, 6, 70000, -2};
  r.reportCounts = {0x0102, 0xFFFF, 0, 9, 8, 7, INT32_MIN, INT32_MAX};
  return r;
}

// Sample() as its bytes go, over a record FrontDoor filled.
std::string SampleBytes() {
  RecordBytes want;
  want.At(0, "\x0C" "Ada Lovelace")
      .At(31, "\x07" "2:280/5")
      .At(84, "\x02" "Bo")
      .At(115, "\x0E" "1:1/1 at 14:30");
  want.At(168, B({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}))
      .At(182, B({6, 0}))
      .At(188, B({0x70, 0x11, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
  want.At(196, B({0x02, 0x01, 0xFF, 0xFF, 0, 0, 9, 0, 8, 0}))
      .At(210, B({7, 0}))
      .At(216, B({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}));
  return want.str();
}

TEST(LastCallRecordCodec, WritesEachFieldInPlaceAndLeavesTheBytesBetween) {
  RecordBytes bytes;
  EncodeLastCallRecord(Sample(), bytes.data());
  EXPECT_EQ(bytes.str(), SampleBytes());
}

TEST(LastCallRecordCodec, ReadsBackWhatItWrote) {
  RecordBytes bytes;
  EncodeLastCallRecord(Sample(), bytes.data());
  EXPECT_EQ(DecodeLastCallRecord(bytes.data()), Sample());
}

TEST(LastCallRecordCodec, ATextLengthAboveItsFieldIsTakenAsTheField) {
  RecordBytes bytes;
  bytes.At(0, B({0xFF}));      // lastInName holds 30
  bytes.At(115, B({53}));      // lastOutDetail holds 52
  const LastCallRecord r = DecodeLastCallRecord(bytes.data());
  EXPECT_EQ(r.lastInName, std::string(30, kFrontDoorByte));
  EXPECT_EQ(r.lastInDetail, std::string(51, kFrontDoorByte));  // its length byte is 0x33
  EXPECT_EQ(r.lastOutDetail, std::string(52, kFrontDoorByte));
}

TEST(CallCountsCodec, ACounterBlockStandsAloneAsInTheRecord) {
  const CallCounts counts{1, 2, 3, 4, 5, 6, 70000, -2};
  std::string block(kCallCountsSize, kFrontDoorByte);
  EncodeCallCounts(counts, reinterpret_cast<uint8_t*>(block.data()));
  EXPECT_EQ(block, SampleBytes().substr(168, kCallCountsSize));
  EXPECT_EQ(DecodeCallCounts(reinterpret_cast<const uint8_t*>(block.data())), counts);
}

}  // namespace
}  // namespace vantrel::run
