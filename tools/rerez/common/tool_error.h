// tool_error.h: the two ways a command fails: bad usage (exit code 2) and everything else (1).
#pragma once

#include <stdexcept>
#include <string>

namespace rerez::tool {

// a failure while running a command, printed as one line naming the file or option
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// options that cannot work together, found after the command line was parsed
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rerez::tool
