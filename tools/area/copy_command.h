// vantrel-area copy: every message of one area saved into another, of the
// same or another format, with what the target could not hold reported per
// message. The copy rules themselves are the library's (areas/area_copy.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "areas/area.h"
#include "areas/area_copy.h"

namespace vantrel::area_tool {

struct CopyRun {
  CopyOptions options;
  // Pass over damaged messages (each named) instead of stopping at the
  // first.
  bool skipDamaged = false;
  // Words a failed Status of the target.
  std::function<std::string(const Status&)> cause;
  // Words a message of the source that could not be read ("damaged (header
  // signature)").
  std::function<std::string(const ReadFault&)> fault;
  // Called after each message of the source, with how many of how many are
  // done; may be empty.
  std::function<void(int64_t done, int64_t total)> step;
  // Called before each line the copy writes, so that a progress line drawn
  // by `step` is cleared first; may be empty.
  std::function<void()> beforeLine;
};

// Copies the messages of `source` that exist when the copy starts, in order,
// into `target`. For each message the target did not keep whole, one line
// "message K (now N): LOSS; LOSS" goes to `out`, at the end "copied M of M
// messages". A failure, or a damaged message without skipDamaged, stops the
// copy with "copied N of M; stopped at message K: CAUSE" on `err` and false;
// with skipDamaged each one is named on `err` and the result is false too.
bool CopyMessages(Area& source, Area& target, std::ostream& out, std::ostream& err,
                  const CopyRun& run);

}  // namespace vantrel::area_tool
