// The texts of the last-call record come from the remote system's
// handshake, so a remote site chooses them. Before they are padded into a
// display file, every byte that a terminal or the BBS program would act on
// is made a "." there, one byte for one, so the columns stay exact.
#pragma once

#include <cstdint>
#include <string>

#include "run/frontdoor_files.h"

namespace vantrel::run {

// `text` with every control character (below 32, and 127) and every
// character of `introducers` replaced by ".".
std::string SafeCallerText(const std::string& text, const std::string& introducers);

// `own` with its four texts made safe for the display files of `bbsType`
// (the introducers of that program's codes, see bbs_codes.h); the counters
// are left as they are.
LastCallRecord ShownLastCall(const LastCallRecord& own, uint8_t bbsType);

}  // namespace vantrel::run
