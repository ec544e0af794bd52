// The progress line of a long command: "pack: 1200 of 5000 messages,
// 340/s, 0:11 left" on standard error, redrawn in place, when standard
// error is a terminal someone watches; nothing at all under cron, in a pipe
// or with --quiet. The clock is the platform's, so that tests move it.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/area_pack.h"

namespace vantrel::area_tool {

class ProgressLine {
 public:
  // `label` starts the line ("pack"); `quiet` silences it.
  ProgressLine(std::string label, bool quiet);
  // Clears a line still shown.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of `total` steps. A count that goes back starts a new stage (its
  // rate measured afresh). The line is redrawn at most four times a second,
  // and first once the command has run for a second.
  void Update(uint64_t done, uint64_t total);
  // Clears the line, so that what follows starts on a clean line.
  void Finish();
  // Update as a sink for the library's long operations.
  ProgressSink Sink();
  bool Shown() const { return shown_; }

 private:
  // Hundredths of a second on the platform's clock.
  static int64_t Now();

  std::string label_;
  bool active_;
  bool shown_ = false;
  int64_t started_ = 0;
  int64_t stageStarted_ = 0;
  int64_t drawn_ = 0;
  int64_t lastUpdate_ = 0;
  uint64_t last_ = 0;
  size_t width_ = 0;
};

}  // namespace vantrel::area_tool
