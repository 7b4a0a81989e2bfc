// output_paths.cpp: output names and the same-file checks.
#include "tools/rerez/common/output_paths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace fs = std::filesystem;

std::string TimelinePath(const std::string& input, const std::string& output, bool severalInputs, bool csv) {
  const std::string name = fs::path(input).stem().string() + (csv ? ".timeline.csv" : ".timeline.json");
  if (!output.empty() && !severalInputs) return output;
  if (!output.empty()) {
    std::error_code error;
    fs::create_directories(output, error);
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
  const std::string temporary = target + ".partial-" + std::to_string(getpid());
  try {
    write(temporary);
  } catch (...) {
    fs::remove(temporary, error);
    throw;
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    throw ToolError("'" + path + "': cannot write the file: " + error.message());
  }
}

void WriteTextOutput(const std::string& path, const std::function<void(std::ostream&)>& write) {
  WriteOutput(path, [&](const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("'" + path + "': cannot open the file for writing");
    write(out);
    out.close();
    if (!out) throw ToolError("'" + path + "': cannot write the file");
  });
}

}  // namespace rerez::tool
