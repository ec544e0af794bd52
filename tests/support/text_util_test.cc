/*
 * Pins down the text helpers by tables of inputs and exact results: packed DOS dates, case,
 * trimming, padding, words, numbers, hexadecimal, date masks and NUL-terminated fields. The tests
 * share no state, and those that need a packed date build it through Packed. Many rows sit on an
 * edge, such as an empty text, a zero or negative width, the 255 character limit or the ends of
 * the 32-bit range. Bad input is expected to give a defined result, such as an empty text, 0 or
 * question marks, and not an error.
 */
#include "support/text_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Packs a date and time the way a DOS clock would.
DosDateTime Packed(int year, int month, int day, int hour, int minute, int second) {
  // The casts only narrow the int arguments to the record's 16-bit fields; nothing is checked
  // here, so callers pass values that fit.
  DateTimeRec dt;
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
  dt.hour = static_cast<uint16_t>(hour);
  dt.minute = static_cast<uint16_t>(minute);
  dt.second = static_cast<uint16_t>(second);
  return PackDosDateTime(dt);
}

// The date fills the upper 16 bits and the time the lower 16. Years count from 1980 and seconds
// are halved, hence 1996 is stored as 16 and 8 seconds as 4.
TEST(DosDateTimeLayout, PacksFieldsIntoTheDocumentedBits) {
  // 1996-01-05 14:07:08: year field 16, month 1, day 5; hour 14, minute 7,
  // seconds field 4.
  const uint32_t want = ((16u << 9 | 1u << 5 | 5u) << 16) | (14u << 11 | 7u << 5 | 4u);
  EXPECT_EQ(Packed(1996, 1, 5, 14, 7, 8), want);
  const DateTimeRec dt = UnpackDosDateTime(want);
  EXPECT_EQ(dt, (DateTimeRec{1996, 1, 5, 14, 7, 8}));
}

// Only the year has a base added. Month and day stay 0, which is no calendar date, so code that
// unpacks an unset value must cope with month 0.
TEST(DosDateTimeLayout, ZeroUnpacksToTheStartOf1980) {
  EXPECT_EQ(UnpackDosDateTime(0), (DateTimeRec{1980, 0, 0, 0, 0, 0}));
}

// The seconds field counts in steps of two: 59 is stored as 29 and comes back as 58.
TEST(DosDateTimeLayout, OddSecondsAreStoredAsTheEvenSecondBelow) {
  const DateTimeRec dt = UnpackDosDateTime(Packed(2000, 12, 31, 23, 59, 59));
  EXPECT_EQ(dt, (DateTimeRec{2000, 12, 31, 23, 59, 58}));
}

// The year field has 7 bits, so 1980 + 127 = 2107 is the last year. The seconds in these rows are
// even because an odd value would not survive the trip.
TEST(DosDateTimeLayout, RoundTripsTheLimitsOfEachField) {
  const DateTimeRec cases[] = {
      {1980, 1, 1, 0, 0, 0},
      {2107, 12, 31, 23, 59, 58},
      {2038, 1, 19, 3, 14, 6},
  };
  for (const DateTimeRec& dt : cases) {
    EXPECT_EQ(UnpackDosDateTime(PackDosDateTime(dt)), dt) << dt.year;
  }
}

TEST(CaseConversion, ChangesOnlyAsciiLetters) {
  struct Case {
    std::string in, upper, lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Hello, World 42", "HELLO, WORLD 42", "hello, world 42"},
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges
      {"\x80\x9a\xe1", "\x80\x9a\xe1", "\x80\x9a\xe1"},  // CP437 accented letters stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.in), c.upper) << c.in;
    EXPECT_EQ(LowerCase(c.in), c.lower) << c.in;
  }
  EXPECT_EQ(LoCaseChar('A'), 'a');
  EXPECT_EQ(LoCaseChar('Z'), 'z');
  EXPECT_EQ(LoCaseChar('@'), '@');
  EXPECT_EQ(LoCaseChar('['), '[');
  EXPECT_EQ(LoCaseChar('a'), 'a');
  // A byte above 127 is negative where char is signed, and still has to come back unchanged.
  EXPECT_EQ(LoCaseChar('\x8e'), '\x8e');
}

