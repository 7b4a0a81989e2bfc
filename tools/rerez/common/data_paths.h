// data_paths.h: where the tool finds the data it ships with.
#pragma once

#include <string>

namespace rerez::tool {

// the folder of the default profile and the sample files
std::string ToolDataDirectory();
// the profile analyze uses without --profile
std::string DefaultProfilePath();

}  // namespace rerez::tool
