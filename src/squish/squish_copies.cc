#include "squish/squish_copies.h"

#include <algorithm>
#include <tuple>

#include "support/file_access.h"

namespace vantrel {

namespace {

constexpr uint32_t kChunk = 64 * 1024;

// A message as the search knows it: its sizes and a digest of its bytes;
// equal messages have equal keys, and equal keys are compared byte by byte.
struct Key {
  uint32_t messageLength = 0;
  uint32_t controlLength = 0;
  uint64_t digest = 0;
  auto Tie() const { return std::tie(messageLength, controlLength, digest); }
  bool operator<(const Key& other) const { return Tie() < other.Tie(); }
  bool operator==(const Key& other) const { return Tie() == other.Tie(); }
};

class Comparer {
 public:
  Comparer(SquishFile& data, uint32_t frameHeaderSize)
      : data_(data), frameHeaderSize_(frameHeaderSize), a_(kChunk), b_(kChunk) {}

  uint16_t Digest(const SquishMessageAt& m, Key* key) {
    // FNV-1a over the message bytes.
    uint64_t digest = 0xCBF29CE484222325ull;
    for (uint32_t done = 0; done < m.messageLength;) {
      const uint32_t n = std::min(kChunk, m.messageLength - done);
      if (uint16_t rc = data_.ReadExact(Body(m) + done, a_.data(), n)) return rc;
      for (uint32_t i = 0; i < n; ++i) digest = (digest ^ a_[i]) * 0x100000001B3ull;
      done += n;
    }
    *key = Key{m.messageLength, m.controlLength, digest};
    return kDosOk;
  }

  // Whether two messages of the same key hold the same bytes.
  uint16_t Same(const SquishMessageAt& x, const SquishMessageAt& y, bool* same) {
    *same = false;
    for (uint32_t done = 0; done < x.messageLength;) {
      const uint32_t n = std::min(kChunk, x.messageLength - done);
      if (uint16_t rc = data_.ReadExact(Body(x) + done, a_.data(), n)) return rc;
      if (uint16_t rc = data_.ReadExact(Body(y) + done, b_.data(), n)) return rc;
      if (!std::equal(a_.begin(), a_.begin() + n, b_.begin())) return kDosOk;
      done += n;
    }
    *same = true;
    return kDosOk;
  }

 private:
  uint32_t Body(const SquishMessageAt& m) const { return m.offset + frameHeaderSize_; }

  SquishFile& data_;
  uint32_t frameHeaderSize_;
  std::vector<uint8_t> a_, b_;
};

}  // namespace

uint16_t FindSecondCopies(SquishFile& data, uint32_t frameHeaderSize,
                          const std::vector<SquishMessageAt>& chain,
                          const std::vector<SquishMessageAt>& indexed,
                          std::vector<std::pair<uint32_t, uint32_t>>* copies) {
  copies->clear();
  if (chain.empty() || indexed.empty()) return kDosOk;
  Comparer compare(data, frameHeaderSize);
  // The indexed frames by key; each is matched once at most.
  struct Candidate {
    Key key;
    size_t at = 0;  // in `indexed`
    bool matched = false;
  };
  std::vector<Candidate> candidates(indexed.size());
  for (size_t i = 0; i < indexed.size(); ++i) {
    if (uint16_t rc = compare.Digest(indexed[i], &candidates[i].key)) return rc;
    candidates[i].at = i;
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
  for (const SquishMessageAt& frame : chain) {
    Key key;
    if (uint16_t rc = compare.Digest(frame, &key)) return rc;
    auto it = std::lower_bound(candidates.begin(), candidates.end(), key,
                               [](const Candidate& c, const Key& k) { return c.key < k; });
    for (; it != candidates.end() && it->key == key; ++it) {
      if (it->matched) continue;
      bool same = false;
      if (uint16_t rc = compare.Same(frame, indexed[it->at], &same)) return rc;
      if (!same) continue;
      it->matched = true;
      copies->emplace_back(frame.offset, indexed[it->at].offset);
      break;
    }
  }
  return kDosOk;
}

}  // namespace vantrel
