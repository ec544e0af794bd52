// What every fuzz target asserts besides "no crash": reading and the check
// agree on which messages are damaged, and a repair never leaves fewer
// readable messages than the area held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msgbase/area_check.h"
#include "msgbase/message_base.h"

namespace vantrel::fuzz {

// The messages one pass of reading met: those read whole (no read fault
// noted while they were read) and those with a fault.
struct Reading {
  std::set<int32_t> readable;
  std::set<int32_t> faulty;
  // What tells the messages read whole apart: their numbers, or where the
  // format keeps one message under two numbers, where it stores them.
  std::set<int64_t> readableKeys;
};

// The number of the message the area stands on, as the key of Reading.
inline int64_t NumberKey(MessageBase& area) { return area.GetMsgNumber(); }

// The files of the area as they were before the step that went wrong,
// written by a finding into the directory VANTREL_FUZZ_DUMP names.
inline bool Dumping() {
  static const bool dumping = std::getenv("VANTREL_FUZZ_DUMP") != nullptr;
  return dumping;
}
inline std::map<std::string, std::string>& FilesBefore() {
  static std::map<std::string, std::string> files;
  return files;
}

[[noreturn]] inline void Finding(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  if (const char* dir = std::getenv("VANTREL_FUZZ_DUMP")) {
    for (const auto& [path, bytes] : FilesBefore()) {
      const std::string name = std::string(dir) + "/" + path.substr(path.rfind('/') + 1);
      if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::fprintf(stderr, "%s: %s written\n", target, name.c_str());
      }
    }
  }
  std::abort();
}

// Files the message just read by the faults its reading noted: read whole
// under the number it was read as (asked after the read: JAM answers the
// number of the header read last), or damaged under the numbers the faults
// name.
template <typename Key = decltype(&NumberKey)>
inline void Note(Reading& reading, MessageBase& area, Key key = &NumberKey) {
  const std::vector<ReadFault> faults = area.TakeReadFaults();
  if (faults.empty()) {
    reading.readable.insert(area.GetMsgNumber());
    reading.readableKeys.insert(key(area));
  } else {
    reading.faulty.insert(area.GetMsgNumber());
    for (const ReadFault& fault : faults) reading.faulty.insert(fault.number);
  }
}

// Reads the header, the control lines and the text of each message, as far
// as `cap` messages.
template <typename Key = decltype(&NumberKey)>
inline Reading ReadAll(MessageBase& area, size_t cap, Key key = &NumberKey) {
  Reading reading;
  area.TakeReadFaults();
  size_t n = 0;
  for (area.SeekFrom(1); area.PositionValid() && n < cap; area.SeekNext(), ++n) {
    area.ReadHeader();
    area.GetControlLines();
    area.RewindText();  // reads the whole text; a fault shows here
    Note(reading, area, key);
  }
  return reading;
}

// No message read whole is one the check calls damaged. With `both`, also
// the other way round: a check that finds the area clean leaves no message
// read with a fault.
inline void ExpectCheckAgrees(const char* target, const Reading& reading, const AreaCheck& check,
                              bool both) {
  for (int32_t number : check.damagedMessages) {
    if (reading.readable.count(number) != 0 && reading.faulty.count(number) == 0)
      Finding(target, "message " + std::to_string(number) +
                          " was read without a fault, yet the check calls it damaged");
  }
  if (both && check.Clean() && !reading.faulty.empty())
    Finding(target, "message " + std::to_string(*reading.faulty.begin()) +
                        " was read with a fault, yet the check finds the area clean");
}

// A repair leaves at least as many readable messages as there were (as far
// as `cap`, the most either pass reads).
inline void ExpectNoLoss(const char* target, const Reading& before, const Reading& after,
                         size_t cap) {
  const size_t was = before.readableKeys.size(), is = after.readableKeys.size();
  if (is < was && is < cap)
    Finding(target, "a repair left " + std::to_string(is) + " readable messages of " +
                        std::to_string(was));
}

}  // namespace vantrel::fuzz
