// interrupt_cleanup.cpp: the record of unfinished outputs and the thread that removes them on a signal.
#include "tools/rerez/common/interrupt_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/rerez/common/status_line.h"

namespace rerez::tool {
namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Everything unfinished. The mutex also covers each rename into place, so the cleaning thread sees
// a temporary file either before its rename (and removes it) or not at all.
struct Unfinished {
  std::mutex mutex;
  std::vector<std::string> files;
};

Unfinished& State() {
  static Unfinished* state = new Unfinished;  // never destroyed: a signal may come during exit
  return *state;
}

int gWakePipe[2] = {-1, -1};
std::atomic<int> gStopSignalsFd{-1};

extern "C" void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(gWakePipe[1], &number, 1);
  errno = saved;
}

// Holds the lock until the process is gone, so no rename or new record slips in after the cleaning.
[[noreturn]] void CleanAndExit(int signal) {
  Unfinished& state = State();
  state.mutex.lock();
  for (const std::string& file : state.files) unlink(file.c_str());
  PrintLastLine(std::string("rerez: interrupted by SIG") + sigabbrev_np(signal) + "; unfinished outputs removed");
  _exit(128 + signal);
}

void Remove(std::vector<std::string>& list, const std::string& item) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it == item) {
      list.erase(std::next(it).base());
      return;
    }
}

}  // namespace

void InstallInterruptCleanup() {
  if (gWakePipe[0] >= 0) return;
  if (pipe2(gWakePipe, O_CLOEXEC) != 0) return;
  State();
  std::thread([] {
    for (;;) {
      unsigned char number = 0;
      while (read(gWakePipe[0], &number, 1) != 1) {
        if (errno != EINTR) return;
      }
      const int routed = gStopSignalsFd.load();
      if (routed < 0 || (number != SIGINT && number != SIGTERM)) CleanAndExit(number);
      [[maybe_unused]] const ssize_t written = write(routed, &number, 1);
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kCaughtSignals) sigaction(signal, &action, nullptr);
}

void RouteStopSignalsTo(int fd) {
  gStopSignalsFd = fd;
  InstallInterruptCleanup();
}

TemporaryOutput::TemporaryOutput(std::string path) : path_(std::move(path)) {
  Unfinished& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.files.push_back(path_);
}

TemporaryOutput::~TemporaryOutput() {
  if (committed_) return;
  Unfinished& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  unlink(path_.c_str());
  Remove(state.files, path_);
}

bool TemporaryOutput::Commit(const std::string& target) {
  Unfinished& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
  committed_ = true;
  Remove(state.files, path_);
  return true;
}

}  // namespace rerez::tool
