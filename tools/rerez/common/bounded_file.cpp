// bounded_file.cpp: small input files read in pieces up to a bound.
#include "tools/rerez/common/bounded_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Opens an input and gathers its content in 64 KiB pieces, throwing ToolError on failure.
// ReadBoundedFile joins the two steps with a predicate that refuses nothing, while
// ReadBoundedUnless takes a stream already opened and the caller's own predicate.
std::ifstream OpenInputFile(const std::string& path, const std::string& kind) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw ToolError("'" + path + "': no such file");
  if (std::filesystem::is_directory(path, error)) throw ToolError("'" + path + "': is a directory, not " + kind);
  // Cleared so that a reason left by an earlier call is not reported for this open.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError("'" + path + "': cannot open the file" + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  return in;
}

std::optional<std::string> ReadBoundedUnless(std::istream& in, const std::string& path, size_t largest,
                                             const std::string& tooLarge,
                                             const std::function<bool(std::string_view, bool)>& refuses) {
  std::string text;
  char piece[1 << 16];
  // A short last piece makes read() test false though bytes arrived, so gcount() keeps it: 70000
  // bytes come as 65536, then 4464.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<size_t>(in.gcount()));
    if (refuses(text, false)) return std::nullopt;
    if (text.size() > largest)
      throw ToolError("'" + path + "': more than " + std::to_string(largest >> 20) + " MiB; " + tooLarge);
  }
  if (refuses(text, true)) return std::nullopt;
  if (in.bad()) throw ToolError("'" + path + "': cannot read the file");
  return text;
}

std::string ReadBoundedFile(const std::string& path, size_t largest, const std::string& kind, const std::string& tooLarge) {
  std::ifstream in = OpenInputFile(path, kind);
  // The predicate is never true, so the result always holds a text here.
  return *ReadBoundedUnless(in, path, largest, tooLarge, [](std::string_view, bool) { return false; });
}

}  // namespace rerez::tool
