// What a reader of an area sees through the value API, for tests that
// change an area's files (pack, purge, repair) and expect every message to
// read as before under its number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "areas/area.h"

namespace vantrel::testing {

// What a reader sees of a message.
struct Seen {
  std::string subject, from, to;
  std::optional<DateTime> written;
  std::vector<std::string> lines, control;
  bool operator==(const Seen&) const = default;
};

inline Seen SeenOf(const Message& m) {
  return Seen{m.subject, m.from, m.to, m.written, m.lines, m.controlLines};
}

struct AreaView {
  std::map<int32_t, Seen> messages;     // by number
  std::map<int32_t, int32_t> lastRead;  // user -> number, for users 0, 7 and 42
  int32_t count = 0;
  bool operator==(const AreaView&) const = default;
};

inline void PrintTo(const AreaView& view, std::ostream* os) {
  *os << view.count << " messages, numbers";
  for (const auto& [number, seen] : view.messages) *os << " " << number;
}

// Every message of the area, each once, with no read fault on the way.
inline AreaView View(const std::string& spec) {
  AreaView view;
  StatusOr<Area> area = Area::Open(spec);
  EXPECT_TRUE(area.Ok()) << area.GetStatus().Text();
  if (!area.Ok()) return view;
  for (const Message& m : area->Messages()) {
    EXPECT_EQ(view.messages.count(m.number), 0u) << "message " << m.number << " twice";
    view.messages[m.number] = SeenOf(m);
  }
  for (int32_t user : {0, 7, 42}) view.lastRead[user] = area->LastRead(user);
  view.count = area->Count();
  EXPECT_TRUE(area->Base().TakeReadFaults().empty());
  return view;
}

}  // namespace vantrel::testing
