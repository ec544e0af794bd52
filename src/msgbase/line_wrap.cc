#include "msgbase/line_wrap.h"

#include <algorithm>
#include <array>

#include "msgbase/message_base.h"

namespace vantrel {

namespace {

// The bytes that go into a line as they are, taken in runs: all but NUL,
// LF, CR, the soft line end and the blank.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const uint8_t b : {uint8_t{0}, uint8_t{kLF}, uint8_t{kCR}, kSoftLineEnd, uint8_t{' '}}) {
    plain[b] = false;
  }
  return plain;
}();

}  // namespace

LineWrapper::LineWrapper(const LineWrapPolicy& policy, bool continued)
    : policy_(policy), continued_(continued) {
  policy_.limit = std::max<size_t>(policy_.limit, 1);
  line_.reserve(std::min<size_t>(policy_.limit, 256));
}

void LineWrapper::Cut(int64_t at) {
  finished_ = true;
  wrapped_ = true;
  if (breakLength_ != std::string::npos) {
    line_.resize(breakLength_);
    next_ = breakPos_;
  } else {
    // One word fills the line: it is broken at the limit.
    next_ = at;
  }
}

size_t LineWrapper::Take(std::span<const uint8_t> bytes, int64_t pos) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n && !finished_) {
    if (line_.size() >= policy_.limit) {
      // Full, and the text goes on: the byte at i is looked at, not taken.
      Cut(pos + static_cast<int64_t>(i));
      return i;
    }
    // A run of plain bytes, as far as the line has room.
    const size_t stop = std::min(n, i + (policy_.limit - line_.size()));
    size_t j = i;
    while (j < stop && kPlain[bytes[j]]) ++j;
    if (j > i) {
      line_.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
      i = j;
    } else {
      const uint8_t b = bytes[i++];
      if (b == kCR) {
        finished_ = true;
        wrapped_ = false;
        next_ = pos + static_cast<int64_t>(i);
        return i;
      }
      if (b == kSoftLineEnd) {
        finished_ = true;
        wrapped_ = policy_.softEndWraps;
        next_ = pos + static_cast<int64_t>(i);
        return i;
      }
      if (b == ' ') {
        if (continued_ && line_.empty() && !droppedBlank_) {
          droppedBlank_ = true;  // the blank the cut line ended at
        } else {
          line_.push_back(' ');
          breakLength_ = line_.size();
          breakPos_ = pos + static_cast<int64_t>(i);
        }
      }
      // NUL and LF are dropped.
    }
    if (line_.size() >= policy_.limit && !policy_.fullLineLooksAhead) {
      Cut(pos + static_cast<int64_t>(i));
      return i;
    }
  }
  return i;
}

void LineWrapper::EndOfText(int64_t pos) {
  if (finished_) return;
  finished_ = true;
  wrapped_ = true;
  metEnd_ = true;
  next_ = pos;
}

std::string LineWrapper::TakeLine() {
  while (!line_.empty() && line_.back() == ' ') line_.pop_back();
  return std::move(line_);
}

}  // namespace vantrel
