// stop_signals.cpp: the signals routed into a pipe, and waits on it.
#include "tools/rerez/sound/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/rerez/common/interrupt_cleanup.h"

namespace rerez::tool {

StopSignals::StopSignals() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot wait for signals: ") + std::strerror(errno));
  RouteStopSignalsTo(pipe_[1]);
}

StopSignals::~StopSignals() {
  // the signals end the program again; the pipe stays open for one still on its way
  RouteStopSignalsTo(-1);
}

bool StopSignals::Raised() { return WaitUntil(std::chrono::steady_clock::now()); }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  if (raised_) return true;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    const long long nanoseconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    pollfd p{pipe_[0], POLLIN, 0};
    const int ready = ppoll(&p, 1, &timeout, nullptr);
    if (ready > 0) {
      raised_ = true;
      return true;
    }
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace rerez::tool
