// bounded_file.h: input files opened with the reason they cannot be; the whole of a small one,
// read with a bound on its size.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace rerez::tool {

// The file opened for reading. A ToolError names it when it is missing ("no such file"), a
// directory ("is a directory, not KIND") or cannot be opened ("cannot open the file: REASON").
std::ifstream OpenInputFile(const std::string& path, const std::string& kind);

// A ToolError names the file when it is missing, a directory ("is a directory, not KIND"), cannot
// be read, or holds more than `largest` bytes ("more than LARGEST MiB; TOO_LARGE"). Reading stops
// at the bound, so a device or a sound file given by mistake ends at once.
std::string ReadBoundedFile(const std::string& path, size_t largest, const std::string& kind, const std::string& tooLarge);

// ReadBoundedFile's reading of `in`, given up (nothing returned) once `refuses(text so far, whole)`
// says the text is not of a file wanted. It is asked after each piece, before the bound is
// checked, so a file given by mistake is left after its first piece, and once more with whole
// true when reading ends, before a failure to read counts: a stream that did not open, or one that
// failed before giving any byte, is then refused by the empty text it gave.
std::optional<std::string> ReadBoundedUnless(std::istream& in, const std::string& path, size_t largest,
                                             const std::string& tooLarge,
                                             const std::function<bool(std::string_view, bool)>& refuses);

}  // namespace rerez::tool
