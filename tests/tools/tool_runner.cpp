// tool_runner.cpp: fork and exec of the tool with its output captured in files.
#include "tests/tools/tool_runner.h"

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace rerez::test {
namespace fs = std::filesystem;

namespace {

fs::path OutPath(const fs::path& directory) { return directory / ".tool_stdout"; }
fs::path ErrPath(const fs::path& directory) { return directory / ".tool_stderr"; }

// the program started in directory with its output going to two files there; -1 when it cannot start
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory) {
  const fs::path outPath = OutPath(directory), errPath = ErrPath(directory);
  // everything the child needs is made before the fork: it only opens, redirects and executes
  std::string name = program;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{name.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

ToolResult WaitForProgram(const std::string& program, pid_t pid, const fs::path& directory) {
  ToolResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << program;
    return result;
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(OutPath(directory));
  result.err = ReadText(ErrPath(directory));
  fs::remove(OutPath(directory));
  fs::remove(ErrPath(directory));
  return result;
}

}  // namespace

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory) {
  return WaitForProgram(program, StartProgram(program, arguments, directory), directory);
}

ToolResult RunTool(const std::vector<std::string>& arguments, const fs::path& directory) {
  return RunProgram(REREZ_TOOL_PATH, arguments, directory);
}

ToolResult RunToolAndSignal(const std::vector<std::string>& arguments, const fs::path& directory, int signal,
                            const std::function<bool()>& ready) {
  const pid_t pid = StartProgram(REREZ_TOOL_PATH, arguments, directory);
  if (pid > 0) {
    // the tool's own work bounds the wait: once it has exited, ready() will not become true
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto running = [pid] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    while (!ready() && running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, signal);
  }
  return WaitForProgram(REREZ_TOOL_PATH, pid, directory);
}

fs::path MakeTestDirectory() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const fs::path directory = fs::temp_directory_path() / ("rerez_tools_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void RemoveTestDirectory(const fs::path& directory) {
  std::error_code error;
  if (!directory.empty()) fs::remove_all(directory, error);
}

std::string SampleFile(const std::string& name) { return std::string(REREZ_SOURCE_DIR) + "/tools/rerez/data/" + name; }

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
  info.format = extension == ".flac"   ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                : extension == ".ogg"  ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                : extension == ".aiff" ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                : extension == ".au"   ? SF_FORMAT_AU | SF_FORMAT_PCM_16
                : extension == ".w64"  ? SF_FORMAT_W64 | SF_FORMAT_PCM_16
                                       : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
  sf_close(file);
}

bool HasProgram(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace rerez::test
