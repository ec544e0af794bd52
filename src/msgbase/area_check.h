// Checking a message area whole: what a sysop runs after a crash or when a
// reader shows something odd. Each format walks its own files; the result is
// the same for all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

struct AreaCheck {
  // 0 when the area could be read (clean or not); otherwise the DOS code or
  // the format's own code that stopped the check (the area does not open, the
  // lock for a repair was not had, a repair write failed).
  uint16_t status = 0;
  // One line per inconsistency found, in the order found ("index record 7
  // points past the end of the header file").
  std::vector<std::string> problems;
  // One line per change a repair made ("activeCount set from 11 to 10").
  std::vector<std::string> repairs;
  // The numbers of the messages the check found that a reader cannot read
  // whole: numbers the area names but holds no readable message under.
  // Ascending, each once; a format that does not tell them leaves it empty.
  std::vector<int32_t> damagedMessages;

  bool Clean() const { return status == 0 && problems.empty(); }
};

}  // namespace vantrel
