// binary_gltf.cpp: the 12-byte header (magic, version, length) and the first chunk's length.
#include "tools/rerez/springbone/binary_gltf.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

constexpr size_t kHeader = 12, kChunkHeader = 8;

// the little-endian 32-bit word at `at`
uint64_t Word(const std::vector<char>& bytes, size_t at) {
  uint64_t w = 0;
  for (size_t i = 4; i-- > 0;) w = w << 8 | static_cast<unsigned char>(bytes[at + i]);
  return w;
}

}  // namespace

std::optional<BinaryGltf> ReadBinaryGltf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, 4) || std::memcmp(magic, "glTF", 4) != 0) return std::nullopt;
  BinaryGltf file;
  in.seekg(0, std::ios::end);
  file.bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()))) return std::nullopt;
  // a file too short for a header and a chunk's is left to the importer
  if (file.bytes.size() < kHeader + kChunkHeader) return file;
  const uint64_t size = file.bytes.size(), length = Word(file.bytes, 8), chunk = Word(file.bytes, 12);
  const std::string prefix = path + ": cannot import the model: its binary glTF header says ";
  if (length > size)
    throw ToolError(prefix + "it holds " + std::to_string(length) + " bytes, but the file has " + std::to_string(size) +
                    " (cut short or damaged)");
  if (kHeader + kChunkHeader + chunk > length)
    throw ToolError(prefix + "its first chunk holds " + std::to_string(chunk) + " bytes, more than the " +
                    std::to_string(length) + " of the file");
  file.json = std::string_view(file.bytes.data() + kHeader + kChunkHeader, chunk);
  return file;
}

}  // namespace rerez::tool
