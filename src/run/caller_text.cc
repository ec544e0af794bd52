/*
 * Replaces the bytes in caller texts that could act as codes, keeping each text's length.
 * ShownLastCall looks up the introducers for the BBS type and works on a copy of the record.
 */
#include "run/caller_text.h"

#include "run/bbs_codes.h"

namespace vantrel::run {

std::string SafeCallerText(const std::string& text, const std::string& introducers) {
  std::string safe = text;
  for (char& c : safe) {
    // Without the cast, CP437 letters above 127 could be negative as char and would count as below
    // 32.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || introducers.find(c) != std::string::npos) c = '.';
  }
  return safe;
}

LastCallRecord ShownLastCall(const LastCallRecord& own, uint8_t bbsType) {
  const std::optional<BbsCodes> codes = CodesForBbs(bbsType);
  const std::string introducers = codes ? codes->codeIntroducers : "";
  LastCallRecord shown = own;
  shown.lastInName = SafeCallerText(own.lastInName, introducers);
  shown.lastInDetail = SafeCallerText(own.lastInDetail, introducers);
  shown.lastOutName = SafeCallerText(own.lastOutName, introducers);
  shown.lastOutDetail = SafeCallerText(own.lastOutDetail, introducers);
  return shown;
}

}  // namespace vantrel::run
