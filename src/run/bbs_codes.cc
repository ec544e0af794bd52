/*
 * Maps a BBS type number to the codes and texts for its display files. The values are given by
 * position, so two strings in the wrong order still compile. The introducers are single
 * characters, not whole codes, and they must cover the first character of every printable code the
 * program acts on, because SafeCallerText uses them to defuse caller texts.
 */
#include "run/bbs_codes.h"

namespace vantrel::run {

std::optional<BbsCodes> CodesForBbs(uint8_t bbsType) {
  using std::nullopt;
  using std::string;
  switch (bbsType) {
    // The ANSI and the plain-text closing codes differ in letter case here and for type 3; the
    // other types use the same text for both.
    case 1: return BbsCodes{"|CLS|", "|pause|", "|PAUSE|", "Adding Nexus features!      ", 1000,
                           "|"};
    case 2: return BbsCodes{"%CL", "%PA", "%PA", "Adding Renegade features!   ", 1000,
                           "|%^"};
    case 3: return BbsCodes{"@CLS@", "@pause@", "@PAUSE@", "Adding TriBBS features!   ", 1000,
                           "@|"};
    case 4: return BbsCodes{"@CLS@", "@WAIT@", "@WAIT@", "Adding FeatherNet features!   ",
                           1000, "@"};
    case 5: return BbsCodes{nullopt, "@PAUSE@", "@PAUSE@", "Adding PCboard Features!   ", 1000,
                           "@"};
    // Codes made of control bytes need no introducers, since SafeCallerText replaces control
    // characters for every type.
    case 6: return BbsCodes{string(1, '\x0C'), string(1, '\x01'), string(1, '\x01'),
                            "Adding Super BBS features!   ", 1000, ""};
    case 7: return BbsCodes{nullopt, "@PAUSE@", "@PAUSE@", "Adding WildCat! features!     ", 1000,
                           "@"};
    case 8: return BbsCodes{string("\x05\x0C\x02\x03", 4), string(1, '\x10'), string(1, '\x10'),
                            "Adding Spitfire features!   ", 700, ""};
    case 9: return BbsCodes{nullopt, "@9", "@9", "Adding Telegard 2.x features! ", 1000,
                           "|@^"};
    case 10: return BbsCodes{nullopt, string(1, '\x01'), string(1, '\x01'),
                             "Adding Remote Access features!      ", 1000, ""};
    // Callers take the missing value to mean a display file without any added codes.
    default: return nullopt;
  }
}

}  // namespace vantrel::run
