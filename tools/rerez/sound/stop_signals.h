// stop_signals.h: SIGINT and SIGTERM as something a loop can wait on.
#pragma once

#include <chrono>

namespace rerez::tool {

// From construction on, SIGINT and SIGTERM no longer end the program (see RouteStopSignalsTo):
// they make fd() readable, and the command's loops end when they see it.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // readable once a signal came; for poll() beside another descriptor
  int fd() const { return pipe_[0]; }
  // whether a signal came (remembered once seen)
  bool Raised();
  // sleeps until the deadline or a signal, whichever comes first; whether a signal came
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  int pipe_[2] = {-1, -1};
  bool raised_ = false;
};

}  // namespace rerez::tool
