#include "areas/area_formats.h"

#include <array>

#include "fidomsg/fido_format.h"
#include "jam/jam_format.h"
#include "squish/squish_format.h"

namespace vantrel {

namespace {

// A new format is one folder and one line here.
const std::array<const AreaFormat*, 3> kFormats = {&kJamFormat, &kSquishFormat, &kFidoFormat};

}  // namespace

std::span<const AreaFormat* const> AreaFormats() { return kFormats; }

const AreaFormat* FindAreaFormat(char typeLetter) {
  if (typeLetter >= 'a' && typeLetter <= 'z') {
    typeLetter = static_cast<char>(typeLetter - 'a' + 'A');
  }
  for (const AreaFormat* format : kFormats) {
    if (format->letter == typeLetter) return format;
  }
  return nullptr;
}

const AreaFormat* FindAreaFormatBySettings(uint8_t settingsNumber) {
  for (const AreaFormat* format : kFormats) {
    if (format->settingsNumber == settingsNumber) return format;
  }
  return nullptr;
}

std::string AreaFormatLetters() {
  std::string out;
  for (const AreaFormat* format : kFormats) {
    if (!out.empty()) out += ", ";
    out += std::string(1, format->letter) + " (" + format->name + ")";
  }
  return out;
}

bool MakeFormatArea(const AreaFormat& format, std::unique_ptr<MessageBase>& area,
                    const std::string& path) {
  area = format.make();
  if (!area) return false;
  area->SetAreaPath(path);
  return true;
}

}  // namespace vantrel
