/*
 * Gives the benchmarks a place to work and a fixed message to save. The scratch object changes the
 * current directory of the whole process and puts it back when destroyed. Areas are created empty
 * and let go at once, so callers open them before saving. With the same body, saved messages
 * differ only in their MSGID serial.
 */
#include "bench_area.h"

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
  // A name already taken makes create_directory return false, so another random one is tried, up
  // to 100 times.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const auto dir = base / ("vantrel-bench-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir, ec)) path_ = dir.string();
  }
  if (!path_.empty()) std::filesystem::current_path(path_, ec);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Steps out first, so the directory is no longer the current one when removed.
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
    // Breaks at the first space from column 60 on; an eight-letter word starting there makes the
    // longest line, 68 characters.
    if (column >= 60 && c == ' ') {
      body.push_back('\r');
      column = 0;
      continue;
    }
    body.push_back(c);
    ++column;
  }
  // Replaces the last character instead of adding one, keeping the size at exactly textBytes.
  body.back() = '\r';
  return body;
}

uint16_t SaveReport(MessageBase& area, uint32_t serial, const std::string& body) {
  // The texts are made once: the benchmarks time the library, not the
  // making of its arguments.
  static const std::string pid = "\x01PID: Vantrel 3.0";
  static const std::string from = "Vantrel Stats", to = "All", subject = "Daily mailer statistics";
  static const std::string date = "01-15-24", time = "23:59:58";
  static std::string msgid = "\x01MSGID: 2:250/12 00000000";
  static const char hex[] = "0123456789abcdef";
  // Fills the last eight characters from the right, lowest four bits first: serial 26 gives
  // 0000001a.
  for (size_t i = 0; i < 8; ++i) msgid[msgid.size() - 1 - i] = hex[(serial >> (4 * i)) & 0xF];
  area.BeginNewMessage();
  area.WriteKludge(msgid);
  area.WriteKludge(pid);
  area.WriteText(body);
  area.SetFromName(from);
  area.SetToName(to);
  area.SetSubject(subject);
  area.SetPrivateFlag(false);
  area.SetDateText(date);
  area.SetTimeText(time);
  area.SetLocalFlag(true);
  area.SetMailKind(1);
  area.SetEchoFlag(true);
  area.SetOrigAddress(NetAddress{2, 250, 12, 0});
  area.SetDestAddress(NetAddress{});
  return area.SaveMessage();
}

}  // namespace vantrel::bench
