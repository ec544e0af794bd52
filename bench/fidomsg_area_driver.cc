// A plain program over a fresh *.MSG directory DIR/area, so that the system
// calls of saving and reading can be counted from outside (strace -c):
//
//   fidomsg_area_driver DIR SAVES [READS]
//
// saves SAVES report messages of 300 characters of text, then reads every
// header and text of the area READS times, opening it for each pass.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_area.h"
#include "areas/area_open.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: fidomsg_area_driver DIR SAVES [READS]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/area";
  const long saves = std::strtol(argv[2], nullptr, 10);
  const long reads = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  const std::string body = vantrel::bench::ReportBody(300);
  std::filesystem::create_directories(dir);
  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, "F" + dir)) return 1;
  for (long i = 0; i < saves; ++i) {
    if (vantrel::bench::SaveReport(*area, static_cast<uint32_t>(i), body) != 0) return 1;
  }
  if (!vantrel::CloseMessageArea(area)) return 1;
  size_t chars = 0;
  for (long r = 0; r < reads; ++r) {
    if (!vantrel::OpenMessageArea(area, "F" + dir)) return 1;
    for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
      area->ReadHeader();
      area->RewindText();
      while (!area->AtTextEnd()) chars += area->ReadLine(254).size();
    }
    if (!vantrel::CloseMessageArea(area)) return 1;
  }
  std::printf("%zu characters read\n", chars);
  return 0;
}
