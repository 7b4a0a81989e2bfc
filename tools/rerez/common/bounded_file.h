// bounded_file.h: the whole of a small input file, read with a bound on its size.
#pragma once

#include <cstddef>
#include <string>

namespace rerez::tool {

// A ToolError names the file when it is missing, a directory ("is a directory, not KIND"), cannot
// be read, or holds more than `largest` bytes ("more than LARGEST MiB; TOO_LARGE"). Reading stops
// at the bound, so a device or a sound file given by mistake ends at once.
std::string ReadBoundedFile(const std::string& path, size_t largest, const std::string& kind, const std::string& tooLarge);

}  // namespace rerez::tool
