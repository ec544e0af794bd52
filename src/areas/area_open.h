// Opening a message area by an area spec: a type letter (J for
// JAM, S for Squish, F for *.MSG, either case) followed by the area path.
// The formats themselves are found through the format registry.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "area_check.h"
#include "area_pack.h"
#include "export.h"
#include "message_base.h"

namespace vantrel {

using MessageArea = std::unique_ptr<MessageBase>;

// Constructs the class the type letter selects and gives it the path;
// opens nothing. A path longer than the format holds (AreaPathLimit) gives
// false and no object.
VANTREL_EXPORT bool MakeMessageArea(MessageArea& area, const std::string& spec);
// MakeMessageArea, then OpenArea; true when the area is open.
VANTREL_EXPORT bool OpenMessageArea(MessageArea& area, const std::string& spec);
// CloseArea, then DisposeMessageArea; true when CloseArea returned 0.
VANTREL_EXPORT bool CloseMessageArea(MessageArea& area);
// Destroys the object, if any, and clears the reference.
VANTREL_EXPORT void DisposeMessageArea(MessageArea& area);

// The name of the format the type letter (either case) selects: "JAM",
// "Squish", "*.MSG"; "" for a letter that selects none.
VANTREL_EXPORT const char* AreaFormatName(char typeLetter);
// The most characters of text one message of the letter's format holds,
// control lines written into the text and line ends counted (Squish:
// 34,000); 0 where the format sets no such limit.
VANTREL_EXPORT size_t AreaTextLimit(char typeLetter);
// "" when the path of the area made by MakeMessageArea fits its format in
// the form the format keeps it (Squish makes a relative path absolute
// first), else why not.
VANTREL_EXPORT std::string AreaPathProblem(const MessageBase& area);

// Checks the area named by `spec` (type letter, then the area path). With
// `repair`, takes the area's lock and mends what the format can mend from
// what is intact (counters, index); the problems found are still reported.
VANTREL_EXPORT AreaCheck CheckMessageArea(const std::string& spec, bool repair);
// The same, telling `progress` how far the check got: `done` of `total`
// steps (messages), from 0 on again for each stage of a format that reads
// its area in stages.
VANTREL_EXPORT AreaCheck CheckMessageArea(const std::string& spec, bool repair,
                                          const ProgressSink& progress);

}  // namespace vantrel
