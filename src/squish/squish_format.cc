/*
 * Fills the one table through which Squish areas are made, checked, packed and asked for their
 * status by way of function pointers. The small functions before it adapt SquishMessageBase to
 * signatures that take a plain MessageBase. SquishLastStatus and SquishDeleteMany cast down
 * without a check, so they must be given a Squish area object, as `.make` builds;
 * SquishPathProblem tests the type first.
 */
#include "squish/squish_format.h"

#include "squish/squish_check.h"
#include "squish/squish_pack.h"
#include "squish/squish_message_base.h"
#include "squish/squish_status.h"

namespace vantrel {

namespace {

// A relative path counts as the absolute base path the area keeps.
std::string SquishPathProblem(const MessageBase& area) {
  const auto* squish = dynamic_cast<const SquishMessageBase*>(&area);
  if (squish != nullptr && squish->BasePath().size() > kSquishBasePathLimit) {
    return "Squish area path longer than " + std::to_string(kSquishBasePathLimit) +
           " characters once made absolute";
  }
  return "";
}

const char* SquishStatusText(uint16_t code) {
  switch (code) {
    case kSquishNoIndex: return "no index file (.sqi)";
    case kSquishAreaExists: return "the area exists already";
    case kSquishPathTooLong: return "the base path does not fit 80 characters";
    case kSquishNoMemory: return "out of memory";
    case kSquishBadHeader: return "not a Squish area (base header)";
    case kSquishDamaged: return "the area is damaged; vantrel-area check shows where";
    case kSquishIdsExhausted: return "no message ids left";
    // The same code stands in the table as `.storedDespite`: a nonzero status after which the
    // message is nevertheless in the area.
    case kSquishStoredUntrimmed:
      return "the message is stored, but trimming the area to its maximum failed "
             "(the next save tries again)";
    case kSquishRepairRefused:
      return "the repair would lose a message the area holds; nothing was changed";
    // Codes outside this list, DOS codes among them, give null, so a caller has to test the result
    // before using it as text.
    default: return nullptr;
  }
}

uint16_t SquishLastStatus(const MessageBase& area) {
  return static_cast<const SquishMessageBase&>(area).LastStatus();
}

bool SquishHoldsArea(MessageBase& area) { return area.AreaExists(); }

uint16_t SquishDeleteMany(MessageBase& area, const std::vector<int32_t>& numbers,
                          const ProgressSink& progress, uint64_t* deleted) {
  uint64_t gone = 0;
  const uint16_t rc = static_cast<SquishMessageBase&>(area).DeleteNumbers(numbers, progress, gone);
  // The count is handed over on failure too: if a later change fails after 40 messages went, the
  // caller gets the error code and 40.
  if (deleted != nullptr) *deleted = gone;
  return rc;
}

}  // namespace

// Designated initializers must follow the order in which AreaFormat declares its members, so
// moving a line here can stop the build.
const AreaFormat kSquishFormat = {
    .letter = 'S',
    .name = "Squish",
    .settingsNumber = 3,
    .pathLimit = kSquishBasePathLimit,
    .textLimit = kSquishTextLimit,
    .oneFilePerMessage = false,
    .storedDespite = kSquishStoredUntrimmed,
    .keepsMailKind = false,
    .addressLines = AddressLines::kStored,
    .writesDirectFlagsLine = false,
    .make = MakeAreaObject<SquishMessageBase>,
    .pathProblem = SquishPathProblem,
    .check = CheckSquishArea,
    .statusText = SquishStatusText,
    .lastStatus = SquishLastStatus,
    .holdsArea = SquishHoldsArea,
    .pack = PackSquishArea,
    .storedLimits = SquishStoredLimits,
    .deleteMany = SquishDeleteMany,
};

}  // namespace vantrel
