// data_paths.cpp: the tool's data folder, fixed when the tool is built.
#include "tools/rerez/common/data_paths.h"

#ifndef REREZ_TOOL_DATA_DIR
#define REREZ_TOOL_DATA_DIR "."
#endif

namespace rerez::tool {

std::string ToolDataDirectory() { return REREZ_TOOL_DATA_DIR; }

std::string DefaultProfilePath() { return ToolDataDirectory() + "/default_profile.json"; }

}  // namespace rerez::tool
