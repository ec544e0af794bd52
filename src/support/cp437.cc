/*
 * Converts text between CP437, UTF-8 and the locale's character set with iconv. Each public
 * function opens its converter on first use, keeps it for the life of the program and passes it to
 * Convert. Functions that produce CP437 report a failure as nullopt, while those that read CP437
 * always return some text.
 */
#include "support/cp437.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <memory>

namespace vantrel {
namespace {

struct IconvCloser {
  void operator()(void* cd) const { ::iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenConverter(const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  // iconv_open reports failure as -1, not null. Mapping it to an empty handle lets Convert test
  // for it and keeps iconv_close from being called on it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return IconvHandle(nullptr);
  return IconvHandle(cd);
}

// Converts all of `in`; nullopt on any character the target lacks or any
// invalid input. With `replace`, such a character becomes '?' instead.
std::optional<std::string> Convert(const IconvHandle& cd, const std::string& in, bool replace) {
  if (!cd) return std::nullopt;
  auto handle = static_cast<iconv_t>(cd.get());
  ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::string chunk(4 * in.size() + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    size_t rc = ::iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    if (rc != static_cast<size_t>(-1)) break;
    // The chunk is full: iconv has already moved inPtr and inLeft past what it converted, so the
    // next pass goes on from there.
    if (errno == E2BIG) continue;
    if (!replace) return std::nullopt;
    out += '?';  // EILSEQ or EINVAL: skip one input byte
    ++inPtr;
    --inLeft;
  }
  return out;
}

// The lookup runs once, so a later change of locale goes unnoticed. An empty codeset name falls
// back to glibc's name for plain ASCII.
const char* LocaleCodeset() {
  static const char* codeset = [] {
    ::setlocale(LC_CTYPE, "");
    const char* name = ::nl_langinfo(CODESET);
    return (name != nullptr && *name != '\0') ? name : "ANSI_X3.4-1968";
  }();
  return codeset;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& cp437) {
  static const IconvHandle cd = OpenConverter("UTF-8", "CP437");
  std::optional<std::string> out = Convert(cd, cp437, true);
  // With replacement on, Convert gives nullopt just when the converter could not be opened; the
  // bytes are then returned unconverted.
  return out ? *out : cp437;
}

std::optional<std::string> Utf8ToCp437(const std::string& utf8) {
  static const IconvHandle cd = OpenConverter("CP437", "UTF-8");
  return Convert(cd, utf8, false);
}

std::optional<std::string> Utf8ToCp437Transliterated(const std::string& utf8) {
  static const IconvHandle cd = OpenConverter("CP437//TRANSLIT", "UTF-8");
  return Convert(cd, utf8, false);
}

std::string Cp437ToLocale(const std::string& cp437) {
  static const IconvHandle cd = OpenConverter((std::string(LocaleCodeset()) + "//TRANSLIT").c_str(), "CP437");
  std::optional<std::string> out = Convert(cd, cp437, true);
  return out ? *out : cp437;
}

}  // namespace vantrel
