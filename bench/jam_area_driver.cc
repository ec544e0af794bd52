// A plain program over a fresh JAM area in DIR, so that the system calls of
// saving and reading can be counted from outside (count_syscalls.sh):
//
//   jam_area_driver DIR SAVES [READS [TEXT_BYTES [HELD]]]
//
// saves SAVES report messages of TEXT_BYTES characters of text (300 when
// not given), all under one area lock when HELD is 1, then reads every
// header and text of the area READS times (0 when not given).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_area.h"
#include "areas/area_open.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr, "usage: jam_area_driver DIR SAVES [READS [TEXT_BYTES [HELD]]]\n");
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/area";
  const long saves = std::strtol(argv[2], nullptr, 10);
  const long reads = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  const long textBytes = argc >= 5 ? std::strtol(argv[4], nullptr, 10) : 300;
  const bool held = argc >= 6 && std::strtol(argv[5], nullptr, 10) == 1;
  const std::string body = vantrel::bench::ReportBody(static_cast<size_t>(textBytes));
  if (!vantrel::bench::CreateJamArea(base)) return 1;
  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, "J" + base)) return 1;
  if (held && !area->LockArea()) return 1;
  for (long i = 0; i < saves; ++i) {
    if (vantrel::bench::SaveReport(*area, static_cast<uint32_t>(i), body) != 0) return 1;
  }
  if (held && !area->UnlockArea()) return 1;
  size_t chars = 0;
  for (long r = 0; r < reads; ++r) {
    for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
      area->ReadHeader();
      area->RewindText();
      while (!area->AtTextEnd()) chars += area->ReadLine(254).size();
    }
  }
  std::printf("%zu characters read\n", chars);
  return vantrel::CloseMessageArea(area) ? 0 : 1;
}
