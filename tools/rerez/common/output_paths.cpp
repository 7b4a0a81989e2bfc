// output_paths.cpp: output names and the same-file checks.
#include "tools/rerez/common/output_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <vector>

#include "tools/rerez/common/closed_pipe.h"
#include "tools/rerez/common/interrupt_cleanup.h"
#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace fs = std::filesystem;

namespace {
// what names the outputs of input: its stem, "stdin" for standard input
std::string InputStem(const std::string& input) { return input == "-" ? "stdin" : fs::path(input).stem().string(); }
}  // namespace

// For input "a/voice.wav" and suffix ".timeline.json", an empty output gives
// "a/voice.timeline.json"; with several inputs, output "out" gives "out/voice.timeline.json".
std::string OutputPath(const std::string& input, const std::string& output, bool severalInputs, const std::string& suffix) {
  if (!severalInputs) {
    if (!output.empty()) return output;
    if (input == "-") return "-";  // what standard input gives goes to standard output
  } else if (!output.empty()) {
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a path that cannot be examined
    // ends in the same UsageError as one that is no directory.
    if (output == "-" || !fs::is_directory(output, error))
      throw UsageError("-o '" + output + "': with several inputs, -o names an existing directory");
  }
  // Standard input gets here only among several inputs; its empty folder puts the "stdin" file in
  // the current directory.
  const fs::path folder = !output.empty() ? fs::path(output) : input == "-" ? fs::path() : fs::path(input).parent_path();
  return (folder / (InputStem(input) + suffix)).string();
}

std::string PicturePath(const std::string& option, const std::string& input, bool severalInputs) {
  if (!severalInputs) return option;
  const fs::path p(option);
  return (p.parent_path() / (p.stem().string() + "-" + InputStem(input) + p.extension().string())).string();
}

namespace {

// Two existing paths are compared by file identity, which also catches links. If either is still
// to be created there is no identity to compare, so the absolute, normalised paths are: "out.json"
// and "./out.json" match.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(fs::absolute(a), error) == fs::weakly_canonical(fs::absolute(b), error);
}

}  // namespace

void CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  if (std::count(outputs.begin(), outputs.end(), "-") > 1) throw UsageError("two outputs would go to standard output ('-')");
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i] == "-") continue;
    std::error_code error;
    if (fs::is_directory(outputs[i], error)) throw ToolError("'" + outputs[i] + "': is a directory");
    // A bare file name has an empty parent, meaning the current directory, and needs no check.
    const fs::path directory = fs::path(outputs[i]).parent_path();
    if (!directory.empty() && !fs::is_directory(directory, error))
      throw ToolError("'" + outputs[i] + "': there is no directory '" + directory.string() + "'");
    for (const std::string& input : inputs)
      if (input != "-" && SameFile(outputs[i], input))
        throw ToolError("'" + outputs[i] + "': is an input file; refusing to overwrite it");
    for (size_t j = 0; j < i; ++j)
      if (SameFile(outputs[i], outputs[j]))
        throw ToolError("'" + outputs[i] + "': two outputs would go to the same file");
  }
}

void WriteOutput(const std::string& path, const std::function<void(const std::string& file)>& write) {
  std::error_code error;
  if (fs::exists(path, error) && !fs::is_regular_file(path, error)) return write(path);
  // a symbolic link stays one: the file it points at is replaced
  const std::string target = fs::is_symlink(fs::symlink_status(path, error)) ? fs::weakly_canonical(path, error).string() : path;
  TemporaryOutput temporary(target + ".partial-" + std::to_string(getpid()));
  write(temporary.path());
  if (!temporary.Commit(target)) throw ToolError("'" + path + "': cannot write the file: " + std::strerror(errno));
  Detail("wrote " + path);
}

namespace {

// A stream buffer over a file descriptor whose failed write says why (a full disk, a quota; see
// FailedWrite), where std::ofstream only sets its failbit. The failure is thrown at once, through
// a stream that rethrows it, so a long output (a million steps of trajectories) stops there.
class DescriptorBuffer : public std::streambuf {
 public:
  // failure names the output in the error: "'t.json': cannot write the file"
  DescriptorBuffer(int fd, std::string failure) : fd_(fd), failure_(std::move(failure)), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  // after a failure, which is already on its way
  ~DescriptorBuffer() override {
    if (fd_ >= 0) close(fd_);
  }
  // flushes and closes
  void Close() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) FailedWrite(errno, failure_);
  }

 protected:
  int_type overflow(int_type c) override {
    Flush();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    const char* p = pbase();
    const char* end = pptr();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    while (p < end) {
      const ssize_t n = ::write(fd_, p, static_cast<size_t>(end - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) FailedWrite(n < 0 ? errno : EIO, failure_);
      p += n;
    }
  }
  int fd_;
  std::string failure_;
  std::vector<char> buffer_;
};

}  // namespace

void WriteTextOutput(const std::string& path, const std::function<void(std::ostream&)>& write) {
  const auto writeTo = [&](int fd, const std::string& failure) {
    DescriptorBuffer buffer(fd, failure);
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);  // the buffer's failure, rethrown as it is
    write(out);
    out.flush();
    buffer.Close();
  };
  // standard output as the shell opened it (appending, a pipe), not reopened
  if (path == "-") return writeTo(dup(STDOUT_FILENO), kStandardOutputFailure);
  WriteOutput(path, [&](const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw ToolError("'" + path + "': cannot open the file for writing: " + std::strerror(errno));
    writeTo(fd, "'" + path + "': cannot write the file");
  });
}

}  // namespace rerez::tool
