// progress_bar.h: how far long work has come, on standard error, only when that is a terminal.
#pragma once

#include <mutex>
#include <string>

namespace rerez::tool {

// "LABEL [#######.......] DONE/TOTAL UNIT", redrawn in place as the count grows (when the bar or
// the percentage changes, so a run of millions of steps draws a few hundred times) and ended with
// a newline; it is the line in place of status_line.h, so notes printed meanwhile stand above it.
// Nothing is drawn when standard error is not a terminal or the tool runs with --quiet.
// Counts may be fractional (seconds of audio), shown with `decimals` digits. Every call may come
// from several threads.
class ProgressBar {
 public:
  ProgressBar(std::string label, double total, std::string unit = "", int decimals = 0);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // one more done
  void Step() { Advance(1); }
  // this much more done
  void Advance(double amount);
  // done so far
  void Set(double done);
  // a total learned late (the length of a sound read from standard input)
  void AddToTotal(double amount);

 private:
  void DrawIfChanged();

  std::string label_, unit_;
  int decimals_;
  double total_;
  double done_ = 0;
  long long drawnPermille_ = -1;
  const bool shown_;  // set once, so read without the lock
  std::mutex mutex_;
};

}  // namespace rerez::tool
