/*
 * Turns typed NAME=VALUE text into the bytes a vantrel.cfg record stores, and those bytes back
 * into readable text. CheckSetting splits the assignment, finds the field and converts the value
 * by the field's kind, ending with either stored bytes or an error text. ApplySetting then writes
 * those bytes at the field's offset, so it must follow a check whose error is empty.
 * ShowFieldValue goes the other way, from a record to text. The functions keep no state between
 * calls; kConfigFields supplies names, kinds, offsets and capacities.
 */
#include "run/config_values.h"

#include <cstdio>

#include "support/coding.h"
#include "support/cp437.h"
#include "support/text_util.h"
#include "run/frontdoor_files.h"

namespace vantrel::run {

namespace {

std::optional<uint32_t> ParseDecimal(const std::string& text, uint32_t max) {
  // Five digits are enough for 65535, the largest maximum used here, and keep the sum at 99999 or
  // less, so it cannot overflow. Leading zeros count: "00255" is read as 255, "000255" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::string Quoted(const std::string& cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    // Unsigned, because a signed char would make bytes from 128 up negative and send them into the
    // control-character branch. Byte 10 comes out as \x0A.
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += Cp437ToUtf8(std::string(1, c));
    }
  }
  return out + "\"";
}

std::string SwitchMeaning(uint8_t value) { return value == 1 ? "on" : "off"; }

std::string TaskMeaning(uint8_t task) {
  std::string file = LastCallFileName(task);
  return file.empty() ? "no own last-call file" : file;
}

}  // namespace

// CheckSetting takes both its refusal and the wording of that refusal from this list, so a new
// enumerated value must be added here before it can be set.
std::vector<NamedValue> MeaningfulValues(const ConfigField& field) {
  const std::string name = field.name;
  std::vector<NamedValue> values;
  if (name == "bbsType") {
    for (uint8_t v = 0; v <= 10; ++v) values.push_back({v, BbsTypeName(v)});
  } else if (name == "messageBaseType") {
    for (uint8_t v = 1; v <= 3; ++v) values.push_back({v, MessageBaseTypeName(v)});
  } else if (name == "areaKind") {
    // 1 stands for every value that is neither netmail nor echomail.
    for (uint8_t v = 1; v <= 3; ++v) values.push_back({v, AreaKindName(v)});
  }
  return values;
}

std::string MeaningfulValuesText(const std::vector<NamedValue>& values) {
  std::string text;
  for (const NamedValue& v : values) {
    if (!text.empty()) text += ", ";
    text += std::to_string(v.value) + " (" + v.name + ")";
  }
  return text;
}

const ConfigField* FindConfigField(const std::string& name) {
  for (const ConfigField& f : kConfigFields)
    if (name == f.name) return &f;
  return nullptr;
}

std::optional<uint8_t> ParseByteValue(const std::string& text) {
  std::optional<uint32_t> v = ParseDecimal(text, 255);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<NetAddress> ParseFullAddress(const std::string& text) {
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon)
    return std::nullopt;
  // The search starts at the slash, so a dot in the zone or net stays in that part and is refused
  // as a non-digit. For 2:100/20.3 the colon is at 1, the slash at 5 and the dot at 8: the node is
  // the two characters from 6, "20", and the point is "3".
  size_t dot = text.find('.', slash);
  std::string node = text.substr(slash + 1, dot == std::string::npos ? std::string::npos
                                                                     : dot - slash - 1);
  auto zone = ParseDecimal(text.substr(0, colon), 65535);
  auto net = ParseDecimal(text.substr(colon + 1, slash - colon - 1), 65535);
  auto nodeNumber = ParseDecimal(node, 65535);
  // Without a dot the point stays 0. With one, the text after it must be a number, so "2:100/20."
  // is refused rather than read as point 0.
  std::optional<uint32_t> point = 0u;
  if (dot != std::string::npos) point = ParseDecimal(text.substr(dot + 1), 65535);
  if (!zone || !net || !nodeNumber || !point) return std::nullopt;
  return NetAddress{static_cast<uint16_t>(*zone), static_cast<uint16_t>(*net),
                    static_cast<uint16_t>(*nodeNumber), static_cast<uint16_t>(*point)};
}

