// stop_signals.h: SIGINT and SIGTERM as something a loop can wait on, instead of handlers.
#pragma once

#include <signal.h>

#include <chrono>

namespace rerez::tool {

// Blocks SIGINT and SIGTERM in the calling thread, so construct it before any other thread
// starts (threads inherit the mask and never take the signals), and reads them from a signalfd.
// Also ignores SIGPIPE, so that a closed pipe is an error of the write rather than the end of the
// process. The old mask and dispositions come back on destruction.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // readable once a signal is pending; for poll() beside another descriptor
  int fd() const { return fd_; }
  // whether a signal arrived (remembered once seen)
  bool Raised();
  // sleeps until the deadline or a signal, whichever comes first; whether a signal arrived
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  int fd_ = -1;
  bool raised_ = false;
  sigset_t savedMask_;
  struct sigaction savedPipe_ {};
};

}  // namespace rerez::tool
