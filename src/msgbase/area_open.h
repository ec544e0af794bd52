// Opening a message area by an area specification: a type letter (J for
// JAM, S for Squish, F for *.MSG, either case) followed by the area path.
// This is the only place that knows the concrete formats.
#pragma once

#include <memory>
#include <string>

#include "message_base.h"

namespace vantrel {

using MessageArea = std::unique_ptr<MessageBase>;

// Constructs the class the type letter selects and gives it the path;
// opens nothing. A path longer than the format holds (AreaPathLimit) gives
// false and no object.
bool MakeMessageArea(MessageArea& area, const std::string& spec);
// MakeMessageArea, then OpenArea; true when the area is open.
bool OpenMessageArea(MessageArea& area, const std::string& spec);
// CloseArea, then DisposeMessageArea; true when CloseArea returned 0.
bool CloseMessageArea(MessageArea& area);
// Destroys the object, if any, and clears the reference.
void DisposeMessageArea(MessageArea& area);

}  // namespace vantrel
