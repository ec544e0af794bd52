// The word wrap every format's ReadLine shares. A line is taken from the
// text as the format delivers it, in one or more spans of bytes: NUL and LF
// are dropped, CR ends the line, the soft line end (0x8D) ends it too, and a
// line that grows past its limit is cut after its last blank (without one,
// at the limit). One blank is dropped at the start of a line that continues
// a cut one; trailing blanks are removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vantrel {

inline constexpr uint8_t kSoftLineEnd = 0x8D;

// Where the formats differ.
struct LineWrapPolicy {
  // Most characters a line holds; at least 1, so that every line moves on.
  size_t limit = 1;
  // The soft line end leaves the line marked as cut (JAM, *.MSG) or as
  // ended (Squish).
  bool softEndWraps = true;
  // A full line looks at the byte after it first: when the text ends there
  // it is kept whole (JAM, Squish); otherwise it is cut at once (*.MSG).
  bool fullLineLooksAhead = true;
};

class LineWrapper {
 public:
  // `continued`: the previous line was cut (the wrap flag on entry).
  LineWrapper(const LineWrapPolicy& policy, bool continued)
      : policy_(policy), continued_(continued) {
    if (policy_.limit == 0) policy_.limit = 1;
    if (policy_.limit > sizeof small_) {
      big_ = std::make_unique<char[]>(policy_.limit);
      line_ = big_.get();
    }
  }

  // Takes bytes from `bytes`, which start at text position `pos`, until the
  // line is finished; how many it took. A byte it only looked at is not
  // taken.
  size_t Take(std::span<const uint8_t> bytes, int64_t pos);
  // The text has no bytes at `pos` and after: the line is finished with
  // what it holds.
  void EndOfText(int64_t pos);

  bool Finished() const { return finished_; }
  // Once finished: whether the line was cut rather than ended by CR (the
  // wrap flag), whether the text's end was met, and where the next line
  // starts.
  bool Wrapped() const { return wrapped_; }
  bool MetTextEnd() const { return metEnd_; }
  int64_t NextPos() const { return next_; }
  // The line, trailing blanks removed.
  std::string TakeLine();

 private:
  void Cut(int64_t at);

  LineWrapPolicy policy_;
  bool continued_;
  bool droppedBlank_ = false;
  // The line is built in `small_` (the lines of JAM and *.MSG always fit),
  // or in `big_` for a longer limit.
  char small_[256];
  std::unique_ptr<char[]> big_;
  char* line_ = small_;
  size_t length_ = 0;
  size_t breakLength_ = std::string::npos;  // the line up to its last blank
  int64_t breakPos_ = 0;                     // the position after that blank
  bool finished_ = false;
  bool wrapped_ = true;
  bool metEnd_ = false;
  int64_t next_ = 0;
};

}  // namespace vantrel
