#include "areas/area_open.h"

#include "areas/area_formats.h"
#include "areas/area_limits.h"
#include "msgbase/area_check.h"
#include "support/platform.h"

namespace vantrel {

bool MakeMessageArea(MessageArea& area, const std::string& spec) {
  area.reset();
  if (spec.empty()) return false;
  const AreaFormat* format = FindAreaFormat(spec[0]);
  // A path longer than the format holds is refused: a cut one names
  // another area.
  if (format == nullptr || spec.size() - 1 > format->pathLimit) return false;
  return MakeFormatArea(*format, area, spec.substr(1));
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
  const bool closed = area->CloseArea() == 0;
  DisposeMessageArea(area);
  return closed;
}

void DisposeMessageArea(MessageArea& area) {
  if (area) area->Destroy(true);
  area.reset();
}

const char* AreaFormatName(char typeLetter) {
  const AreaFormat* format = FindAreaFormat(typeLetter);
  return format == nullptr ? "" : format->name;
}

size_t AreaTextLimit(char typeLetter) {
  const AreaFormat* format = FindAreaFormat(typeLetter);
  return format == nullptr ? 0 : format->textLimit;
}

std::string AreaPathProblem(const MessageBase& area) {
  for (const AreaFormat* format : AreaFormats()) {
    if (std::string why = format->pathProblem(area); !why.empty()) return why;
  }
  return "";
}

AreaCheck CheckMessageArea(const std::string& spec, bool repair) {
  return CheckMessageArea(spec, repair, ProgressSink());
}

AreaCheck CheckMessageArea(const std::string& spec, bool repair, const ProgressSink& progress) {
  AreaCheck result;
  const AreaFormat* format = spec.empty() ? nullptr : FindAreaFormat(spec[0]);
  if (format == nullptr) {
    result.status = kDosInvalidFunction;
    result.problems.push_back("no check for this kind of area");
    return result;
  }
  if (spec.size() - 1 > format->pathLimit) {
    // Checked as given, never as the shortened name of another area.
    result.status = kDosPathNotFound;
    result.problems.push_back("area path longer than this kind of area holds");
    return result;
  }
  return format->check(spec.substr(1), repair, progress);
}

}  // namespace vantrel
