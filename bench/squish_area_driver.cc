// A plain program over a fresh Squish area in DIR, so that the system calls
// of saving and reading can be counted from outside with strace -c:
//
//   squish_area_driver DIR SAVES [READS]
//
// saves SAVES report messages (300 characters of text, a MSGID and a PID
// line), then reads every header and text of the area READS times.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_area.h"
#include "areas/area_open.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: squish_area_driver DIR SAVES [READS]\n");
    return 2;
  }
  std::string spec = "S";
  spec += argv[1];
  spec += "/area";
  const long saves = std::strtol(argv[2], nullptr, 10);
  const long reads = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  const std::string body = vantrel::bench::ReportBody(300);
  vantrel::MessageArea area;
  if (!vantrel::MakeMessageArea(area, spec) || area->CreateArea(0, 0) != 0) return 1;
  vantrel::DisposeMessageArea(area);
  if (!vantrel::OpenMessageArea(area, spec)) return 1;
  for (long i = 0; i < saves; ++i) {
    if (vantrel::bench::SaveReport(*area, static_cast<uint32_t>(i), body) != 0) return 1;
  }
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
