// The record codecs against hand-written bytes, and back.
#include <gtest/gtest.h>

#include "jam_test_area.h"

namespace vantrel::testing {
namespace {

// Encodes and decodes the JAM records and compares them with bytes written out by hand, so that an
// error made alike in both directions cannot hide. Encoded turns a record into a string of its
// file bytes, and View hands such a string to a decoder as a span of fixed size. View copies
// nothing: the string must outlive the span.
template <size_t N>
std::span<const uint8_t, N> View(const std::string& s) {
  EXPECT_EQ(s.size(), N);
  return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()), N);
}

// The caller gives the size and the record type is deduced. The array starts zeroed, so a byte the
// encoder skipped shows up as 0.
template <size_t N, typename Record>
std::string Encoded(const Record& r) {
  std::array<uint8_t, N> out{};
  Encode(r, out);
  return std::string(out.begin(), out.end());
}

TEST(JamRecords, HeaderInfo) {
  JamHeaderInfo info;
  info.signature = kJamSignature;
  info.dateCreated = 0x01020304;
  info.modCounter = 0x05060708;
  info.activeCount = 0x090A0B0C;
  info.passwordCrc = 0xFFFFFFFF;
  info.baseNumber = 0x11223344;
  // The first and the last reserved byte pin the block to offsets 24 and 1023, the end of the 1024
  // bytes.
  info.reserved[0] = 0xAA;
  info.reserved[999] = 0xBB;
  const std::string bytes = Bytes()
                                .Text(std::string("JAM\0", 4))
                                .Text("\x04\x03\x02\x01\x08\x07\x06\x05\x0C\x0B\x0A\x09")
                                .Text("\xFF\xFF\xFF\xFF\x44\x33\x22\x11")
                                .Text("\xAA").Zeros(998).Text("\xBB")
                                .str();
  EXPECT_EQ((Encoded<1024>(info)), bytes);
  EXPECT_EQ(DecodeJamHeaderInfo(View<1024>(bytes)), info);
}

TEST(JamRecords, MessageHeaderFixedPart) {
  JamMessageHeader h;
  h.signature = kJamSignature;
  uint32_t v = 0x01010101;
  h.revision = 0x0201;
  h.reservedWord = 0x0403;
  // The fields are listed in file order and each gets its own repeated byte, so two swapped fields
  // would show. Together they fill 8 + 17 * 4 = 76 bytes.
  for (uint32_t* f : {&h.subfieldLength, &h.timesRead, &h.msgIdCrc, &h.replyCrc, &h.replyTo,
                      &h.firstReply, &h.nextReply, &h.dateWritten, &h.dateReceived,
                      &h.dateProcessed, &h.messageNumber, &h.attributes, &h.attributes2,
                      &h.textOffset, &h.textLength, &h.passwordCrc, &h.cost}) {
    *f = v;
    v += 0x01010101;
  }
  Bytes want;
  want.Text(std::string("JAM\0", 4)).Text("\x01\x02\x03\x04");
  for (uint32_t i = 1; i <= 17; ++i) want.U32(i * 0x01010101);
  EXPECT_EQ((Encoded<76>(h)), want.str());
  EXPECT_EQ(DecodeJamMessageHeader(View<76>(want.str())), h);
  EXPECT_EQ(h.messageNumber, 11 * 0x01010101u);  // offset 48
  EXPECT_EQ(h.textOffset, 14 * 0x01010101u);     // offset 60
}

TEST(JamRecords, SubfieldIndexAndLastRead) {
  const JamSubfield sub{2002, 7, 0x00010203};
  // 2002 is 0x07D2, stored low byte first as D2 07. The length 8 is given because the bytes
  // contain zeros.
  EXPECT_EQ((Encoded<8>(sub)), std::string("\xD2\x07\x07\x00\x03\x02\x01\x00", 8));
  // The temporary string lives until the whole expression ends, so the view is still valid while
  // decoding.
  EXPECT_EQ(DecodeJamSubfield(View<8>(Encoded<8>(sub))), sub);

  const JamIndexRecord rec{0xCADBBE3D, 1024};
  EXPECT_EQ((Encoded<8>(rec)), std::string("\x3D\xBE\xDB\xCA\x00\x04\x00\x00", 8));
  EXPECT_EQ(DecodeJamIndexRecord(View<8>(Encoded<8>(rec))), rec);
  EXPECT_TRUE(rec.HoldsMessage());
  // The checksum of an empty addressee is 0xFFFFFFFF: the offset decides.
  EXPECT_TRUE((JamIndexRecord{0xFFFFFFFF, 1024}).HoldsMessage());
  EXPECT_FALSE((JamIndexRecord{0xFFFFFFFF, 0xFFFFFFFF}).HoldsMessage());
  // As a signed number 0x80000000 is negative, which no header offset may be.
  EXPECT_FALSE((JamIndexRecord{1, 0x80000000}).HoldsMessage());

  const JamLastReadRecord last{1, 2, 3, 0x04030201};
  EXPECT_EQ((Encoded<16>(last)), Bytes().U32(1).U32(2).U32(3).Text("\x01\x02\x03\x04").str());
  EXPECT_EQ(DecodeJamLastReadRecord(View<16>(Encoded<16>(last))), last);
}

}  // namespace
}  // namespace vantrel::testing
