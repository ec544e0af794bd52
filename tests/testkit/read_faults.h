// What the read fault tests of the formats share: what a reader saw with
// the faults the area noted, and the failing operations each injects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "msgbase/message_base.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {

// The messages a reader read whole, by number (`Seen` is what the test
// compares of one), and the faults the area noted meanwhile.
template <class Seen>
struct Reading {
  std::map<int32_t, Seen> seen;
  std::vector<ReadFault> faults;

  bool Faulted(int32_t number) const {
    return std::any_of(faults.begin(), faults.end(),
                       [&](const ReadFault& f) { return f.number == number; });
  }
};

// A failing operation injected at every operation of a read in turn; a
// failing one answers input/output error.
struct ReadFaultCase {
  const char* name;
  uint32_t kinds;
  FaultAction action;

  // Sets `faults` to fail the `failAt`th operation of these kinds (0: none).
  void Arm(FaultPlatform& faults, int failAt) const {
    faults.kinds = kinds;
    faults.failAt = failAt;
    faults.action = action;
    faults.code = kDosGeneralFailure;
  }
};

inline constexpr ReadFaultCase kReadFaultCases[] = {
    {"an open fails", kOpOpen, FaultAction::kFail},
    {"a read fails", kOpRead, FaultAction::kFail},
    {"a read comes back short", kOpRead, FaultAction::kShortRead},
    {"a size query fails", kOpSize, FaultAction::kFail},
};

}  // namespace vantrel::testing
