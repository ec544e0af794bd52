/*
 * Copies one area into another in a single pass, counting each message as copied or skipped, and
 * at the end holds the two counts against the total taken at the start. Each iterator step first
 * gives the damaged messages it met, then the message to save. One CopyNumbers object goes through
 * all the CopyMessage calls of the run. Nothing here takes back messages already copied when the
 * copy stops early.
 */
#include "area/copy_command.h"

#include <ostream>
#include <utility>
#include <vector>

#include "area/shown.h"

namespace vantrel::area_tool {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

std::string MessageName(int32_t number) {
  return number == 0 ? std::string("a message of unknown number")
                     : "message " + std::to_string(number);
}

}  // namespace

bool CopyMessages(Area& source, Area& target, std::ostream& out, std::ostream& err,
                  const CopyRun& run) {
  // Only the messages there at the start: a copy into the area itself (or
  // one that a tosser fills meanwhile) ends all the same.
  const int32_t total = source.Count();
  const int32_t last = source.HighestNumber();
  CopyNumbers numbers;
  int32_t copied = 0;
  int32_t skipped = 0;
  auto clear = [&run] {
    if (run.beforeLine) run.beforeLine();
  };
  // Returns false so that the caller can report and end the copy in one statement.
  auto stop = [&](const std::string& at, const std::string& why) {
    clear();
    err << "vantrel-area: copied " << copied << " of " << total << "; stopped at " << at << ": "
        << why << "\n";
    return false;
  };
  MessageRange messages = source.Messages();
  for (MessageIterator it = messages.begin();; ++it) {
    for (const ReadFault& fault : it.Faults()) {
      if (fault.number > last) continue;
      if (!run.skipDamaged) return stop(MessageName(fault.number), run.fault(fault));
      clear();
      err << "vantrel-area: " << MessageName(fault.number) << ": " << run.fault(fault)
          << "; skipped\n";
      // A skipped message counts towards the total, or the check after the loop would take it for
      // a deleted one.
      ++skipped;
    }
    // Tested only after the faults, since the step that reaches the end may have met damaged
    // messages on its way. Stopping at the first number above `last` relies on ascending numbers:
    // with 40 the highest at the start, a copy saved as 41 is not copied again.
    if (it == std::default_sentinel || it->number > last) break;
    const Message& read = *it;
    const StatusOr<CopiedMessage> done = CopyMessage(read, target, numbers, run.options);
    if (!done.Ok()) return stop(MessageName(read.number), run.cause(done.GetStatus()));
    ++copied;
    if (!done->losses.empty()) {
      clear();
      out << "message " << read.number << " (now " << done->number
          << "): " << Shown(Joined(done->losses)) << "\n";
    }
    if (run.step) run.step(copied + skipped, total);
  }
  // With 10 at the start, 7 copied and 1 skipped, 2 are reported as gone.
  if (copied + skipped < total) {
    // Another program deleted messages while the copy ran.
    clear();
    err << "vantrel-area: copied " << copied << " of " << total << "; the other "
        << total - copied - skipped << " left the source area during the copy\n";
    return false;
  }
  clear();
  out << "copied " << copied << " of " << total << (total == 1 ? " message\n" : " messages\n");
  if (skipped > 0) {
    err << "vantrel-area: " << skipped << (skipped == 1 ? " damaged message" : " damaged messages")
        << " not copied; vantrel-area check " << source.Spec() << "\n";
    return false;
  }
  return true;
}

}  // namespace vantrel::area_tool
