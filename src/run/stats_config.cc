#include "run/stats_config.h"

#include "areas/area_formats.h"

#include "support/coding.h"

namespace vantrel::run {

namespace {

constexpr uint16_t kBbsType = 0;
constexpr uint16_t kSystemName = 1;
constexpr uint16_t kMessageBaseType = 47;
constexpr uint16_t kAreaKind = 48;
constexpr uint16_t kTaskNumber = 49;
constexpr uint16_t kSpareSwitch = 50;
constexpr uint16_t kDailyReport = 51;
constexpr uint16_t kCreateDisplayFiles = 52;
constexpr uint16_t kSysopName = 53;
constexpr uint16_t kAreaPath = 104;
constexpr uint16_t kAnsiFilePath = 255;
constexpr uint16_t kAsciiFilePath = 406;
constexpr uint16_t kNodeAddress = 557;

// The offsets above and the field table describe the same record.
constexpr bool TableMatches() {
  constexpr uint16_t offsets[] = {kBbsType,    kSystemName,     kMessageBaseType, kAreaKind,
                                  kTaskNumber, kSpareSwitch,    kDailyReport,
                                  kCreateDisplayFiles,          kSysopName,       kAreaPath,
                                  kAnsiFilePath, kAsciiFilePath, kNodeAddress};
  for (size_t i = 0; i < kConfigFields.size(); ++i)
    if (kConfigFields[i].offset != offsets[i]) return false;
  return kNodeAddress + 8 == kReservedTailOffset && kReservedTailOffset + 100 == kStatsConfigSize;
}
static_assert(TableMatches());

}  // namespace

StatsConfig DefaultStatsConfig() {
  StatsConfig c;
  c.bbsType = 1;
  c.systemName = "Velmoset BBS";
  c.messageBaseType = 2;
  c.areaKind = 3;
  c.taskNumber = 1;
  c.spareSwitch = 0;
  c.dailyReport = 1;
  c.createDisplayFiles = 1;
  c.sysopName = "Sysop";
  c.areaPath = "J:\\JAM\\PRIVATE";
  c.ansiFilePath = "H:\\NEXUS\\GRAPHICS\\VANTREL.ANS";
  c.asciiFilePath = "H:\\NEXUS\\GRAPHICS\\VANTREL.TXT";
  c.nodeAddress = kDefaultNodeAddress;
  return c;
}

StatsConfig DecodeStatsConfig(const uint8_t* r) {
  StatsConfig c;
  c.bbsType = GetU8(r + kBbsType);
  c.systemName = GetShortString(r + kSystemName, 45);
  c.messageBaseType = GetU8(r + kMessageBaseType);
  c.areaKind = GetU8(r + kAreaKind);
  c.taskNumber = GetU8(r + kTaskNumber);
  c.spareSwitch = GetU8(r + kSpareSwitch);
  c.dailyReport = GetU8(r + kDailyReport);
  c.createDisplayFiles = GetU8(r + kCreateDisplayFiles);
  c.sysopName = GetShortString(r + kSysopName, 50);
  c.areaPath = GetShortString(r + kAreaPath, 150);
  c.ansiFilePath = GetShortString(r + kAnsiFilePath, 150);
  c.asciiFilePath = GetShortString(r + kAsciiFilePath, 150);
  c.nodeAddress.zone = GetU16(r + kNodeAddress);
  c.nodeAddress.net = GetU16(r + kNodeAddress + 2);
  c.nodeAddress.node = GetU16(r + kNodeAddress + 4);
  c.nodeAddress.point = GetU16(r + kNodeAddress + 6);
  return c;
}

void EncodeStatsConfig(const StatsConfig& c, uint8_t* r) {
  PutU8(r + kBbsType, c.bbsType);
  PutShortString(r + kSystemName, 45, c.systemName);
  PutU8(r + kMessageBaseType, c.messageBaseType);
  PutU8(r + kAreaKind, c.areaKind);
  PutU8(r + kTaskNumber, c.taskNumber);
  PutU8(r + kSpareSwitch, c.spareSwitch);
  PutU8(r + kDailyReport, c.dailyReport);
  PutU8(r + kCreateDisplayFiles, c.createDisplayFiles);
  PutShortString(r + kSysopName, 50, c.sysopName);
  PutShortString(r + kAreaPath, 150, c.areaPath);
  PutShortString(r + kAnsiFilePath, 150, c.ansiFilePath);
  PutShortString(r + kAsciiFilePath, 150, c.asciiFilePath);
  PutU16(r + kNodeAddress, c.nodeAddress.zone);
  PutU16(r + kNodeAddress + 2, c.nodeAddress.net);
  PutU16(r + kNodeAddress + 4, c.nodeAddress.node);
  PutU16(r + kNodeAddress + 6, c.nodeAddress.point);
}

std::string BbsTypeName(uint8_t bbsType) {
  static const char* const kNames[] = {"Nexus",     "Renegade",  "TriBBS",   "FeatherNet",
                                       "PCBoard",   "Super BBS", "WildCat!", "Spitfire",
                                       "Telegard 2.x", "Remote Access"};
  if (bbsType >= 1 && bbsType <= 10) return kNames[bbsType - 1];
  return "none: no BBS codes";
}

char AreaTypeLetter(uint8_t messageBaseType) {
  const AreaFormat* format = FindAreaFormatBySettings(messageBaseType);
  return format == nullptr ? '\0' : format->letter;
}

std::string MessageBaseTypeName(uint8_t messageBaseType) {
  const AreaFormat* format = FindAreaFormatBySettings(messageBaseType);
  return format == nullptr ? "none: the report area cannot open" : format->name;
}

std::string AreaKindName(uint8_t areaKind) {
  switch (areaKind) {
    case 2: return "netmail";
    case 3: return "echomail";
    default: return "neither netmail nor echomail";
  }
}

}  // namespace vantrel::run
