// The word-wrap core: the lines of each format's policy, whatever spans the
// text comes in, are those of the character walk the format reads by.
#include "msgbase/line_wrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/read_line_models.h"

namespace vantrel::testing {
namespace {

// The limit comes first, then whether a soft line end leaves the line marked as cut, then whether
// a full line looks at the next character before it is cut. The clamps must equal those in
// ReadLineModel::ReadLine, or the two would wrap at different widths. Width 0 becomes 1, so that a
// line can take a character.
LineWrapPolicy PolicyOf(LineFormat format, uint16_t width) {
  switch (format) {
    case LineFormat::kJam: return {std::clamp<size_t>(width, 1, 255), true, true};
    case LineFormat::kSquish: return {width == 0 ? size_t{1} : width, false, true};
    case LineFormat::kFido: return {std::clamp<size_t>(width, 1, 254), true, false};
  }
  return {};
}

// A reader of a text through the core, fed in spans of random sizes; the
// *.MSG reader looks no further than 255 bytes ahead, as its format does.
class CoreReader {
 public:
  // The generator is held by reference and must outlive the reader. Span sizes drawn here advance
  // the same sequence the test draws its texts and widths from.
  CoreReader(LineFormat format, std::string text, RandomTexts& random)
      : format_(format), s_(std::move(text)), random_(random) {}

  // Each line gets a new wrapper; only the position and the wrap flag pass from one line to the
  // next.
  std::string ReadLine(uint16_t width) {
    const bool fido = format_ == LineFormat::kFido;
    // A *.MSG text shows its end only to a read that starts there, so the last line leaves
    // AtTextEnd false and one more call returns this empty line.
    if (fido && p_ >= s_.size()) {
      wrap_ = true;
      atEnd_ = true;
      return {};
    }
    LineWrapper wrapper(PolicyOf(format_, width), wrap_);
    const size_t end = fido ? std::min(s_.size(), p_ + 255) : s_.size();
    size_t at = p_;
    while (!wrapper.Finished()) {
      if (at >= end) {
        // For *.MSG this can be the end of the 255-byte block with text still to come; the line
        // ends there all the same.
        wrapper.EndOfText(static_cast<int64_t>(at));
        break;
      }
      const size_t span = std::min(end - at, random_.Pick(1, 40));
      at += wrapper.Take(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s_.data()) + at, span),
                         static_cast<int64_t>(at));
    }
    // The next line can start before the bytes already taken. With limit 12, "alpha beta gamma" is
    // read past the "g", but the cut after the blank puts the next start back at 11.
    p_ = static_cast<size_t>(wrapper.NextPos());
    wrap_ = wrapper.Wrapped();
    if (format_ == LineFormat::kSquish && wrapper.MetTextEnd()) atEnd_ = true;
    return wrapper.TakeLine();
  }
  bool AtTextEnd() const { return format_ == LineFormat::kJam ? p_ >= s_.size() : atEnd_; }
  bool LineWasWrapped() const { return wrap_; }

 private:
  LineFormat format_;
  std::string s_;
  RandomTexts& random_;
  size_t p_ = 0;
  bool wrap_ = false;
  bool atEnd_ = false;
};

TEST(LineWrap, EveryPolicyInAnySpansGivesTheLinesOfItsWalk) {
  RandomTexts random(1701);
  for (const LineFormat format : {LineFormat::kJam, LineFormat::kSquish, LineFormat::kFido}) {
    for (int t = 0; t < 3000; ++t) {
      std::string text = random.Next(600);
      // Squish's text ends at its first NUL.
      if (format == LineFormat::kSquish) text = text.substr(0, text.find('\0'));
      SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", text " + std::to_string(t));
      ReadLineModel model(format, text);
      CoreReader core(format, text, random);
      // A call moves on by at least one character until the end, and one further call may be
      // needed to see it. The bound keeps a model that stands still from looping forever.
      for (size_t call = 0; call < text.size() + 2 && !model.AtTextEnd(); ++call) {
        const uint16_t width = random.Width();
        const std::string want = model.ReadLine(width);
        ASSERT_EQ(core.ReadLine(width), want) << "width " << width;
        ASSERT_EQ(core.LineWasWrapped(), model.LineWasWrapped());
        ASSERT_EQ(core.AtTextEnd(), model.AtTextEnd());
      }
    }
  }
}

TEST(LineWrap, LinesOfOnePolicy) {
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    std::vector<std::string> lines;
    std::vector<bool> wrapped;
  };
  const Case cases[] = {
      {"CR ends a line, NUL and LF are dropped", std::string("one\r\ntw\0o\r", 10), 80,
       {"one", "two"}, {false, false}},
      {"cut after the last blank", "alpha beta gamma\r", 12, {"alpha beta", "gamma"}, {true, false}},
      {"one blank dropped after a cut", "alpha   beta\r", 6, {"alpha", " beta"}, {true, false}},
      {"a word longer than the line", "abcdefghij", 4, {"abcd", "efgh", "ij"}, {true, true, true}},
      {"the soft line end", "ab\x8D" "cd\r", 80, {"ab", "cd"}, {true, false}},
      {"a full line at the text's end is kept", "abc de", 6, {"abc de"}, {true}},
      {"trailing blanks go", "word   \r", 80, {"word"}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    size_t at = 0;
    // The flag of one line decides how the next begins. With limit 6, "alpha   beta" is cut at
    // position 6; the next line drops the blank there, keeps the one at 7 and gives " beta".
    bool wrapped = false;
    std::vector<std::string> lines;
    std::vector<bool> flags;
    // The limit of 20 lines ends the loop if the position stops moving.
    while (at < c.text.size() && lines.size() < 20) {
      // The last flag is what keeps "abc de" whole at limit 6: no character follows, so there is
      // no cut at the blank.
      LineWrapper wrapper({c.limit, true, true}, wrapped);
      at += wrapper.Take(std::span<const uint8_t>(bytes + at, c.text.size() - at), static_cast<int64_t>(at));
      // This is called even when a CR has already finished the line, and the expected lines need
      // the next position to stay just after that CR.
      wrapper.EndOfText(static_cast<int64_t>(c.text.size()));
      at = static_cast<size_t>(wrapper.NextPos());
      wrapped = wrapper.Wrapped();
      flags.push_back(wrapped);
      lines.push_back(wrapper.TakeLine());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(flags, c.wrapped);
  }
}

}  // namespace
}  // namespace vantrel::testing
