// tool_runner.cpp: fork and exec of the tool with its output captured in files.
#include "tests/tools/tool_runner.h"

#include "tests/tools/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace rerez::test {
namespace fs = std::filesystem;

// Runs child processes for the tests and makes the files and directories they work on. Each runner
// builds a command line, hands it to a ChildProcess with the working directory and any
// redirections, and returns the ToolResult that Finish gives. The runners differ in what they set
// up around the child: a signal, a pseudo-terminal or a pipe without a reader. The remaining
// functions stand alone and share no state, so a test can combine them freely.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess child(argv, directory);
  // ADD_FAILURE marks the test failed but carries on: the fatal ASSERT macros return without a
  // value, which a function returning ToolResult cannot do.
  if (!child.started()) ADD_FAILURE() << "cannot run " << program;
  return child.Finish(0);
}

ToolResult RunTool(const std::vector<std::string>& arguments, const fs::path& directory, const fs::path& stdinPath) {
  ChildProcess tool(ToolArguments(arguments), directory, stdinPath);
  if (!tool.started()) ADD_FAILURE() << "cannot run " << REREZ_TOOL_PATH;
  return tool.Finish(0);
}

std::vector<std::string> ToolArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{REREZ_TOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

ToolResult RunToolAndSignal(const std::vector<std::string>& arguments, const fs::path& directory, int signal,
                            const std::function<bool()>& ready) {
  ChildProcess tool(ToolArguments(arguments), directory);
  if (!tool.started()) ADD_FAILURE() << "cannot run " << REREZ_TOOL_PATH;
  // the tool's own work bounds the wait: once it has exited, ready() will not become true
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Three things end the wait: ready() holds, the tool has exited, or the deadline passes. Finish
  // gets the signal in each case.
  while (!ready() && tool.Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return tool.Finish(signal);
}

// The child writes to the terminal's other end, named by ptsname, so grantpt and unlockpt must
// come before it starts. What it wrote is read from master after it has finished and replaces the
// err that Finish returned.
ToolResult RunToolOnTerminal(const std::vector<std::string>& arguments, const fs::path& directory, const fs::path& stdinPath) {
  // standard error on a terminal: the other end of a pseudo-terminal that is read here
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  ChildProcess tool(ToolArguments(arguments), directory, stdinPath, {}, ptsname(master));
  ToolResult r = tool.Finish(0);
  r.err.clear();
  char buffer[4096];
  // Reading stops once 200 ms pass with nothing to read, or when read reports the end or an error,
  // as Linux does once the other end is closed and drained.
  for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 200) > 0;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    r.err.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  return r;
}

ToolResult RunToolIntoAClosedPipe(const std::vector<std::string>& arguments, const fs::path& directory,
                                  const std::vector<std::string>& environment) {
  int ends[2] = {-1, -1};
  // O_CLOEXEC keeps these two descriptors from staying open in the executed program.
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // The read end must be gone before the tool starts; while a reader exists, writes would go into
  // the pipe's buffer and succeed.
  close(ends[0]);
  ChildProcess tool(ToolArguments(arguments), directory, {}, environment, {}, ends[1]);
  close(ends[1]);
  if (!tool.started()) ADD_FAILURE() << "cannot run " << REREZ_TOOL_PATH;
  return tool.Finish(0);
}

// Works only while a test is running, since current_test_info() is null otherwise.
fs::path MakeTestDirectory() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised names hold slashes, which would nest directories:
  // Cases/BadTimelines.AreRefused/AProfile becomes Cases_BadTimelines.AreRefused_AProfile.
  for (char& c : name)
    if (c == '/') c = '_';
  // The process id keeps test processes running at the same time apart.
  const fs::path directory = fs::temp_directory_path() / ("rerez_tools_" + std::to_string(getpid()) + "_" + name);
  // Clears what an earlier process with the same id may have left.
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void RemoveTestDirectory(const fs::path& directory) {
  std::error_code error;
  // The path is empty when a skipped SetUp made no directory. The error_code overload reports
  // failure without throwing, so cleanup does not fail the test.
  if (!directory.empty()) fs::remove_all(directory, error);
}

std::string SampleFile(const std::string& name) { return std::string(REREZ_SOURCE_DIR) + "/tools/rerez/data/" + name; }

// A file that cannot be opened reads as "", just like an empty one. Binary mode keeps the bytes
// exact, so sound files can be copied with WriteText.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void WriteWav(const fs::path& path, const std::vector<float>& samples, int sampleRate, int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  const std::string extension = path.extension().string();
  // The match is exact and case-sensitive; any other extension gives WAV.
  info.format = extension == ".flac"   ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                : extension == ".ogg"  ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                : extension == ".aiff" ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                : extension == ".au"   ? SF_FORMAT_AU | SF_FORMAT_PCM_16
                : extension == ".w64"  ? SF_FORMAT_W64 | SF_FORMAT_PCM_16
                                       : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // libsndfile counts frames, not samples: 6 samples in 2 channels are 3 frames.
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
  sf_close(file);
}

void WriteFloatWav(const fs::path& path, const std::vector<float>& samples, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

bool HasProgram(const std::string& name) {
  // The shell's exit status is the answer: command -v gives 0 when it finds the name.
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

int FreeUdpPort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which asks the kernel to choose a free one; getsockname then reads
  // it back.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  // Closing frees the port for the caller to bind, but nothing reserves it in the meantime.
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace rerez::test
