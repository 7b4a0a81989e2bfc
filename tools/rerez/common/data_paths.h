// data_paths.h: where the tool finds the library and the data it ships with, relative to itself.
#pragma once

#include <string>

namespace rerez::tool {

// the folder of the running program
std::string ProgramDirectory();
// the folder of the default profile and the sample files: share/rerez beside the program's bin
// folder (the build tree has the same layout)
std::string ToolDataDirectory();
// the profile analyze uses without --profile
std::string DefaultProfilePath();
// ToolError when the default profile is not where the tool looks for it, naming the place
void RequireDefaultProfile();

// The library beside the installed program: lib/librerez.so.MAJOR next to its bin folder (the
// folder its run path names), when that file exists; else empty, and the host's own default (the
// build tree's library) applies. Found here rather than through the run path because a sanitizer's
// dlopen looks from its own library, not from the program.
std::string InstalledLibraryPath();

}  // namespace rerez::tool
