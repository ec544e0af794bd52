// The cause of a failed area operation as every command of vantrel-area
// names it.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::area_tool {

// "access denied (error 5)": the meaning the area's format gives `code`
// first, then the shared DOS error words; a refused area lock is named as
// such. `spec` picks the format.
std::string Cause(uint16_t code, const std::string& spec);

// Whether `code`, that of an area that would not open as not found, says
// only that nothing is there: no file or directory, or the format's own
// word for a missing file. A system error (access denied, a directory
// where a file belongs) is not, and is named instead.
bool NothingThere(uint16_t code, const std::string& spec);

// What every command says of an area that is not there, and how to make
// it: "cannot open area SPEC: no such area; vantrel-area create SPEC makes one".
std::string NoSuchAreaText(const std::string& spec);

// Whether the area of `spec` is not there at all (it does not open, and
// only for want of its files).
bool AreaIsMissing(const std::string& spec);

}  // namespace vantrel::area_tool
