// Packing a message area: rewriting its files without the space that
// deleted messages still take. Each format packs its own files; the result
// is the same for all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

// Told how far a long operation got: `done` of `total` steps (messages).
using ProgressSink = std::function<void(uint64_t done, uint64_t total)>;

struct PackResult {
  // 0 when the area was packed (or, for a dry run, could be); otherwise the
  // DOS code or the format's own code that stopped it. A pack that stopped
  // leaves the area as it was: every message where it was.
  uint16_t status = 0;
  // The messages the area holds, before and after alike.
  uint64_t messages = 0;
  // Deleted messages whose space was (or would be) given back: JAM headers
  // marked deleted and headers no index record names, Squish free frames.
  uint64_t deletedRemoved = 0;
  // The size of the area's files before and after (for a dry run: what they
  // would be).
  uint64_t bytesBefore = 0;
  uint64_t bytesAfter = 0;
  // False when the format keeps no deleted space at all (one file per
  // message): nothing was done.
  bool packable = true;
  // What stopped the pack, in a few words, where the status alone does not
  // tell ("message 12: header signature").
  std::string what;
};

// The limits on age and count an area keeps for its purger (Squish); all 0
// where the format keeps none.
struct StoredLimits {
  uint32_t maxMessages = 0;
  uint32_t keepDays = 0;
  // Messages at the start of the area that no purge deletes.
  uint32_t skipCount = 0;
};

}  // namespace vantrel
