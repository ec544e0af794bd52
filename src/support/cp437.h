// Conversion between CP437 bytes and the character set of the terminal or
// of UTF-8 input, through glibc iconv.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

// CP437 bytes to UTF-8. Control bytes below 32 stay as they are.
std::string Cp437ToUtf8(const std::string& cp437);
// UTF-8 to CP437; nullopt when the text holds a character CP437 lacks or is
// not valid UTF-8.
std::optional<std::string> Utf8ToCp437(const std::string& utf8);
// UTF-8 to CP437 through glibc's transliteration ("CP437//TRANSLIT"):
// characters CP437 lacks become their nearest form (’ to ', — to -, € to
// EUR), those without one '?'. nullopt when the text is not valid UTF-8.
std::optional<std::string> Utf8ToCp437Transliterated(const std::string& utf8);
// CP437 to the character set named by the locale (nl_langinfo(CODESET));
// characters it lacks become '?'.
std::string Cp437ToLocale(const std::string& cp437);

}  // namespace vantrel
