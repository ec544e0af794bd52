#include "bench_area.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "areas/area_open.h"

namespace vantrel::bench {

ScratchDir::ScratchDir() {
  std::random_device random;
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const auto dir = base / ("vantrel-bench-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir, ec)) path_ = dir.string();
  }
  if (!path_.empty()) std::filesystem::current_path(path_, ec);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool CreateJamArea(const std::string& base) {
  MessageArea area;
  if (!MakeMessageArea(area, "J" + base)) return false;
  const bool ok = area->CreateArea(0, 0) == 0;
  DisposeMessageArea(area);
  return ok;
}

std::string ReportBody(size_t textBytes) {
  static const std::string kWords =
      "Calls received 12 calls made 7 files sent 3 files received 9 bytes sent 123456 ";
  std::string body;
  size_t column = 0;
  for (size_t i = 0; body.size() < textBytes; ++i) {
    const char c = kWords[i % kWords.size()];
    if (column >= 60 && c == ' ') {
      body.push_back('\r');
      column = 0;
      continue;
    }
    body.push_back(c);
    ++column;
  }
  body.back() = '\r';
  return body;
}

uint16_t SaveReport(MessageBase& area, uint32_t serial, const std::string& body) {
  area.BeginNewMessage();
  char msgid[32];
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: 2:250/12 %08x", serial);
  area.WriteKludge(msgid);
  area.WriteKludge("\x01PID: Vantrel 3.0");
  area.WriteText(body);
  area.SetFromName("Vantrel Stats");
  area.SetToName("All");
  area.SetSubject("Daily mailer statistics");
  area.SetPrivateFlag(false);
  area.SetDateText("01-15-24");
  area.SetTimeText("23:59:58");
  area.SetLocalFlag(true);
  area.SetMailKind(1);
  area.SetEchoFlag(true);
  area.SetOrigAddress(NetAddress{2, 250, 12, 0});
  area.SetDestAddress(NetAddress{});
  return area.SaveMessage();
}

}  // namespace vantrel::bench
