// closed_pipe.cpp: SIGPIPE caught, and EPIPE told from the other failures of a write.
#include "tools/rerez/common/closed_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

extern "C" void OnClosedPipe(int) {}

// a write into a pipe (or a socket) whose reader has closed it
bool ReaderGone(int error) { return error == EPIPE; }

}  // namespace

void CatchClosedPipes() {
  struct sigaction action {};
  action.sa_handler = OnClosedPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

void FailedWrite(int error, const std::string& what) {
  if (ReaderGone(error)) throw ClosedPipe{};
  throw ToolError(what + ": " + std::strerror(error));
}

void FinishStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) return;
  // a failure of an earlier write leaves its bytes in the buffer, so the flush meets it again
  const int error = flushed || errno == 0 ? EIO : errno;
  if (!ReaderGone(error)) FailedWrite(error, kStandardOutputFailure);
}

}  // namespace rerez::tool
