// The settings record vantrel.cfg: one 665-byte record, little-endian,
// text fields length-prefixed with a fixed capacity.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "msgbase/net_address.h"

namespace vantrel::run {

inline constexpr uint32_t kStatsConfigSize = 665;
inline constexpr char kConfigFileName[] = "vantrel.cfg";

struct StatsConfig {
  uint8_t bbsType = 0;
  std::string systemName;       // capacity 45
  uint8_t messageBaseType = 0;  // 1 *.MSG, 2 JAM, 3 Squish
  uint8_t areaKind = 0;         // 2 netmail, 3 echomail, other neither
  uint8_t taskNumber = 0;
  uint8_t spareSwitch = 0;
  uint8_t dailyReport = 0;
  uint8_t createDisplayFiles = 0;
  std::string sysopName;        // capacity 50
  std::string areaPath;         // capacity 150
  std::string ansiFilePath;     // capacity 150
  std::string asciiFilePath;    // capacity 150
  NetAddress nodeAddress;
  bool operator==(const StatsConfig&) const = default;
};

// Where each field lives in the record, and how it is stored: the settings
// tool's table, held to the record's codec at compile time.
enum class FieldKind { kByte, kText, kAddress };

struct ConfigField {
  const char* name;
  uint16_t offset;
  FieldKind kind;
  uint8_t capacity;  // characters of a text field
};

inline constexpr std::array<ConfigField, 13> kConfigFields = {{
    {"bbsType", 0, FieldKind::kByte, 0},
    {"systemName", 1, FieldKind::kText, 45},
    {"messageBaseType", 47, FieldKind::kByte, 0},
    {"areaKind", 48, FieldKind::kByte, 0},
    {"taskNumber", 49, FieldKind::kByte, 0},
    {"spareSwitch", 50, FieldKind::kByte, 0},
    {"dailyReport", 51, FieldKind::kByte, 0},
    {"createDisplayFiles", 52, FieldKind::kByte, 0},
    {"sysopName", 53, FieldKind::kText, 50},
    {"areaPath", 104, FieldKind::kText, 150},
    {"ansiFilePath", 255, FieldKind::kText, 150},
    {"asciiFilePath", 406, FieldKind::kText, 150},
    {"nodeAddress", 557, FieldKind::kAddress, 0},
}};
// The last 100 bytes (565 to 664) are reserved and never read.
inline constexpr uint16_t kReservedTailOffset = 565;

// The values a missing vantrel.cfg is created with.
StatsConfig DefaultStatsConfig();
// The default address of a new settings file (point 0).
inline constexpr NetAddress kDefaultNodeAddress{2, 9999, 999, 0};

StatsConfig DecodeStatsConfig(const uint8_t* record);
// Stores every field; bytes of a text field after its text and the reserved
// tail are left as they are, so a caller that wants zeros clears first.
void EncodeStatsConfig(const StatsConfig& config, uint8_t* record);

// The type letter of an area spec for a messageBaseType: "F",
// "J" or "S"; '\0' for a value that selects no format.
char AreaTypeLetter(uint8_t messageBaseType);

// Names of the enumerated values, for people reading the settings.
std::string BbsTypeName(uint8_t bbsType);
std::string MessageBaseTypeName(uint8_t messageBaseType);
std::string AreaKindName(uint8_t areaKind);

}  // namespace vantrel::run
