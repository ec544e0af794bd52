// The start-up banner: an ANSI screen of 22 lines for the standard output
// stream, with the program's logo box (version label on row 8) and the
// status box on rows 14 to 17, columns 8 to 66.
#pragma once

#include <string>
#include <vector>

namespace vantrel::run {

// The 22 lines, CP437, each at most 80 bytes; a line that stops in the
// middle of a drawn row ends with ESC[s and the next begins with ESC[u.
std::vector<std::string> BannerLines();
// The one-line summary for a standard output that is not a terminal.
std::string BannerPlainLine();

}  // namespace vantrel::run
