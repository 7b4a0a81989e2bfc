// child_process.cpp: fork and exec with redirections made before the fork.
#include "tests/tools/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace fs = std::filesystem;

// Starts a program with fork and exec and reads its output back from files whose names carry the
// test's process id and a serial number. status_ stays -1 until Running or Stop reaps the child,
// then keeps the result, so later calls answer from it without waiting again. If an open or the
// fork fails, pid_ is never positive, started() is false and Stop returns -1.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& directory, const fs::path& stdinPath,
                           const std::vector<std::string>& environment, const fs::path& stderrPath, int stdoutFd) {
  static std::atomic<int> serial{0};
  const std::string tag = std::to_string(getpid()) + "_" + std::to_string(serial++);
  outPath_ = directory / (".child_stdout_" + tag);
  errPath_ = directory / (".child_stderr_" + tag);
  // everything the child needs is made before the fork: it only opens, redirects and executes
  std::vector<std::string> copies = argv, variables = environment;
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string input = stdinPath.empty() ? std::string("/dev/null") : stdinPath.string();
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  // A duplicate, so that closing out below leaves the caller's own descriptor open.
  const int out = stdoutFd >= 0 ? fcntl(stdoutFd, F_DUPFD_CLOEXEC, 0)
                                : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = stderrPath.empty() ? open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                     : open(stderrPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (in >= 0 && out >= 0 && err >= 0) {
    pid_ = fork();
    if (pid_ == 0) {
      // A signal mask survives exec, so signals blocked in the test would stay blocked in the
      // program.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (std::string& v : variables) putenv(v.data());
      if (chdir(directory.c_str()) != 0) _exit(127);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execvp(args[0], args.data());
      // _exit skips the exit handlers and buffered output copied from the test process.
      _exit(127);
    }
  }
  for (int fd : {in, out, err})
    if (fd >= 0) close(fd);
}

ChildProcess::~ChildProcess() {
  if (started() && Running()) Stop(SIGKILL);
  std::error_code error;
  // The overload with an error code cannot throw out of the destructor.
  fs::remove(outPath_, error);
  fs::remove(errPath_, error);
}

bool ChildProcess::Running() {
  if (!started() || status_ >= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // An exit code stays as it is; a child ended by SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int ChildProcess::Stop(int signal) {
  if (!started()) return -1;
  if (status_ >= 0) return status_;
  if (signal != 0) kill(pid_, signal);
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

ToolResult ChildProcess::Finish(int signal) {
  ToolResult result;
  result.exitCode = Stop(signal);
  // Read after Stop, when the child has ended and written all it will.
  result.out = out();
  result.err = err();
  return result;
}

std::string ChildProcess::out() const { return ReadText(outPath_); }
std::string ChildProcess::err() const { return ReadText(errPath_); }

}  // namespace rerez::test
