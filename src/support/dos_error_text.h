// What the DOS error codes of the file services mean, in the words every
// program of this system reports them with. A message-base format that
// gives a code a meaning of its own describes it itself (the format
// registry's status texts); this table is for the shared codes.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// "no such file", "access denied", ...; nullptr for a code without a name.
const char* DosErrorName(uint16_t code);

// DosErrorName, or "error N" for a code without a name.
std::string DosErrorText(uint16_t code);

}  // namespace vantrel
