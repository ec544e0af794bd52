// UTF-8 from the command line or standard input turned into the code page
// 437 bytes an area stores, with a complaint that names the character CP437
// cannot hold.
#pragma once

#include <optional>
#include <string>

namespace vantrel::area_tool {

// The CP437 form of `utf8`. A character CP437 lacks is refused, or with
// `transliterate` replaced by glibc iconv's nearest form (’ to ', € to
// EUR); one without such a form is refused all the same. On refusal
// `problem` says which character: "the character '€' (U+20AC) has no code
// page 437 form", "byte 0xFF is not UTF-8". The letter whose CP437 byte is
// also the soft line end of a text (U+00EC) is refused the same way, or
// with `transliterate` written "i", so that a text reads back as given.
std::optional<std::string> ToCp437(const std::string& utf8, bool transliterate,
                                   std::string& problem);

}  // namespace vantrel::area_tool
