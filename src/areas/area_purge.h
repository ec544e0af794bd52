// Purging and packing a message area by its spec: deleting the oldest
// messages beyond limits of age and count, and rewriting the area's files
// without the space deleted messages still take. Both hold the area lock
// for the whole operation, so a tosser or reader that locks waits for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "area_pack.h"
#include "export.h"
#include "status.h"

namespace vantrel {

struct PurgeOptions {
  // Messages written more than this many days before today go; unset: the
  // area's own limit where its format keeps one (Squish), else none. 0 is
  // no limit.
  std::optional<uint32_t> keepDays;
  // The oldest messages beyond this many go; unset and 0 as for keepDays.
  std::optional<uint32_t> maxMessages;
  // Only tells what would go.
  bool dryRun = false;
};

struct PurgeReport {
  Status status;
  // The limits applied (0: none) and the messages at the start of the area
  // no purge deletes (Squish's skip count).
  uint32_t keepDays = 0;
  uint32_t maxMessages = 0;
  uint32_t skipCount = 0;
  // Messages before the purge, and those deleted (or, for a dry run, that
  // would be), with the lowest and highest of their numbers as they were.
  uint64_t messages = 0;
  uint64_t removed = 0;
  int32_t firstRemoved = 0;
  int32_t lastRemoved = 0;
};

// Deletes the messages of the area `spec` beyond the limits, oldest first:
// those older than keepDays by the date they were written (a message whose
// date cannot be read is kept), then the lowest numbered beyond
// maxMessages. An area with a message it cannot read is not purged.
VANTREL_EXPORT PurgeReport PurgeArea(const std::string& spec, const PurgeOptions& options,
                      const ProgressSink& progress = {});

struct PackReport {
  Status status;
  PackResult result;
};

// Packs the area `spec` (see PackResult). A *.MSG area has no deleted
// space: nothing is done and `result.packable` is false.
VANTREL_EXPORT PackReport PackArea(const std::string& spec, bool dryRun, const ProgressSink& progress = {});

}  // namespace vantrel
