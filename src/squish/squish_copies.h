// Telling the second copies of messages in a Squish data file: a pack puts
// a copy of every message frame behind the old end and switches the index
// and the message chain onto the copies one file at a time, so a pack
// stopped in between leaves the index naming one copy of each message and
// the chain the other. A copy holds its message byte for byte.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "squish/squish_file.h"

namespace vantrel {

// A message frame: where it is and what its frame header says it holds.
struct SquishMessageAt {
  uint32_t offset = 0;
  uint32_t messageLength = 0;
  uint32_t controlLength = 0;
};

// Of the frames `chain` (frames the message chain runs over that no index
// entry names), those that hold the same message as one of `indexed`
// (frames index entries name that the chain does not run over), each of
// `indexed` matched at most once: pairs of (chain frame, indexed frame)
// offsets, in the order of `chain`. Messages are compared byte for byte:
// the message header, the control information and the text. A read that
// fails ends the search with its code.
uint16_t FindSecondCopies(SquishFile& data, uint32_t frameHeaderSize,
                          const std::vector<SquishMessageAt>& chain,
                          const std::vector<SquishMessageAt>& indexed,
                          std::vector<std::pair<uint32_t, uint32_t>>* copies);

}  // namespace vantrel
