// level_meter.h: one line on a terminal, redrawn in place: level, best phoneme, latency.
#pragma once

#include <chrono>
#include <string>

namespace rerez::tool {

class LevelMeter {
 public:
  // on standard error (status_line.h), shown only when that is a terminal
  LevelMeter();
  // ends the line, so that what follows starts on a line of its own
  ~LevelMeter();

  bool shown() const { return shown_; }
  // redraws at most 20 times a second; phoneme empty for none
  void Update(float volume, bool voiced, const std::string& phoneme, float score, double latencySeconds);

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace rerez::tool
