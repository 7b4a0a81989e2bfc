// tool_output.cpp: popen, line by line.
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace rerez::test {

// Runs a command through the shell and returns its output split into lines without their newlines.
std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return lines;
  }
  std::string line;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    // A line longer than the buffer arrives in pieces and is joined until its newline comes.
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  // Keeps a last line that had no newline.
  if (!line.empty()) lines.push_back(line);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "command failed: " << command;
  return lines;
}

}  // namespace rerez::test
