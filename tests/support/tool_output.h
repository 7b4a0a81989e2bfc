// tool_output.h: running a binutils command and reading its output, for the symbol checks.
#pragma once

#include <string>
#include <vector>

namespace rerez::test {

// the lines the command printed on standard output; a command that fails is a test failure
std::vector<std::string> CommandLines(const std::string& command);

}  // namespace rerez::test
