// post_and_list SPEC: opens the message area SPEC (a type letter, J for JAM,
// S for Squish, F for *.MSG, then the path), creating it when it does not
// exist, saves one message into it, reads it back and lists every message.
//
// Build it against an installed Vantrel with CMake (CMakeLists.txt here) or
// with pkg-config:
//   c++ -std=c++20 post_and_list.cc $(pkg-config --cflags --libs vantrel)
#include <cstdio>
#include <string>
#include <utility>

#include <vantrel/area.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: post_and_list SPEC\n");
    return 2;
  }
  const std::string spec = argv[1];

  vantrel::StatusOr<vantrel::Area> opened = vantrel::Area::Open(spec);
  if (opened.GetStatus().IsNotFound()) opened = vantrel::Area::Create(spec);
  if (!opened.Ok()) {
    std::fprintf(stderr, "post_and_list: %s\n", opened.GetStatus().ToString().c_str());
    return 1;
  }
  vantrel::Area area = std::move(opened).Value();

  vantrel::Message msg;
  msg.from = "Example Program";
  msg.to = "All";
  msg.subject = "Hello from the library";
  msg.orig = vantrel::NetAddress{2, 250, 12, 0};
  msg.flags.Set(vantrel::Flag::kLocal);
  msg.controlLines = {"PID: post_and_list"};
  msg.lines = {"This message was saved through the Vantrel library.", "", "Bye."};

  const vantrel::StatusOr<int32_t> number = area.Save(msg);
  if (!number.Ok()) {
    std::fprintf(stderr, "post_and_list: %s\n", number.GetStatus().ToString().c_str());
    return 1;
  }
  std::printf("saved message %d\n", *number);

  const vantrel::StatusOr<vantrel::Message> back = area.Read(*number);
  if (!back.Ok()) {
    std::fprintf(stderr, "post_and_list: %s\n", back.GetStatus().ToString().c_str());
    return 1;
  }
  std::printf("read back: %zu text lines, first: %s\n", back->lines.size(),
              back->lines.empty() ? "" : back->lines.front().c_str());

  for (const vantrel::Message& m : area.Headers()) {
    std::printf("%d: %s -> %s: %s (from %s)\n", m.number, m.from.c_str(), m.to.c_str(),
                m.subject.c_str(), vantrel::FormatAddress(m.orig).c_str());
  }
  std::printf("%d messages\n", area.Count());

  const vantrel::Status closed = area.Close();
  if (!closed.Ok()) {
    std::fprintf(stderr, "post_and_list: %s\n", closed.ToString().c_str());
    return 1;
  }
  return 0;
}
