/*
 * Converts the settings between StatsConfig and their fixed-size record, supplies the default
 * values and words the coded ones for people. One field list drives both Encode and Decode, so the
 * two directions cannot drift apart. Compile-time checks hold that list to the record size and to
 * the settings tool's table, so a layout change has to be made in both places.
 */
#include "run/stats_config.h"

#include <span>
#include <tuple>

#include "areas/area_formats.h"
#include "msgbase/net_address_fields.h"
#include "support/record_fields.h"

namespace vantrel::run {

// The record's fields in file order, for Encode and Decode alike.
constexpr auto RecordFields(RecordTag<StatsConfig>) {
  // Order and capacities here define the file layout. A text field takes its capacity plus one
  // length byte: systemName starts at 1 and takes 46 bytes, so messageBaseType is at 47. The
  // unread tail is 665 - 565 = 100 bytes.
  return std::tuple{
      &StatsConfig::bbsType,
      LengthPrefixed(&StatsConfig::systemName, 45),
      &StatsConfig::messageBaseType,
      &StatsConfig::areaKind,
      &StatsConfig::taskNumber,
      &StatsConfig::spareSwitch,
      &StatsConfig::dailyReport,
      &StatsConfig::createDisplayFiles,
      LengthPrefixed(&StatsConfig::sysopName, 50),
      LengthPrefixed(&StatsConfig::areaPath, 150),
      LengthPrefixed(&StatsConfig::ansiFilePath, 150),
      LengthPrefixed(&StatsConfig::asciiFilePath, 150),
      &StatsConfig::nodeAddress,
      Unread(kStatsConfigSize - kReservedTailOffset),
  };
}
static_assert(RecordSize<StatsConfig>() == kStatsConfigSize);

namespace {

using RecordBytes = std::span<uint8_t, kStatsConfigSize>;
using ConstRecordBytes = std::span<const uint8_t, kStatsConfigSize>;

// The settings tool's field table puts every field where the record's does,
// at the size its kind takes.
constexpr bool TableMatches() {
  constexpr auto offsets = FieldOffsets<StatsConfig>();
  // The extra offset is that of the unread tail; it lets offsets[i + 1] give the end of the last
  // field too.
  static_assert(offsets.size() == kConfigFields.size() + 1);
  for (size_t i = 0; i < kConfigFields.size(); ++i) {
    const ConfigField& f = kConfigFields[i];
    const size_t size = f.kind == FieldKind::kByte      ? 1
                        : f.kind == FieldKind::kAddress ? RecordSize<NetAddress>()
                                                        : f.capacity + size_t{1};
    // A field's size is the distance to the next offset: sysopName runs from 53 to 104, which is
    // 51, its capacity of 50 plus the length byte.
    if (f.offset != offsets[i] || offsets[i + 1] - offsets[i] != size) return false;
  }
  return offsets.back() == kReservedTailOffset;
}
static_assert(TableMatches());

}  // namespace

StatsConfig DefaultStatsConfig() {
  // Each text set below has to fit the capacity its field has in the record.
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

StatsConfig DecodeStatsConfig(const uint8_t* record) {
  // The span takes its length on trust from the constant, so the caller must pass at least 665
  // readable bytes.
  return DecodeFields<StatsConfig>(ConstRecordBytes(record, kStatsConfigSize));
}

void EncodeStatsConfig(const StatsConfig& config, uint8_t* record) {
  // Here the caller must own 665 writable bytes.
  EncodeFields(config, RecordBytes(record, kStatsConfigSize));
}

std::string BbsTypeName(uint8_t bbsType) {
  static const char* const kNames[] = {"Nexus",     "Renegade",  "TriBBS",   "FeatherNet",
                                       "PCBoard",   "Super BBS", "WildCat!", "Spitfire",
                                       "Telegard 2.x", "Remote Access"};
  // Types count from 1 and the table from 0, so type 10 reads kNames[9]; 0 and anything above 10
  // get the fallback text.
  if (bbsType >= 1 && bbsType <= 10) return kNames[bbsType - 1];
  return "none: no BBS codes";
}

char AreaTypeLetter(uint8_t messageBaseType) {
  // MessageBaseTypeName uses this same lookup, so letter and name come from one table entry. An
  // unknown type gives a null pointer, tested before use.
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
