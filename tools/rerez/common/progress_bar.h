// progress_bar.h: how far long work has come, on standard error, only when that is a terminal.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace rerez::tool {

// "LABEL [#######.......] DONE/TOTAL UNIT", redrawn in place as the count grows (when the bar or
// the percentage changes, so a run of millions of steps draws a few hundred times) and ended with
// a newline. Nothing is drawn when standard error is not a terminal. Step and Set may be called
// from several threads.
class ProgressBar {
 public:
  ProgressBar(std::string label, int64_t total, std::string unit = "");
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // one more done
  void Step();
  // done so far
  void Set(int64_t done);

 private:
  void DrawIfChanged();

  std::string label_, unit_;
  int64_t total_;
  int64_t done_ = 0;
  int64_t drawnPermille_ = -1;
  bool shown_;
  std::mutex mutex_;
};

}  // namespace rerez::tool
