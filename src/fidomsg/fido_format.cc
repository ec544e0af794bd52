#include "fidomsg/fido_format.h"

#include <new>

#include "fidomsg/fido_check.h"
#include "fidomsg/fido_message_base.h"

namespace vantrel {

namespace {

std::unique_ptr<MessageBase> MakeFido() {
  try {
    return std::make_unique<FidoMessageBase>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string FidoPathProblem(const MessageBase&) { return ""; }

const char* FidoStatusText(uint16_t code) {
  switch (code) {
    case kFidoNoMessageFile: return "no such message file";
    case kFidoNoAreaDir: return "the area directory does not exist";
    case kFidoCannotOpenMessage: return "a message file cannot be opened";
    case kFidoNoTempName:
    case kFidoCannotOpenTemp: return "no temporary file can be made in the area directory";
    case kFidoNothingToSave: return "no message is being built";
    case kFidoAreaFull: return "the area holds message 31999, the highest *.MSG number";
    default: return nullptr;
  }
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
    .keepsMailKind = false,
    .addressLines = AddressLines::kWrittenForNetmail,
    .writesDirectFlagsLine = true,
    .make = MakeFido,
    .pathProblem = FidoPathProblem,
    .check = CheckFidoArea,
    .statusText = FidoStatusText,
};

}  // namespace vantrel
