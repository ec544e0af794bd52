// Field values of vantrel.cfg as people read and type them: show texts,
// JSON values and the checks of a NAME=VALUE setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/net_address.h"
#include "run/stats_config.h"

namespace vantrel::run {

// The field with this exact name; nullptr when there is none.
const ConfigField* FindConfigField(const std::string& name);

// Reads a byte field value: decimal digits only, 0 to 255.
std::optional<uint8_t> ParseByteValue(const std::string& text);
// Reads a complete address zone:net/node or zone:net/node.point, every
// part decimal, 0 to 65535.
std::optional<NetAddress> ParseFullAddress(const std::string& text);

// A value of an enumerated setting that the run gives a meaning, and its
// name ("Nexus", "JAM", "netmail").
struct NamedValue {
  uint8_t value;
  std::string name;
};
// The values that bbsType, messageBaseType and areaKind take, in order; the
// run gives any other value no meaning of its own (no BBS codes, no area,
// neither kind), so a setting refuses it. Empty for every other field,
// whose every value of its kind is taken.
std::vector<NamedValue> MeaningfulValues(const ConfigField& field);
// "0 (none: no BBS codes), 1 (Nexus), ..." for those values.
std::string MeaningfulValuesText(const std::vector<NamedValue>& values);

// One setting checked against its field: the bytes it stores, or the
// reason it is refused.
struct CheckedSetting {
  const ConfigField* field = nullptr;
  std::string stored;  // byte value, CP437 text or the 8 address bytes
  std::string error;   // empty when the setting is good
};
// `assignment` is NAME=VALUE with the value in UTF-8.
CheckedSetting CheckSetting(const std::string& assignment);
// Stores a checked setting into the 665-byte record; every other byte stays.
void ApplySetting(const CheckedSetting& setting, uint8_t* record);

// The value of a field as shown by "show": numbers in decimal with the
// meaning of enumerated values, texts in double quotes (UTF-8).
std::string ShowFieldValue(const ConfigField& field, const uint8_t* record);

}  // namespace vantrel::run
