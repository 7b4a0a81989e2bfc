// output_paths.cpp: output names and the same-file checks.
#include "tools/rerez/common/output_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <vector>

#include "tools/rerez/common/interrupt_cleanup.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace fs = std::filesystem;

std::string OutputPath(const std::string& input, const std::string& output, bool severalInputs, const std::string& suffix) {
  const std::string name = fs::path(input).stem().string() + suffix;
  if (!output.empty() && !severalInputs) return output;
  if (!output.empty()) {
    // each level made here is recorded, so that a run refused later leaves none of them
    std::error_code error;
    fs::path level;
    for (const fs::path& part : fs::path(output)) {
      level /= part;
      if (fs::create_directory(level, error)) RecordCreatedDirectory(level.string());
    }
    if (!fs::is_directory(output)) throw ToolError("-o '" + output + "': with several inputs this must be a directory");
    return (fs::path(output) / name).string();
  }
  return (fs::path(input).parent_path() / name).string();
}

std::string PicturePath(const std::string& option, const std::string& input, bool severalInputs) {
  if (!severalInputs) return option;
  const fs::path p(option);
  return (p.parent_path() / (p.stem().string() + "-" + fs::path(input).stem().string() + p.extension().string())).string();
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(fs::absolute(a), error) == fs::weakly_canonical(fs::absolute(b), error);
}

}  // namespace

void CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::error_code error;
    if (fs::is_directory(outputs[i], error)) throw ToolError("'" + outputs[i] + "': is a directory");
    const fs::path directory = fs::path(outputs[i]).parent_path();
    if (!directory.empty() && !fs::is_directory(directory, error))
      throw ToolError("'" + outputs[i] + "': there is no directory '" + directory.string() + "'");
    for (const std::string& input : inputs)
      if (SameFile(outputs[i], input))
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
}

namespace {

// A stream buffer over a file descriptor that keeps the first error's errno, so that a failed
// write can say why (a full disk, a quota) where std::ofstream only sets its failbit.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~DescriptorBuffer() override { Close(); }
  // flushes and closes; the first errno of any failure so far, 0 when everything was written
  int Close() {
    if (fd_ < 0) return error_;
    Flush();
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const char* p = pbase();
    while (error_ == 0 && p < pptr()) {
      const ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : EIO;
      else p += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }
  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

void WriteTextOutput(const std::string& path, const std::function<void(std::ostream&)>& write) {
  WriteOutput(path, [&](const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw ToolError("'" + path + "': cannot open the file for writing: " + std::strerror(errno));
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (const int error = buffer.Close(); error != 0)
      throw ToolError("'" + path + "': cannot write the file: " + std::strerror(error));
  });
}

}  // namespace rerez::tool
