// Putting a finished file in place of another in one step.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Moves the file `from` onto `to`, replacing `to` if it exists, so that a
// reader sees either the old or the new file and never a mix. `from` is
// flushed to disk first, `to`'s permission bits carry over, and the
// directory entry is flushed after the rename. Both paths are DOS-style
// paths of the current platform and should name the same directory.
// Returns a DOS error code (0 on success); on failure `from` stays.
uint16_t ReplaceFileAtomically(const std::string& from, const std::string& to);

}  // namespace vantrel
