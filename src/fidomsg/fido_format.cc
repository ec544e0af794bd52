#include "fidomsg/fido_format.h"

#include "fidomsg/fido_check.h"
#include "fidomsg/fido_message_base.h"

namespace vantrel {

namespace {

std::string FidoPathProblem(const MessageBase&) { return ""; }

const char* FidoStatusText(uint16_t code) {
  switch (code) {
    case kFidoNoMessageFile: return "no such message file";
    case kFidoNoAreaDir: return "the area directory does not exist";
    case kFidoCannotOpenMessage: return "a message file cannot be opened";
    case kFidoNoTempName:
    case kFidoCannotOpenTemp: return "no temporary file can be made in the area directory";
    case kFidoNothingToSave: return "no message is being built";
    case kFidoAreaFull: return "the area holds message 31,999, the highest number a *.MSG area takes";
    default: return nullptr;
  }
}

uint16_t FidoLastStatus(const MessageBase& area) {
  return static_cast<const FidoMessageBase&>(area).LastStatus();
}

bool FidoHoldsArea(MessageBase& area) { return static_cast<FidoMessageBase&>(area).AreaDirHoldsEntries(); }

// One file per message: a deleted message is a file gone, so nothing is
// left to give back. Renumbering the files would break the reply links and
// the users' last-read numbers, so a pack leaves the area as it is.
PackResult PackFidoArea(const std::string&, bool, const ProgressSink&) {
  PackResult result;
  result.packable = false;
  return result;
}

}  // namespace

const AreaFormat kFidoFormat = {
    .letter = 'F',
    .name = "*.MSG",
    .settingsNumber = 1,
    // The area directory before its closing backslash.
    .pathLimit = 110,
    .textLimit = 0,
    .oneFilePerMessage = true,
    .storedDespite = 0,
    .keepsMailKind = false,
    .addressLines = AddressLines::kWrittenForNetmail,
    .writesDirectFlagsLine = true,
    .make = MakeAreaObject<FidoMessageBase>,
    .pathProblem = FidoPathProblem,
    .check = CheckFidoArea,
    .statusText = FidoStatusText,
    .lastStatus = FidoLastStatus,
    .holdsArea = FidoHoldsArea,
    .pack = PackFidoArea,
    .storedLimits = nullptr,
    .deleteMany = nullptr,
};

}  // namespace vantrel
