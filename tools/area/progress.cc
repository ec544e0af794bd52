/*
 * Keeps one progress line on standard error, redrawn in place, with a rate and an estimate of the
 * time left. Update takes the counts, decides whether a redraw is due and builds the text; Finish
 * blanks the line, also on destruction. Without a terminal, or when quiet, Update returns at once
 * and nothing is drawn.
 */
#include "area/progress.h"

#include <algorithm>

#include "support/civil_days.h"
#include "support/platform.h"

namespace vantrel::area_tool {

namespace {

constexpr int64_t kFirstDraw = 100;  // hundredths: quick commands show nothing
constexpr int64_t kRedrawEvery = 25;

// 65 gives "1:05" and 3725 gives "1:02:05"; hours appear only when there are some.
std::string Clock(int64_t seconds) {
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  std::string text;
  auto two = [&text](int64_t v) {
    text += ':';
    text += static_cast<char>('0' + v / 10);
    text += static_cast<char>('0' + v % 10);
  };
  if (h > 0) {
    text = std::to_string(h);
    two(m);
  } else {
    text = std::to_string(m);
  }
  two(s);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::string label, bool quiet)
    : label_(std::move(label)), active_(!quiet && CurrentPlatform().StderrIsTerminal()) {
  if (active_) started_ = stageStarted_ = lastUpdate_ = Now();
}

ProgressLine::~ProgressLine() {
  Finish();
}

// Hundredths of a second, with the date counted in so that differences hold across midnight.
int64_t ProgressLine::Now() {
  const ClockReading c = CurrentPlatform().Now();
  const int64_t seconds =
      DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
  return seconds * 100 + c.hundredths;
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  if (!active_) return;
  const int64_t now = Now();
  // A new stage began when the last one was last heard of.
  if (done < last_) stageStarted_ = lastUpdate_;
  // Stored before the early returns, so that a drop in `done` is noticed even while nothing is
  // drawn.
  last_ = done;
  lastUpdate_ = now;
  if (now - started_ < kFirstDraw) return;
  // The final count is drawn however recent the last redraw, so the line does not stick short of
  // the total.
  if (shown_ && now - drawn_ < kRedrawEvery && done != total) return;
  drawn_ = now;
  std::string line =
      label_ + ": " + std::to_string(done) + " of " + std::to_string(total) + " messages";
  const int64_t elapsed = now - stageStarted_;
  if (elapsed > 0 && done > 0) {
    // `elapsed` is in hundredths: 500 messages in 250 of them make 200/s, and 1000 more to go then
    // show as "0:05 left".
    const double perSecond = static_cast<double>(done) * 100.0 / static_cast<double>(elapsed);
    line += ", " + std::to_string(static_cast<uint64_t>(perSecond)) + "/s";
    if (total > done) {
      const double left = static_cast<double>(total - done) / perSecond;
      line += ", " + Clock(static_cast<int64_t>(left + 0.5)) + " left";
    }
  }
  // The line is redrawn in place; a shorter one blanks what the longer left.
  const size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  line.insert(line.begin(), '\r');
  CurrentPlatform().StderrWrite(line);
  shown_ = true;
}

// May be called repeatedly; a later Update can draw the line anew.
void ProgressLine::Finish() {
  if (!shown_) return;
  std::string blank(1, '\r');
  blank.append(width_, ' ');
  blank += '\r';
  CurrentPlatform().StderrWrite(blank);
  shown_ = false;
  width_ = 0;
}

// The sink holds `this`, so it must not be called after the ProgressLine is gone.
ProgressSink ProgressLine::Sink() {
  return [this](uint64_t done, uint64_t total) { Update(done, total); };
}

}  // namespace vantrel::area_tool
