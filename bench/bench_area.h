// Shared pieces of the JAM benchmarks: a scratch directory that is also the
// current directory, and the messages the daily report writes: a MSGID and
// a PID line, then text.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/message_base.h"

namespace vantrel::bench {

// A fresh directory under the system's temporary directory, made current;
// removed with everything in it when the object goes away. The path is
// empty when no directory could be made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Creates an empty JAM area at base; false when it cannot.
bool CreateJamArea(const std::string& base);

// A body of about textBytes characters in lines of at most 72, each ended
// by CR when written.
std::string ReportBody(size_t textBytes);

// Builds and saves one message the way the daily report does; the status
// of SaveMessage.
uint16_t SaveReport(MessageBase& area, uint32_t serial, const std::string& body);

}  // namespace vantrel::bench
