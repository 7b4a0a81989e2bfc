// interrupt_cleanup.h: what a run leaves behind when it is stopped by a signal or refused: nothing.
//
// Outputs are written to temporary files that take their names only once complete, recorded here
// while they are unfinished: on SIGINT, SIGTERM or SIGHUP every recorded temporary file is removed,
// and the program exits with 128 + the signal's number (130 for SIGINT).
// Files that were complete before the signal are left as they are.
#pragma once

#include <string>

namespace rerez::tool {

// Catches SIGINT, SIGTERM and SIGHUP for the rest of the program's life. The handler only wakes a
// thread of ours, which does the cleaning; threads of the program keep their signal masks, and
// programs it starts get the default dispositions back when they exec.
void InstallInterruptCleanup();

// For a command that ends by itself on SIGINT and SIGTERM (rerez live, whose outputs are streams):
// from now on each of these two is written to fd as one byte, its number, instead of cleaning and
// exiting; SIGHUP still cleans and exits. Installs the handlers when they are not yet.
void RouteStopSignalsTo(int fd);

// A temporary file that a signal must remove until it is renamed into place or dropped.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(std::string path);
  ~TemporaryOutput();  // removes the file unless Commit succeeded
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& path() const { return path_; }
  // renames the file to target, atomically with respect to a signal's cleaning: either the old
  // target stays and the temporary file is removed, or the new one is in place; false (and errno
  // set) when the rename failed
  bool Commit(const std::string& target);

 private:
  std::string path_;
  bool committed_ = false;
};

}  // namespace rerez::tool
