// binary_gltf.h: a binary glTF file (.glb, or a VRM avatar's .vrm) read once: its bytes, its
// header's lengths held to what the file holds, and its first chunk's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rerez::tool {

struct BinaryGltf {
  std::vector<char> bytes;  // the whole file
  std::string_view json;    // the first chunk, within bytes; empty when the file is too short to hold one
};

// The file when it starts as a binary glTF does, nothing when it does not or cannot be opened (the
// importer says why). A header that claims more than the file holds, whose lengths the importer
// would reserve before it reads, is a ToolError "PATH: cannot import the model: ...".
std::optional<BinaryGltf> ReadBinaryGltf(const std::string& path);

}  // namespace rerez::tool