CheckedSetting CheckSetting(const std::string& assignment) {
  CheckedSetting s;
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    s.error = "\"" + assignment + "\" is not NAME=VALUE";
    return s;
  }
  std::string name = assignment.substr(0, eq);
  // The first equals sign splits, so the value may hold more of them: NAME=a=b gives the value
  // "a=b".
  std::string value = assignment.substr(eq + 1);
  s.field = FindConfigField(name);
  if (s.field == nullptr) {
    s.error = "there is no setting \"" + name + "\"";
    return s;
  }
  switch (s.field->kind) {
    case FieldKind::kByte: {
      std::optional<uint8_t> v = ParseByteValue(value);
      const std::vector<NamedValue> meaningful = MeaningfulValues(*s.field);
      bool known = meaningful.empty();
      for (const NamedValue& m : meaningful) known = known || (v && m.value == *v);
      // The number test comes first: 256 gets the range message even for an enumerated field,
      // while messageBaseType=4 is a valid byte and gets the list of values instead.
      if (!v) {
        s.error = name + ": \"" + value + "\" is not a number from 0 to 255";
      } else if (!known) {
        s.error = name + ": " + value + " means nothing to the run; the values are " +
                  MeaningfulValuesText(meaningful);
      } else {
        s.stored = std::string(1, static_cast<char>(*v));
      }
      break;
    }
    case FieldKind::kAddress: {
      std::optional<NetAddress> a = ParseFullAddress(value);
      if (!a) {
        s.error = name + ": \"" + value +
                  "\" is not a complete address zone:net/node or zone:net/node.point";
      } else {
        uint8_t bytes[8];
        // ApplySetting copies these eight bytes as they stand, so their order here is the order in
        // the record: zone, net, node, point.
        PutU16(bytes, a->zone);
        PutU16(bytes + 2, a->net);
        PutU16(bytes + 4, a->node);
        PutU16(bytes + 6, a->point);
        s.stored.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
      }
      break;
    }
    case FieldKind::kText: {
      std::optional<std::string> cp437 = Utf8ToCp437(value);
      if (!cp437) {
        s.error = name + ": the text holds a character that code page 437 lacks (or is not UTF-8)";
        break;
      }
      for (char c : *cp437) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
          s.error = name + ": the text holds a control character";
          break;
        }
      }
      // The break inside the loop leaves just the loop; this one leaves the case, so the length
      // check cannot overwrite the control-character error.
      if (!s.error.empty()) break;
      // The length is counted after conversion, in CP437 bytes: an "é" takes two bytes in UTF-8
      // but one in the field.
      if (cp437->size() > s.field->capacity) {
        s.error = name + ": the text is " + std::to_string(cp437->size()) +
                  " characters long; the field holds at most " +
                  std::to_string(s.field->capacity);
        break;
      }
      s.stored = *cp437;
      break;
    }
  }
  // An empty stored does not by itself mean refusal, since an empty text stores no bytes either;
  // callers must test error.
  if (!s.error.empty()) s.stored.clear();
  return s;
}

// Needs a setting that passed CheckSetting: a refused one may have a null field, and its stored is
// empty, so the reads of stored below would find no value.
void ApplySetting(const CheckedSetting& s, uint8_t* record) {
  uint8_t* p = record + s.field->offset;
  switch (s.field->kind) {
    case FieldKind::kByte:
      PutU8(p, static_cast<uint8_t>(s.stored[0]));
      break;
    case FieldKind::kAddress:
      for (size_t i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(s.stored[i]);
      break;
    case FieldKind::kText:
      PutShortString(p, s.field->capacity, s.stored);
      break;
  }
}

std::string ShowFieldValue(const ConfigField& field, const uint8_t* record) {
  const uint8_t* p = record + field.offset;
  const std::string name = field.name;
  switch (field.kind) {
    case FieldKind::kByte: {
      uint8_t v = GetU8(p);
      std::string text = std::to_string(v);
      if (name == "bbsType") return text + " (" + BbsTypeName(v) + ")";
      if (name == "messageBaseType") return text + " (" + MessageBaseTypeName(v) + ")";
      if (name == "areaKind") return text + " (" + AreaKindName(v) + ")";
      if (name == "taskNumber") return text + " (" + TaskMeaning(v) + ")";
      if (name == "dailyReport" || name == "createDisplayFiles")
        return text + " (" + SwitchMeaning(v) + ")";
      return text;
    }
    case FieldKind::kAddress: {
      // Decoding starts from the record's beginning, not from p, so this case needs the complete
      // record.
      StatsConfig c = DecodeStatsConfig(record);
      return FormatAddressFull(c.nodeAddress);
    }
    case FieldKind::kText:
      return Quoted(GetShortString(p, field.capacity));
  }
  return "";
}

}  // namespace vantrel::run
