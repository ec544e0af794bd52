/*
 * Turns an area spec into a format object and takes it down again. Opening builds the object,
 * hands it the path and calls its OpenArea; closing runs CloseArea before Destroy and the release.
 * The caller's MessageArea owns the object, and is empty after any failure. A check takes the same
 * spec but goes straight to the format's check function.
 */
#include "msgbase/area_open.h"

#include "msgbase/area_check.h"
#include "msgbase/area_limits.h"

#include <new>

#include "support/platform.h"

#include "fidomsg/fido_check.h"
#include "fidomsg/fido_message_base.h"
#include "jam/jam_check.h"
#include "jam/jam_message_base.h"
#include "squish/squish_check.h"
#include "squish/squish_message_base.h"

namespace vantrel {

namespace {

// The class the type letter selects, or none. A constructor that cannot get
// its memory leaves no object.
MessageArea Construct(char letter) {
  try {
    switch (letter) {
      case 'J': return std::make_unique<JamMessageBase>();
      case 'S': return std::make_unique<SquishMessageBase>();
      case 'F': return std::make_unique<FidoMessageBase>();
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool MakeMessageArea(MessageArea& area, const std::string& spec) {
  // Cleared first, so that every false return leaves no object.
  area.reset();
  if (spec.empty()) return false;
  char letter = spec[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // A path longer than the format holds is refused: a cut one names
  // another area.
  if (spec.size() - 1 > AreaPathLimit(letter)) return false;
  area = Construct(letter);
  // An unknown letter has limit 0: "Xab" fails the length test above, while a bare "X" passes it
  // and ends here.
  if (!area) return false;
  area->SetAreaPath(spec.substr(1));
  return true;
}

bool OpenMessageArea(MessageArea& area, const std::string& spec) {
  if (!MakeMessageArea(area, spec)) return false;
  if (area->OpenArea() != 0) {
    DisposeMessageArea(area);
    return false;
  }
  return true;
}

bool CloseMessageArea(MessageArea& area) {
  if (!area) return false;
  // Kept before the disposal takes the object away, which happens even when CloseArea fails.
  const bool closed = area->CloseArea() == 0;
  DisposeMessageArea(area);
  return closed;
}

void DisposeMessageArea(MessageArea& area) {
  if (area) area->Destroy(true);
  area.reset();
}

const char* AreaFormatName(char typeLetter) {
  switch (typeLetter) {
    case 'J':
    case 'j': return "JAM";
    case 'S':
    case 's': return "Squish";
    case 'F':
    case 'f': return "*.MSG";
    default: return "";
  }
}

size_t AreaTextLimit(char typeLetter) {
  return typeLetter == 'S' || typeLetter == 's' ? kSquishTextLimit : 0;
}

std::string AreaPathProblem(const MessageBase& area) {
  // Null for the other formats, which pass. The base path is measured because the absolute form
  // can outgrow the 80 characters the spec was held to.
  const auto* squish = dynamic_cast<const SquishMessageBase*>(&area);
  if (squish != nullptr && squish->BasePath().size() > kSquishBasePathLimit) {
    return "Squish area path longer than " + std::to_string(kSquishBasePathLimit) +
           " characters once made absolute";
  }
  return "";
}

AreaCheck CheckMessageArea(const std::string& spec, bool repair) {
  AreaCheck result;
  char letter = spec.empty() ? '\0' : spec[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // Without the first test an empty spec would wrap size() - 1 to a huge number.
  if (spec.size() > 1 && spec.size() - 1 > AreaPathLimit(letter)) {
    // Checked as given, never as the shortened name of another area.
    result.status = kDosPathNotFound;
    result.problems.push_back("area path longer than this kind of area holds");
    return result;
  }
  switch (letter) {
    // Each format adds its own check here.
    case 'J': return CheckJamArea(spec.substr(1), repair);
    case 'S': return CheckSquishArea(spec.substr(1), repair);
    case 'F': return CheckFidoArea(spec.substr(1), repair);
    default:
      result.status = kDosInvalidFunction;
      result.problems.push_back("no check for this kind of area");
      return result;
  }
}

}  // namespace vantrel
