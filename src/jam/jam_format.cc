#include "jam/jam_format.h"

#include <new>

#include "jam/jam_check.h"
#include "jam/jam_message_base.h"
#include "jam/jam_status.h"

namespace vantrel {

namespace {

std::unique_ptr<MessageBase> MakeJam() {
  try {
    return std::make_unique<JamMessageBase>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The base path leaves room for the extension of each area file.
std::string JamPathProblem(const MessageBase&) { return ""; }

const char* JamStatusText(uint16_t code) {
  switch (code) {
    case kJamNotAnArea: return "not a JAM area";
    case kJamBadHeader: return "the index does not point at this message's header";
    case kJamNoMemory: return "out of memory";
    case kJamNumbersExhausted: return "no message numbers left";
    case kJamHeaderFull: return "control lines, names and subject do not fit one header";
    case kJamFileLimit: return "an area file reached the 4 GiB limit";
    default: return nullptr;
  }
}

}  // namespace

const AreaFormat kJamFormat = {
    .letter = 'J',
    .name = "JAM",
    .settingsNumber = 2,
    .pathLimit = 124,
    .textLimit = 0,
    .oneFilePerMessage = false,
    .keepsMailKind = true,
    .addressLines = AddressLines::kHeaderFields,
    .writesDirectFlagsLine = false,
    .make = MakeJam,
    .pathProblem = JamPathProblem,
    .check = CheckJamArea,
    .statusText = JamStatusText,
};

}  // namespace vantrel
