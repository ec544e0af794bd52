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

}  // namespace vantrel::area_tool
