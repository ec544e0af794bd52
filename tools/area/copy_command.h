// vantrel-area copy: every message of one area saved into another, of the
// same or another format, with what the target could not hold reported per
// message.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "areas/area.h"

namespace vantrel::area_tool {

// The message as it is to be saved into an area of `targetLetter`'s format:
// without its number, and without the control lines that format writes of
// its own from the header (INTL, FMPT and TOPT of a netmail, the DIR of a
// FLAGS line in *.MSG; JAM keeps the addresses apart), which would
// otherwise stand twice. A message addressed to a node, or that carries
// INTL, FMPT or TOPT, is netmail.
Message ForTarget(Message msg, char targetLetter);

// Copies the messages of `source` that exist when the copy starts, in order,
// into `target`. For each message the target did not keep whole, one line
// "message K (now N): LOSS; LOSS" goes to `out`, at the end "copied M of M
// messages". A failure stops the copy with "copied N of M; stopped at
// message K: CAUSE" on `err` (`cause` words a failed Status) and false.
bool CopyMessages(Area& source, Area& target, std::ostream& out, std::ostream& err,
                  const std::function<std::string(const Status&)>& cause);

}  // namespace vantrel::area_tool
