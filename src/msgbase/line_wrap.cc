#include "msgbase/line_wrap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "msgbase/message_base.h"

namespace vantrel {

namespace {

// The bytes that go into a line as they are, the blank among them: all but
// NUL, LF, CR and the soft line end.
constexpr std::array<bool, 256> kLineByte = [] {
  std::array<bool, 256> taken{};
  taken.fill(true);
  for (const uint8_t b : {uint8_t{0}, uint8_t{kLF}, uint8_t{kCR}, kSoftLineEnd}) taken[b] = false;
  return taken;
}();

}  // namespace

void LineWrapper::Cut(int64_t at) {
  finished_ = true;
  wrapped_ = true;
  if (breakLength_ != std::string::npos) {
    length_ = breakLength_;
    next_ = breakPos_;
  } else {
    // One word fills the line: it is broken at the limit.
    next_ = at;
  }
}

size_t LineWrapper::Take(std::span<const uint8_t> bytes, int64_t pos) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  const size_t limit = policy_.limit;
  size_t i = 0;
  while (i < n && !finished_) {
    if (length_ >= limit) {
      // Full, and the text goes on: the byte at i is looked at, not taken.
      Cut(pos + static_cast<int64_t>(i));
      return i;
    }
    if (p[i] == ' ' && continued_ && length_ == 0 && !droppedBlank_) {
      droppedBlank_ = true;  // the blank the cut line ended at
      ++i;
      continue;
    }
    // The bytes that go into the line, as far as it has room; each blank
    // is where it may be cut.
    const size_t stop = std::min(n, i + (limit - length_));
    size_t j = i;
    while (j < stop && kLineByte[p[j]]) ++j;
    if (j > i) {
      std::memcpy(line_ + length_, p + i, j - i);
      if (const void* blank = memrchr(p + i, ' ', j - i)) {
        const auto at = static_cast<size_t>(static_cast<const uint8_t*>(blank) - p);
        breakLength_ = length_ + (at - i) + 1;
        breakPos_ = pos + static_cast<int64_t>(at) + 1;
      }
      length_ += j - i;
      i = j;
    }
    if (i < stop) {
      const uint8_t b = p[i++];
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
      // NUL and LF are dropped.
    }
    if (length_ >= limit && !policy_.fullLineLooksAhead) {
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
  while (length_ > 0 && line_[length_ - 1] == ' ') --length_;
  return std::string(line_, length_);
}

}  // namespace vantrel
