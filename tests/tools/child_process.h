// child_process.h: a program of the test started in the background, its output captured in files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rerez::test {

struct ToolResult;

class ChildProcess {
 public:
  // Starts argv[0] (a path, or a name found on PATH) in directory with standard input from
  // stdinPath (empty: /dev/null) and its output into files beside the test's (standard error into
  // stderrPath when given, a terminal's say; standard output onto stdoutFd when given, a pipe's
  // say, which the caller keeps); extra environment variables as NAME=VALUE.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& directory,
               const std::filesystem::path& stdinPath = {}, const std::vector<std::string>& environment = {},
               const std::filesystem::path& stderrPath = {}, int stdoutFd = -1);
  // kills a child still running
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // whether it is still running
  bool Running();
  // sends the signal (0: none) and waits for the end: exit code, or 128 + the signal that ended it
  int Stop(int signal);
  // Stop, with what it wrote
  ToolResult Finish(int signal);
  std::string out() const;  // standard output so far
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path outPath_, errPath_;
};

}  // namespace rerez::test
