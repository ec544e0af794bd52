// The line walks of the three formats' ReadLine, one character at a time,
// as each format read its text before the formats shared one word-wrap
// core: the expectations the core and every ReadLine built on it are held
// to, byte for byte, on random texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "msgbase/message_base.h"

namespace vantrel::testing {

// The formats differ in four things: the longest line, whether the soft
// line end leaves the line marked as cut, whether a full line looks at the
// character after it before it is cut at its last blank, and when the
// text's end is seen.
enum class LineFormat { kJam, kSquish, kFido };

// A text as its format's ReadChar delivers it, read line by line.
class ReadLineModel {
 public:
  ReadLineModel(LineFormat format, std::string text) : format_(format), s_(std::move(text)) {}

  std::string ReadLine(uint16_t maxLen) {
    switch (format_) {
      case LineFormat::kJam: return Walk(std::clamp<size_t>(maxLen, 1, 255), true);
      case LineFormat::kSquish: return Walk(maxLen == 0 ? 1 : maxLen, false);
      case LineFormat::kFido: return FidoWalk(std::clamp<size_t>(maxLen, 1, 254));
    }
    return {};
  }
  // JAM's end is its read position; Squish and *.MSG see it when a read
  // meets it.
  bool AtTextEnd() const { return format_ == LineFormat::kJam ? p_ >= s_.size() : atEnd_; }
  bool LineWasWrapped() const { return wrap_; }

 private:
  static constexpr char kSoft = static_cast<char>(0x8D);

  static std::string TrimRight(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }

  // JAM and Squish: a full line reads one more character; when there is
  // one, the line is cut after its last blank (or at the limit, the extra
  // character starting the next line).
  std::string Walk(size_t limit, bool softKeepsWrap) {
    const bool continued = wrap_;
    wrap_ = true;
    std::string line;
    size_t breakLen = std::string::npos;
    size_t breakPos = 0;
    bool dropped = false;
    for (;;) {
      if (p_ >= s_.size()) {
        atEnd_ = true;
        break;
      }
      if (line.size() == limit) {
        if (breakLen != std::string::npos) {
          line.resize(breakLen);
          p_ = breakPos;
        }
        break;
      }
      const char c = s_[p_++];
      if (c == '\0' || c == '\n') continue;
      if (c == '\r') {
        wrap_ = false;
        break;
      }
      if (c == kSoft) {
        wrap_ = softKeepsWrap;
        break;
      }
      if (c == ' ' && continued && line.empty() && !dropped) {
        dropped = true;
        continue;
      }
      line.push_back(c);
      if (c == ' ') {
        breakLen = line.size();
        breakPos = p_;
      }
    }
    return TrimRight(line);
  }

  // *.MSG: a look-ahead block of 255 bytes; a full line is cut after its
  // last blank without looking further, and a block used up ends the line.
  std::string FidoWalk(size_t limit) {
    bool continuing = wrap_;
    wrap_ = true;
    if (p_ >= s_.size()) {
      atEnd_ = true;
      return {};
    }
    const size_t blockEnd = std::min(s_.size(), p_ + 255);
    std::string line;
    size_t breakLen = std::string::npos;
    size_t breakPos = 0;
    bool finished = false;
    while (!finished && line.size() < limit) {
      if (p_ == blockEnd) {
        finished = true;
        break;
      }
      const char c = s_[p_++];
      if (c == '\0' || c == '\n') continue;
      if (c == '\r') {
        finished = true;
        wrap_ = false;
      } else if (c == kSoft) {
        finished = true;
      } else if (c == ' ' && line.empty() && continuing) {
        continuing = false;
      } else {
        line.push_back(c);
        if (c == ' ') {
          breakLen = line.size();
          breakPos = p_;
        }
      }
    }
    if (!finished && breakLen != std::string::npos) {
      line.resize(breakLen);
      p_ = breakPos;
    }
    return TrimRight(line);
  }

  LineFormat format_;
  std::string s_;
  size_t p_ = 0;
  bool wrap_ = false;
  bool atEnd_ = false;
};

// Random message texts with what makes wrapping hard: words and blanks of
// every length, runs of blanks, words longer than any line, CR, LF, NUL,
// the soft line end and other bytes.
class RandomTexts {
 public:
  explicit RandomTexts(uint32_t seed) : rng_(seed) {}

  std::string Next(size_t maxLength = 1500) {
    std::string s;
    const size_t length = Pick(0, maxLength);
    while (s.size() < length) {
      const size_t kind = Pick(0, 99);
      if (kind < 55) {
        s.append(Pick(1, kind < 2 ? 300 : 12), static_cast<char>('a' + Pick(0, 25)));
      } else if (kind < 75) {
        s.append(Pick(1, kind < 58 ? 6 : 1), ' ');
      } else if (kind < 85) {
        s.push_back('\r');
      } else if (kind < 89) {
        s.push_back('\n');
      } else if (kind < 91) {
        s.push_back('\0');
      } else if (kind < 95) {
        s.push_back(static_cast<char>(0x8D));
      } else {
        s.push_back(static_cast<char>(Pick(1, 255)));
      }
    }
    return s;
  }

  // A line width as readers ask for it: mostly usual ones, some at and
  // past the formats' limits, 0 and 1.
  uint16_t Width() {
    static constexpr uint16_t kUsual[] = {0, 1, 2, 5, 20, 72, 79, 80, 253, 254, 255, 256, 300};
    if (Pick(0, 1) == 0) return kUsual[Pick(0, std::size(kUsual) - 1)];
    return static_cast<uint16_t>(Pick(1, 300));
  }

  size_t Pick(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(rng_);
  }

 private:
  std::mt19937 rng_;
};

// The current message of `area` read line by line with random widths,
// each line, its wrap flag and the text's end compared with the model of
// the format over the characters ReadChar delivers.
inline void ExpectLinesAsTheModel(MessageBase& area, LineFormat format, RandomTexts& random) {
  area.RewindText();
  std::string text;
  for (size_t bound = 0; bound < 1000000; ++bound) {
    if (format == LineFormat::kJam) {
      if (area.AtTextEnd()) break;
      text += area.ReadChar();
    } else {
      const char c = area.ReadChar();
      if (area.AtTextEnd()) break;
      text += c;
    }
  }
  ReadLineModel model(format, text);
  area.RewindText();
  for (size_t call = 0; call < text.size() + 2 && !model.AtTextEnd(); ++call) {
    const uint16_t width = random.Width();
    SCOPED_TRACE("line " + std::to_string(call) + ", width " + std::to_string(width));
    const std::string want = model.ReadLine(width);
    ASSERT_EQ(area.ReadLine(width), want);
    ASSERT_EQ(area.LineWasWrapped(), model.LineWasWrapped());
    ASSERT_EQ(area.AtTextEnd(), model.AtTextEnd());
  }
  EXPECT_TRUE(area.AtTextEnd());
}

}  // namespace vantrel::testing
