// The record codecs against hand-written bytes and back, the name hash, the
// stamps and the FidoNet date text.
#include <gtest/gtest.h>

#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

// Each record test fills a struct, lays down its expected disk bytes with the Bytes helper, and
// requires the encoder to give those bytes and the decoder to give back an equal struct. Encoded
// and View carry data between strings and the fixed-size arrays and spans of the codecs, with the
// record size as template argument. The hash, stamp and date tests compare worked values instead.
template <size_t N>
std::span<const uint8_t, N> View(const std::string& s) {
  EXPECT_EQ(s.size(), N);
  // The span borrows the string's memory, so a decode of a temporary string has to finish within
  // the same expression.
  return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()), N);
}

template <size_t N, typename Record>
std::string Encoded(const Record& r) {
  std::array<uint8_t, N> out{};
  Encode(r, out);
  return std::string(out.begin(), out.end());
}

TEST(SquishRecords, BaseHeader) {
  SquishBaseHeader h;
  // Stored low byte first, these values make the first 24 bytes count up from 00 to 17 hex, so a
  // swapped field or byte order shows.
  h.headerLength = 0x0100;
  h.reserved = 0x0302;
  h.messageCount = 0x07060504;
  h.highestMessage = 0x0B0A0908;
  h.skipCount = 0x0F0E0D0C;
  h.highWater = 0x13121110;
  h.nextUniqueId = 0x17161514;
  // The ends of the 80-byte name land at offsets 24 and 103, those of reserved2 at 132 and 255,
  // the record's last byte.
  h.baseName[0] = 'a';
  h.baseName[79] = 'z';
  h.firstFrame = 0x21222324;
  h.lastFrame = 0x25262728;
  h.firstFreeFrame = 0x292A2B2C;
  h.lastFreeFrame = 0x2D2E2F30;
  h.endOfFile = 0x31323334;
  h.maxMessages = 0x35363738;
  h.keepDays = 0x3A39;
  h.frameHeaderSize = 0x001C;
  h.reserved2[0] = 0xAA;
  h.reserved2[123] = 0xBB;
  const std::string bytes = Bytes()
                                .U16(0x0100).U16(0x0302).U32(0x07060504).U32(0x0B0A0908)
                                .U32(0x0F0E0D0C).U32(0x13121110).U32(0x17161514)
                                .Text("a").Zeros(78).Text("z")
                                .U32(0x21222324).U32(0x25262728).U32(0x292A2B2C)
                                .U32(0x2D2E2F30).U32(0x31323334).U32(0x35363738)
                                .U16(0x3A39).U16(28).Text("\xAA").Zeros(122).Text("\xBB")
                                .str();
  EXPECT_EQ((Encoded<256>(h)), bytes);
  EXPECT_EQ(DecodeSquishBaseHeader(View<256>(bytes)), h);
}

TEST(SquishRecords, FrameHeader) {
  // No identifier is set here, yet the expected record opens with four fixed bytes: 4 + 5 * 4 + 2
  // * 2 = 28.
  SquishFrameHeader f;
  f.nextFrame = 0x01020304;
  f.prevFrame = 0x05060708;
  f.frameLength = 0x090A0B0C;
  f.messageLength = 0x0D0E0F10;
  f.controlLength = 0x11121314;
  f.frameType = kSquishFrameFree;
  f.reserved = 0x1516;
  const std::string bytes = Bytes()
                                .Text("\x53\x44\xAE\xAF")
                                .U32(0x01020304).U32(0x05060708).U32(0x090A0B0C)
                                .U32(0x0D0E0F10).U32(0x11121314).U16(1).U16(0x1516)
                                .str();
  EXPECT_EQ((Encoded<28>(f)), bytes);
  EXPECT_EQ(DecodeSquishFrameHeader(View<28>(bytes)), f);
}

TEST(SquishRecords, MessageHeader) {
  SquishMessageHeader h;
  h.attributes = 0x00010101;
  StrToAsciiz("From", 36, h.from.data());
  StrToAsciiz("To", 36, h.to.data());
  StrToAsciiz("Subject", 72, h.subject.data());
  h.origAddress = {2, 250, 12, 3};
  h.destAddress = {1, 100, 5, 7};
  h.dateWritten = 0x11223344;
  h.dateArrived = 0x55667788;
  h.utcOffset = 0x99AA;
  h.replyTo = 42;
  for (uint32_t i = 0; i < 9; ++i) h.replies[i] = 100 + i;
  h.uniqueId = 0xCAFE;
  StrToAsciiz("21 Dec 26  23:59:00", 20, h.fidoDate.data());
  Bytes want;
  want.U32(0x00010101).Field("From", 36).Field("To", 36).Field("Subject", 72);
  want.U16(2).U16(250).U16(12).U16(3).U16(1).U16(100).U16(5).U16(7);
  want.U32(0x11223344).U32(0x55667788).U16(0x99AA).U32(42);
  for (uint32_t i = 0; i < 9; ++i) want.U32(100 + i);
  want.U32(0xCAFE).Field("21 Dec 26  23:59:00", 20);
  EXPECT_EQ((Encoded<238>(h)), want.str());
  EXPECT_EQ(DecodeSquishMessageHeader(View<238>(want.str())), h);
  // Before it lie 4 + 36 + 36 + 72 bytes of attributes and texts and 16 of addresses; another 4 +
  // 4 + 2 + 4 + 36 lead from 164 to 214.
  EXPECT_EQ(want.str().substr(164, 4), Bytes().U32(0x11223344).str());  // date written at 164
  EXPECT_EQ(want.str().substr(214, 4), Bytes().U32(0xCAFE).str());      // unique id at 214
}

