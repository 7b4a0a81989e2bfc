// tool_runner.cpp: fork and exec of the tool with its output captured in files.
#include "tests/tools/tool_runner.h"

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rerez::test {
namespace fs = std::filesystem;

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory) {
  const fs::path outPath = directory / ".tool_stdout", errPath = directory / ".tool_stderr";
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
  ToolResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << program;
    return result;
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

ToolResult RunTool(const std::vector<std::string>& arguments, const fs::path& directory) {
  return RunProgram(REREZ_TOOL_PATH, arguments, directory);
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
