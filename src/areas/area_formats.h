// The format registry: every message-base format this library holds, one
// entry each. Opening, creating and checking an area by its spec, and every
// question of what a type letter means, go through it.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "msgbase/area_format.h"

namespace vantrel {

// Every format, in the order they are listed to a user (J, S, F).
std::span<const AreaFormat* const> AreaFormats();
// The format of a type letter in either case; nullptr for none.
const AreaFormat* FindAreaFormat(char typeLetter);
// The format of the messageBaseType value of the run's settings; nullptr
// for none.
const AreaFormat* FindAreaFormatBySettings(uint8_t settingsNumber);
// "J (JAM), S (Squish), F (*.MSG)": the letters there are.
std::string AreaFormatLetters();
// A new object of the format's class with `path` given to it; false and no
// object when the format's `make` gives none (memory ran out). Opens
// nothing.
bool MakeFormatArea(const AreaFormat& format, std::unique_ptr<MessageBase>& area,
                    const std::string& path);

}  // namespace vantrel