TEST(SquishRecords, IndexEntry) {
  SquishIndexEntry e{0x01020304, 0x05060708, 0x090A0B0C};
  const std::string bytes = Bytes().U32(0x01020304).U32(0x05060708).U32(0x090A0B0C).str();
  EXPECT_EQ((Encoded<12>(e)), bytes);
  EXPECT_EQ(DecodeSquishIndexEntry(View<12>(bytes)), e);
}

TEST(SquishRecords, NameHash) {
  struct Case {
    std::string name;
    uint32_t hash;
  };
  // Worked by hand: h = (h << 4) + c, the top nibble folded into bits 4-7.
  const Case cases[] = {
      {"", 0},
      {"a", 0x61},
      {"A", 0x61},
      {"ab", 0x672},                  // 0x610 + 0x62
      {"All", 0x682C},                // ((0x61 << 4) + 0x6C) << 4 + 0x6C
      {"ALL", 0x682C},
      {"abcdefgh", 0x789ABEF8},            // the top nibble folds in from the 8th letter on
  };
  // The last case near its end: after "abcdefg" the value 0x6789ABC7 becomes 0x6789ABE7, the
  // nibble 6 joined by OR. Then 0x789ABE70 + 0x68 = 0x789ABED8, and its nibble 7 makes that
  // 0x789ABEF8.
  for (const auto& c : cases) EXPECT_EQ(SquishNameHash(c.name), c.hash) << c.name;
  // Letters A-Z fold, accented CP437 letters do not; bit 31 never set.
  EXPECT_EQ(SquishNameHash("Vantrel Stats"), SquishNameHash("VANTREL STATS"));
  EXPECT_NE(SquishNameHash("\x81"), SquishNameHash("\x9A"));  // u and U with diaeresis
  const std::string long35(35, 'x');
  EXPECT_EQ(SquishNameHash(long35), SquishNameHash(long35 + "yyyy"));  // 35 bytes at most
  // The length 5 is given because a string built from the bare literal would itself stop at the
  // NUL.
  EXPECT_EQ(SquishNameHash(std::string("ab\0cd", 5)), 0x672u);  // ends at the NUL
}

TEST(SquishRecords, StampsExchangeTheHalves) {
  // The date word is (2026 - 1980) << 9 | 12 << 5 | 21 = 0x5D95, the time word 23 << 11 | 59 << 5
  // | 29 = 0xBF7D. Seconds are kept in steps of two, hence the even 58. Packed is 0x5D95BF7D, the
  // stamp 0xBF7D5D95.
  const DosDateTime packed = PackDosDateTime({2026, 12, 21, 23, 59, 58});
  const uint32_t stamp = SquishStamp(packed);
  EXPECT_EQ(stamp & 0xFFFF, packed >> 16);  // the date word at the lower address
  EXPECT_EQ(stamp >> 16, packed & 0xFFFF);
  EXPECT_EQ(SquishUnstamp(stamp), packed);
  // The peer's first fixture message: 2026-12-21 23:59:58 stored as 95 5D 7D BF.
  EXPECT_EQ(Bytes().U32(stamp).str(), "\x95\x5D\x7D\xBF");
}

TEST(SquishRecords, DatesFromTheTexts) {
  struct Case {
    std::string date, time;
    DateTimeRec want;
    std::string fido;
  };
  // Two-digit years turn at 80: 79 is 2079, 80 is 1980. Seconds are dropped whether the time text
  // has them or not, and the FidoNet text of 19 characters fills its 20-byte field with the NUL.
  const Case cases[] = {
      {"12-31-79", "14:07:09", {2079, 12, 31, 14, 7, 0}, "31 Dec 79  14:07:00"},
      {"01-01-80", "00:00", {1980, 1, 1, 0, 0, 0}, "01 Jan 80  00:00:00"},
      {"01-05-96", "14:07", {1996, 1, 5, 14, 7, 0}, "05 Jan 96  14:07:00"},
      {"12-21-26", "23:59:58", {2026, 12, 21, 23, 59, 0}, "21 Dec 26  23:59:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date + " " + c.time);
    const DateTimeRec dt = SquishDateFromTexts(c.date, c.time);
    EXPECT_EQ(dt, c.want);
    EXPECT_EQ(SquishFidoDateText(dt, c.time), c.fido);
  }
}

}  // namespace
}  // namespace vantrel::testing
