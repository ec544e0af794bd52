// The screen-control codes that each BBS program understands in a display
// file: an opening code (clear screen) and a closing code (pause), and the
// status text the run shows when it adds them to the ANSI screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::run {

struct BbsCodes {
  std::optional<std::string> opening;
  std::string ansiClosing;
  std::string asciiClosing;
  std::string featureText;
  uint32_t featurePause;  // milliseconds before the feature text
  // The characters that begin one of the program's own codes in a display
  // file (the pipe colour codes "|07", the @-codes "@X1F" and "@CLS@", the
  // %-codes "%CL"); control characters come on top of these.
  std::string codeIntroducers;
};

// The codes of bbsType 1 to 10; nullopt for any other value.
std::optional<BbsCodes> CodesForBbs(uint8_t bbsType);

}  // namespace vantrel::run
