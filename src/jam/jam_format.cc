/*
 * Fills the table entry that ties the generic area interface to the JAM code, with small adapters
 * where a plain function pointer has to reach a method of the area object.
 */
#include "jam/jam_format.h"

#include "jam/jam_check.h"
#include "jam/jam_pack.h"
#include "jam/jam_message_base.h"
#include "jam/jam_status.h"

namespace vantrel {

namespace {

// The base path leaves room for the extension of each area file.
std::string JamPathProblem(const MessageBase&) { return ""; }

// The texts are string literals, so the pointer stays valid and must not be freed. A code without
// a case gives null, so test the result before using it as a string.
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

// LastStatus is not virtual, hence the downcast. It is unchecked: area must really be a
// JamMessageBase, otherwise the behaviour is undefined.
uint16_t JamLastStatus(const MessageBase& area) {
  return static_cast<const JamMessageBase&>(area).LastStatus();
}

bool JamHoldsArea(MessageBase& area) { return area.AreaExists(); }

}  // namespace

// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what lets other files link to this one. Designated initializers must keep the member
// order of AreaFormat.
const AreaFormat kJamFormat = {
    .letter = 'J',
    .name = "JAM",
    .settingsNumber = 2,
    .pathLimit = 124,
    .textLimit = 0,
    .oneFilePerMessage = false,
    .storedDespite = 0,
    .keepsMailKind = true,
    .addressLines = AddressLines::kHeaderFields,
    .writesDirectFlagsLine = false,
    .make = MakeAreaObject<JamMessageBase>,
    .pathProblem = JamPathProblem,
    .check = CheckJamArea,
    .statusText = JamStatusText,
    .lastStatus = JamLastStatus,
    .holdsArea = JamHoldsArea,
    .pack = PackJamArea,
    .storedLimits = nullptr,
    .deleteMany = nullptr,
};

}  // namespace vantrel