// Anything that is not an ASCII letter starts a new word, including a digit, a hyphen or an
// apostrophe: 3rd becomes 3Rd and o'brien becomes O'Brien.
TEST(ProperCaseText, CapitalisesEachWordAndLowersTheRest) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"MARY-ANN SMITH", "Mary-Ann Smith"},
      {"jOHN o'brien", "John O'Brien"},
      {"3rd", "3Rd"},
      {"  two  blanks", "  Two  Blanks"},
      {"a", "A"},
      {"caf\x82 ole", "Caf\x82 Ole"},  // a byte above 127 starts a new word
  };
  for (const Case& c : cases) EXPECT_EQ(ProperCase(c.in), c.want) << c.in;
}

// Only the one given character is removed, so trimming blanks leaves tabs in place. A text made up
// of nothing else becomes empty, and inner occurrences stay, as the blank in "ab c" does.
TEST(Trimming, RemovesOnlyTheGivenCharacterAtTheChosenEnds) {
  struct Case {
    std::string in;
    char c;
    std::string left, right, both;
  };
  const Case cases[] = {
      {"", ' ', "", "", ""},
      {"   ", ' ', "", "", ""},
      {"  ab c  ", ' ', "ab c  ", "  ab c", "ab c"},
      {"\tab\t", ' ', "\tab\t", "\tab\t", "\tab\t"},
      {"00120", '0', "120", "0012", "12"},
      {"x", 'x', "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimLeftChar(c.in, c.c), c.left) << "[" << c.in << "]";
    EXPECT_EQ(TrimRightChar(c.in, c.c), c.right) << "[" << c.in << "]";
    EXPECT_EQ(TrimChar(c.in, c.c), c.both) << "[" << c.in << "]";
  }
}

// A text longer than the width keeps its left part: 1996 in two places gives 19, not 96. A
// two-digit year must therefore be reduced before it is padded.
TEST(Justifying, PadLeftRightJustifiesAndCutsOnTheRight) {
  struct Case {
    std::string in;
    char fill;
    // Signed, and a width of zero or less gives an empty text.
    int16_t width;
    std::string want;
  };
  const Case cases[] = {
      {"7", '0', 2, "07"},
      {"1996", '0', 2, "19"},
      {"abc", ' ', 3, "abc"},
      {"", '*', 4, "****"},
      {"abc", ' ', 0, ""},
      {"abc", ' ', -5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PadLeft(c.in, c.fill, c.width), c.want) << c.in;
}

// Short texts are filled on the right and long ones cut there, so columns of a report line up
// whatever the text: thirty characters in a width of 27 lose the last three.
TEST(Justifying, PadRightGivesExactlyWidthCharacters) {
  struct Case {
    std::string in;
    char fill;
    int16_t width;
    std::string want;
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const Case cases[] = {
      {"", ' ', 27, std::string(27, ' ')},
      {thirty, ' ', 27, thirty.substr(0, 27)},
      {"Calls", '.', 8, "Calls..."},
      {"abc", ' ', 3, "abc"},
      {"abc", ' ', 0, ""},
      {"abc", ' ', -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PadRight(c.in, c.fill, c.width), c.want) << c.in;
}

TEST(Justifying, ResultsNeverExceed255Characters) {
  EXPECT_EQ(PadRight("x", ' ', 300).size(), 255u);
  EXPECT_EQ(PadRight("x", ' ', 255).size(), 255u);
  const std::string left = PadLeft("x", '-', 300);
  // At width 300 the x would come after 299 fill characters. The cut at 255 keeps the left part,
  // so only fill is left and the text itself is lost.
  EXPECT_EQ(left, std::string(255, '-'));
}

// An empty path stays empty, since a lone backslash would name the root instead. At 254 characters
// the backslash still fits the limit of 255; at 255 the path is left without one, so callers
// cannot count on it there.
TEST(Backslash, AddsOneOnlyWhenMissing) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\MAIL", "C:\\MAIL\\"},
      {"C:\\MAIL\\", "C:\\MAIL\\"},
      {"netmail", "netmail\\"},
      {std::string(255, 'a'), std::string(255, 'a')},  // no room left
      {std::string(254, 'a'), std::string(254, 'a') + "\\"},
  };
  for (const Case& c : cases) {
    std::string path = c.in;
    AddBackslash(path);
    EXPECT_EQ(path, c.want) << c.in;
  }
}

// Position 0 means not found, which is why counting starts at 1. In C:\MAIL\AREA the backslashes
// are at 3 and 8, and the last one counts.
TEST(LastPosition, IsOneBasedAndZeroWhenAbsent) {
  EXPECT_EQ(LastPos('\\', "C:\\MAIL\\AREA"), 8);
  EXPECT_EQ(LastPos('\\', "\\"), 1);
  EXPECT_EQ(LastPos('\\', "AREA"), 0);
  EXPECT_EQ(LastPos('\\', ""), 0);
  EXPECT_EQ(LastPos('a', "banana"), 6);
}

// A semicolon ends a word, but one directly before a word stays on it: the third word of "alpha
// beta;gamma" is ";gamma". In "a ;; b" a blank comes last before b, so both semicolons are
// dropped. Words count from 1; number 0 or one past the last gives an empty text.
TEST(Words, ExtractWordSplitsOnBlanksTabsAndSemicolons) {
  struct Case {
    std::string in;
    uint16_t n;
    std::string want;
  };
  const Case cases[] = {
      {"alpha beta;gamma", 1, "alpha"},
      {"alpha beta;gamma", 2, "beta"},
      {"alpha beta;gamma", 3, ";gamma"},
      {"alpha beta;gamma", 4, ""},
      {";first second", 1, ";first"},
      {"   \t lead", 1, "lead"},
      {"   \t lead", 2, ""},
      {"a\tb", 2, "b"},
      {"a ;; b", 2, "b"},     // the separator just before b is a blank
      {"a  ;b", 2, ";b"},     // a run of separators ending in a semicolon
      {"INTL 2:250/12 1:2/3", 3, "1:2/3"},
      {"", 1, ""},
      {"word", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractWord(c.in, c.n), c.want) << "[" << c.in << "] " << c.n;
  }
}

TEST(Numbers, LongToStrHasNoFill) {
  struct Case {
    int32_t value;
    std::string want;
  };
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that first negates the value
  // in that type would fail on the last row.
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {65535, "65535"},
                        {-1, "-1"},
                        {2147483647, "2147483647"},
                        {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(LongToStr(c.value), c.want);
}

// Text that is no number gives 0, so a caller cannot tell it from a real 0. A dollar sign marks
// hexadecimal and follows the sign: -$10 is -16. Values outside 32 signed bits also give 0 and do
// not wrap around.
TEST(Numbers, StrToLongReadsWholeTextsOnly) {
  struct Case {
    std::string in;
    int32_t want;
  };
  const Case cases[] = {
      {"07", 7},
      {" 12 ", 12},
      {"-45", -45},
      {"+45", 45},
      {"$FF", 255},
      {"$ff", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},  // does not fit in 32 signed bits
      {"99999999999", 0},
      {"1a", 0},
      {"12x", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"$", 0},
      {"1 2", 0},
      {"\t5", 0},  // only spaces are trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(StrToLong(c.in), c.want) << "[" << c.in << "]";
}

// The width is fixed by the type, 2, 4 or 8 digits with leading zeros. Lower case is had by
// passing the result through LowerCase.
TEST(Hexadecimal, UpperCaseDigitsHighNibbleFirst) {
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(0x09), "09");
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xF0), "F0");
  EXPECT_EQ(HexByte(0xFF), "FF");
  EXPECT_EQ(HexWord(0x1234), "1234");
  EXPECT_EQ(HexWord(0xBEEF), "BEEF");
  EXPECT_EQ(HexLong(0), "00000000");
  EXPECT_EQ(HexLong(255), "000000FF");
  EXPECT_EQ(LowerCase(HexLong(255)), "000000ff");
  EXPECT_EQ(HexLong(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(HexLong(0x12345678), "12345678");
}

// The date reads month, day, year. The year keeps its last two digits, so 2107 shows as 07, the
// same as 2007 would. Seconds show the even value that was stored: 59 becomes 58 and 1 becomes 00.
TEST(MessageDateTexts, TwoDigitFields) {
  struct Case {
    DosDateTime value;
    std::string date, time;
  };
  const Case cases[] = {
      {Packed(1996, 1, 5, 14, 7, 8), "01-05-96", "14:07:08"},
      {0, "00-00-80", "00:00:00"},
      {Packed(2000, 1, 1, 0, 0, 0), "01-01-00", "00:00:00"},
      {Packed(1999, 12, 31, 23, 59, 59), "12-31-99", "23:59:58"},
      {Packed(2107, 10, 9, 9, 5, 1), "10-09-07", "09:05:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.value), c.date) << c.value;
    EXPECT_EQ(TimeText(c.value), c.time) << c.value;
  }
}

TEST(MonthNames, ThreeLettersOrQuestionMarks) {
  const char* want[] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                        "Aug", "Sep", "Oct", "Nov", "Dec", "???"};
  // Runs one past each end of the year, since months 0 and 13 can come out of a damaged or unset
  // date.
  for (uint16_t m = 0; m <= 13; ++m) EXPECT_EQ(MonthName(m), want[m]) << m;
  EXPECT_EQ(MonthName(65535), "???");
}

// Tokens match in either case, and minutes are II because MM is the month. Text that is no token
// is kept, trailing blanks included: "Date: dd.mm.yy" changes only after the colon.
TEST(DateMasks, ReplacesTheFirstOccurrenceOfEachToken) {
  const DateTimeRec dt{1996, 1, 5, 14, 7, 9};
  struct Case {
    DateTimeRec dt;
    std::string mask, want;
  };
  const Case cases[] = {
      {dt, "MM-DD-YY", "01-05-96"},
      {dt, "HH:II", "14:07"},
      {dt, "DD NNN YY  ", "05 Jan 96  "},
      {dt, "HH:II:SS", "14:07:09"},
      {dt, "yyyy-mm-dd", "1996-01-05"},
      {dt, "YYYY", "1996"},
      {dt, "no tokens here", "no tokens here"},
      {dt, "", ""},
      {dt, "DD DD", "05 DD"},  // only the first occurrence
      {dt, "Date: dd.mm.yy", "Date: 05.01.96"},
      {DateTimeRec{1996, 13, 5, 0, 0, 0}, "NNN", "???"},
      {DateTimeRec{2000, 2, 29, 23, 59, 58}, "MM-DD-YY HH:II:SS", "02-29-00 23:59:58"},
      {DateTimeRec{5, 1, 1, 0, 0, 0}, "YYYY", "0005"},  // year padded to four digits
      {dt, "nnn", "Jan"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateMask(c.dt, c.mask), c.want) << c.mask;
}

// The year is taken as four digits first: 987 becomes 0987, and its last two are 87.
TEST(DateMasks, TwoDigitYearUsesTheLastTwoOfFour) {
  EXPECT_EQ(FormatDateMask(DateTimeRec{2007, 3, 4, 0, 0, 0}, "YY"), "07");
  EXPECT_EQ(FormatDateMask(DateTimeRec{987, 3, 4, 0, 0, 0}, "YY"), "87");
}

// A token takes just its own length from a run and the rest stays as text, so DDD gives 05D. YYY
// is too short for the four-digit year, so YY takes the first two letters and leaves one Y.
TEST(DateMasks, LongerRunsOfTokenLettersKeepTheirRest) {
  const DateTimeRec dt{1996, 12, 5, 14, 7, 9};
  struct Case {
    std::string mask, want;
  };
  const Case cases[] = {
      {"DDD", "05D"},
      {"MMM", "12M"},
      {"NNNN", "DecN"},
      {"YYYYY", "1996Y"},
      {"YYY", "96Y"},
      {"HHHH", "14HH"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateMask(dt, c.mask), c.want) << c.mask;
}

// The size of 20 includes the NUL, so at most 19 characters are stored and a longer text is cut.
TEST(FixedFields, StrToAsciizTerminatesWithinTheField) {
  struct Case {
    std::string text;
    std::string wantText;  // the characters stored before the NUL
  };
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(19, 'a'), std::string(19, 'a')},
      {std::string(20, 'b'), std::string(19, 'b')},
      {std::string(25, 'c'), std::string(19, 'c')},
  };
  for (const Case& c : cases) {
    // Four bytes longer than the size passed on, so that a write past the field hits the filler
    // and shows.
    std::array<uint8_t, 24> field;
    field.fill(0xEE);
    StrToAsciiz(c.text, 20, field.data());
    const std::size_t n = c.wantText.size();
    EXPECT_EQ(std::string(field.begin(), field.begin() + n), c.wantText) << c.text;
    EXPECT_EQ(field[n], 0) << c.text;
    // Bytes after the NUL are left alone, and nothing beyond the field is
    // ever written.
    for (std::size_t i = n + 1; i < field.size(); ++i) EXPECT_EQ(field[i], 0xEE) << i;
  }
}

TEST(FixedFields, StrToAsciizIntoAOneByteFieldStoresOnlyTheNul) {
  uint8_t field[2] = {0xEE, 0xEE};
  StrToAsciiz("abc", 1, field);
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(field[1], 0xEE);
}

// The pointer is to the second byte. The first would catch a NUL written at size - 1, the second
// one written at index 0.
TEST(FixedFields, StrToAsciizIntoAnEmptyFieldWritesNothing) {
  uint8_t guard[2] = {0xEE, 0xEE};
  StrToAsciiz("abc", 0, guard + 1);
  EXPECT_EQ(guard[0], 0xEE);
  EXPECT_EQ(guard[1], 0xEE);
}

// The size bounds the read, so a field filled to its end needs no NUL. With size 0 nothing is
// read, even though characters are there.
TEST(FixedFields, AsciizToStrStopsAtTheFirstNulOrTheFieldEnd) {
  struct Case {
    std::vector<uint8_t> field;
    uint8_t size;
    std::string want;
  };
  const Case cases[] = {
      {{'a', 'b', 0, 'c', 0}, 5, "ab"},
      {{0, 'x', 'y'}, 3, ""},
      {{'a', 'b', 'c', 'd'}, 4, "abcd"},   // no NUL: every byte
      {{'a', 'b', 'c', 'd'}, 2, "ab"},     // only the first size bytes count
      {{'a', 'b', 'c', 0}, 0, ""},
      {{0x81, 0xE1, 0}, 3, "\x81\xE1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciizToStr(c.field.data(), c.size), c.want) << c.want;
  }
}

TEST(FixedFields, RoundTripThroughAField) {
  std::array<uint8_t, 36> field{};
  StrToAsciiz("Sysop", 36, field.data());
  EXPECT_EQ(AsciizToStr(field.data(), 36), "Sysop");
  // Written over the earlier text on purpose: 40 characters are cut to 35 and the NUL takes the
  // last byte of the 36.
  StrToAsciiz(std::string(40, 'n'), 36, field.data());
  EXPECT_EQ(AsciizToStr(field.data(), 36), std::string(35, 'n'));
}

}  // namespace
}  // namespace vantrel
