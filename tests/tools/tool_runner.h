// tool_runner.h: running the rerez program as a user does, in a scratch directory of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/rerez_test.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::test {

struct ToolResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// runs the built rerez with these arguments in directory (no shell: arguments pass unchanged),
// standard input from stdinPath (empty: /dev/null)
ToolResult RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                   const std::filesystem::path& stdinPath = {});
// the same for another program, found on PATH when its name has no slash
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory);
// the built rerez's path, then the arguments: a command line for ChildProcess
std::vector<std::string> ToolArguments(const std::vector<std::string>& arguments);

// Runs the tool as RunTool does, sends it signal once ready() is true (polled every few
// milliseconds, for at most a minute), and waits for it to end.
ToolResult RunToolAndSignal(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                            int signal, const std::function<bool()>& ready);

// Runs the tool as RunTool does with its standard error on a pseudo-terminal; err holds what the
// terminal showed (its line ends as \r\n).
ToolResult RunToolOnTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                             const std::filesystem::path& stdinPath = {});

// Runs the tool as RunTool does with its standard output on a pipe whose reader closed it before
// the tool started, as `| head` does once it has its lines: every write there fails. out is empty.
ToolResult RunToolIntoAClosedPipe(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                  const std::vector<std::string>& environment = {});

// A fresh directory for the running test (named after it), and its removal.
std::filesystem::path MakeTestDirectory();
void RemoveTestDirectory(const std::filesystem::path& directory);

// A fresh directory per test, removed afterwards, where the test's files are made and the tool
// runs.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTestDirectory(); }
  void TearDown() override { RemoveTestDirectory(dir_); }
  ToolResult Run(const std::vector<std::string>& arguments, const std::filesystem::path& stdinPath = {}) const {
    return RunTool(arguments, dir_, stdinPath);
  }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path dir_;
};

// the same for a case that runs once per build (the tool's --build host::BuildName(build()))
class PerBuildToolTest : public PerBuild {
 protected:
  void SetUp() override {
    PerBuild::SetUp();
    if (!IsSkipped()) dir_ = MakeTestDirectory();
  }
  void TearDown() override { RemoveTestDirectory(dir_); }
  std::filesystem::path dir_;
};

// the name of a parameterised case: its row's `name`
struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

// a file of the repository's tool data (the samples)
std::string SampleFile(const std::string& name);

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);
// a sound file of these (interleaved) samples: 16-bit WAV, or by the extension 16-bit FLAC, AIFF,
// AU or Wave64, or Ogg Vorbis
void WriteWav(const std::filesystem::path& path, const std::vector<float>& samples, int sampleRate, int channels = 1);

// a WAV file of 32-bit float samples, which are written as they are (NaN, beyond full scale)
void WriteFloatWav(const std::filesystem::path& path, const std::vector<float>& samples, int sampleRate);

// whether a program is on PATH
bool HasProgram(const std::string& name);

// a UDP port of loopback that nothing is bound to now
int FreeUdpPort();

// the message of the ToolError that fn throws, or "" when it throws none
template <class Fn>
std::string ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const tool::ToolError& e) {
    return e.what();
  }
  return "";
}

}  // namespace rerez::test
