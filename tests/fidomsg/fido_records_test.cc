/*
 * Checks the 190-byte *.MSG header and the conversions for dates, times and file names that go
 * with it. A sample header is encoded and decoded again, which shows that the two directions
 * agree, and then compared with bytes laid out separately by RawHeader, which fixes the actual
 * offsets and byte order. The other tests are tables of input and expected result. They work on
 * values in memory, so no area directory is touched and the tests can run in any order.
 */
#include "fidomsg/fido_records.h"

#include <gtest/gtest.h>

#include <array>

#include "fido_test_area.h"

namespace vantrel::testing {
namespace {

// Neighbouring number fields hold different values, so a codec that swaps two of them fails the
// comparison. 0x1234 and 0xBEEF also have unequal bytes, which exposes a wrong byte order.
FidoMessageHeader Sample() {
  FidoMessageHeader h;
  h.fromName = "Vantrel";
  h.toName = "Sysop";
  h.subject = "Daily report";
  h.dateTime = "07 Mar 96  14:05:33";
  h.destNode = 5;
  h.origNode = 12;
  h.cost = 3;
  h.origNet = 250;
  h.destNet = 100;
  h.destZone = 1;
  h.origZone = 2;
  h.destPoint = 7;
  h.origPoint = 3;
  h.replyTo = 0x1234;
  h.attribute = kFidoLocal | kFidoPrivate;
  h.nextReply = 0xBEEF;
  return h;
}

TEST(FidoRecords, HeaderRoundTrips) {
  std::array<uint8_t, kFidoHeaderSize> raw{};
  Encode(Sample(), raw);
  EXPECT_EQ(DecodeFidoMessageHeader(raw), Sample());
}

TEST(FidoRecords, HeaderMatchesHandWrittenBytes) {
  RawHeader r;
  r.from = "Vantrel";
  r.to = "Sysop";
  r.subject = "Daily report";
  r.date = "07 Mar 96  14:05:33";
  r.destNode = 5;
  r.origNode = 12;
  r.cost = 3;
  r.origNet = 250;
  r.destNet = 100;
  r.destZone = 1;
  r.origZone = 2;
  r.destPoint = 7;
  r.origPoint = 3;
  r.replyTo = 0x1234;
  // Given as a number, not through kFidoLocal and kFidoPrivate, so the test also pins the values
  // of those constants.
  r.attribute = 0x0101;
  r.nextReply = 0xBEEF;
  std::array<uint8_t, kFidoHeaderSize> raw{};
  Encode(Sample(), raw);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), r.Bytes());
  // Decoding the hand-written bytes as well keeps a mistake shared by encoder and decoder from
  // cancelling out.
  const std::string bytes = r.Bytes();
  std::array<uint8_t, kFidoHeaderSize> in{};
  std::copy(bytes.begin(), bytes.end(), in.begin());
  EXPECT_EQ(DecodeFidoMessageHeader(in), Sample());
}

TEST(FidoRecords, TextFieldsAreCutAndReadUpToTheirLastByte) {
  FidoMessageHeader h;
  h.fromName = std::string(50, 'f');
  h.subject = std::string(80, 's');
  std::array<uint8_t, kFidoHeaderSize> raw{};
  Encode(h, raw);
  // Offset 35 ends the 36-byte from field and 143 ends the subject (36 + 36 + 72 = 144). Both must
  // stay zero, so 50 and 80 characters shrink to 35 and 71.
  EXPECT_EQ(raw[35], 0);
  EXPECT_EQ(raw[143], 0);
  const FidoMessageHeader back = DecodeFidoMessageHeader(raw);
  EXPECT_EQ(back.fromName, std::string(35, 'f'));
  EXPECT_EQ(back.subject, std::string(71, 's'));
  // A field another program filled to its last byte reads as its first 35.
  std::fill(raw.begin(), raw.begin() + 36, 'x');
  EXPECT_EQ(DecodeFidoMessageHeader(raw).fromName, std::string(35, 'x'));
}

TEST(FidoRecords, DateAndTimeAsWritten) {
  struct Case {
    std::string date, time, wantDate, wantTime;
  };
  const Case cases[] = {
      {"03-07-96", "14:05:33", "07 Mar 96  ", "14:05:33"},
      {"03-07-96", "14:05", "07 Mar 96  ", "14:05:00"},
      {"12-31-24", "23:59:59", "31 Dec 24  ", "23:59:59"},
      {"13-01-99", "00:00", "01 ??? 99  ", "00:00:00"},
      {"00-01-99", "1:2", "01 ??? 99  ", "1:2:00"},
      {"03-07", "14:05:33:99", "07 Mar     ", "14:05:33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " " + c.time);
    EXPECT_EQ(FidoHeaderDate(c.date), c.wantDate);
    // The fixed width puts the time 11 bytes into the 20-byte date field: 11 + 8 characters leave
    // one byte for the closing zero. A missing year is therefore filled with blanks.
    EXPECT_EQ(FidoHeaderDate(c.date).size(), 11u);
    // Missing seconds become ":00" and anything after the eighth character is dropped, but short
    // parts are not padded: "1:2" gives "1:2:00".
    EXPECT_EQ(FidoHeaderTime(c.time), c.wantTime);
  }
}

TEST(FidoRecords, TheFourDateLayoutsRead) {
  struct Case {
    std::string field, date, time;
  };
  const Case cases[] = {
      {"07 Mar 96  14:05:33", "03-07-96", "14:05"},     // FTS-0001
      {"07 mar 96 14:05", "03-07-96", "14:05"},         // one space, no seconds
      {"Thu  7 Mar 96 14:05", "03-07-96", "14:05"},     // SEAdog, weekday first
      {"07-03-1996 14:05:00", "03-07-96", "14:05"},     // day-month-four-digit year
      {" 7 Dec 24  09:05:00", "12-07-24", "09:05"},     // a blank day reads as 0
      {"07 Xyz 96  14:05:33", "00-07-96", "14:05"},     // an unknown month is 00
      {"07 Mar 96", "03-07-96", "00000"},               // a missing time is zeros
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::optional<FidoDateTexts> t = ParseFidoHeaderDate(c.field);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->date, c.date);
    // Seconds are dropped on reading. The placeholder for a missing time has no colon, so code
    // that splits this text must allow for that.
    EXPECT_EQ(t->time, c.time);
  }
  // A layout that isn't recognised yields no value at all, unlike an unknown month, which still
  // gives a date.
  for (const std::string field : {"1996-03-07 14:05", "yesterday"}) {
    SCOPED_TRACE(field);
    EXPECT_FALSE(ParseFidoHeaderDate(field).has_value());
  }
}

TEST(FidoRecords, NamesTheScanNumbers) {
  struct Case {
    std::string name;
    std::optional<int32_t> number;
  };
  const Case cases[] = {
      {"1.msg", 1},          {"17.MSG", 17},       {"10.Msg", 10},     {"31999.msg", 31999},
      {"32000.msg", {}},     {"65537.msg", {}},    {"0.msg", {}},      {"README.MSG", {}},
      {"017.msg", {}},       {"17.msg.bak", {}},   {"1x.msg", {}},     {".msg", {}},
      {"100000.msg", {}},    {"17.msgx", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only 1 to 31999 without a leading zero counts, with the extension in any case and nothing
    // after it. 65537 would turn into 1 if it were cut to 16 bits before the range check.
    EXPECT_EQ(FidoNumberOfName(c.name), c.number);
  }
  EXPECT_EQ(FidoFileName(18), "18.msg");
}

}  // namespace
}  // namespace vantrel::testing
