// data_paths.cpp: the tool's library and data folder, found from the program's own location.
#include "tools/rerez/common/data_paths.h"

#include <filesystem>

#include "rerez/rerez_loader.h"
#include "tools/rerez/common/tool_error.h"

#ifndef REREZ_TOOL_DATA_FROM_BIN
#define REREZ_TOOL_DATA_FROM_BIN "../share/rerez"
#endif
#ifndef REREZ_TOOL_LIB_FROM_BIN
#define REREZ_TOOL_LIB_FROM_BIN "../lib"
#endif

namespace rerez::tool {
namespace fs = std::filesystem;

// Builds each path from the folder of the running program, read from the /proc/self/exe link, so
// the current directory matters only when that link cannot be read and "." stands in. The data and
// library folders are then joined on and normalised as text, without touching the disk:
// /opt/rerez/bin with ../share/rerez gives /opt/rerez/share/rerez. Only RequireDefaultProfile and
// InstalledLibraryPath look at whether their file exists.
std::string ProgramDirectory() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : program.parent_path().string();
}

std::string ToolDataDirectory() {
  return (fs::path(ProgramDirectory()) / REREZ_TOOL_DATA_FROM_BIN).lexically_normal().string();
}

std::string DefaultProfilePath() { return (fs::path(ToolDataDirectory()) / "default_profile.json").string(); }

void RequireDefaultProfile() {
  std::error_code error;
  const std::string path = DefaultProfilePath();
  if (!fs::is_regular_file(path, error))
    throw ToolError("the default profile is missing: there is no '" + path +
                    "' (the data installed with rerez); --profile names another");
}

std::string InstalledLibraryPath() {
  std::error_code error;
  const fs::path installed = (fs::path(ProgramDirectory()) / REREZ_TOOL_LIB_FROM_BIN / REREZ_LIBRARY_FILE).lexically_normal();
  return fs::exists(installed, error) ? installed.string() : std::string();
}

}  // namespace rerez::tool
