// stop_signals.cpp: a signalfd for SIGINT and SIGTERM.
#include "tools/rerez/sound/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace rerez::tool {

StopSignals::StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, &savedMask_);
  fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    throw std::runtime_error(std::string("cannot wait for signals: ") + std::strerror(error));
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &savedPipe_);
}

StopSignals::~StopSignals() {
  // one that came since the last look is taken here rather than killing the process on unblocking
  signalfd_siginfo info;
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  close(fd_);
  sigaction(SIGPIPE, &savedPipe_, nullptr);
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

bool StopSignals::Raised() { return WaitUntil(std::chrono::steady_clock::now()); }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  if (raised_) return true;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    const long long nanoseconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    pollfd p{fd_, POLLIN, 0};
    const int ready = ppoll(&p, 1, &timeout, nullptr);
    if (ready > 0) {
      signalfd_siginfo info;
      while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      raised_ = true;
      return true;
    }
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace rerez::tool
