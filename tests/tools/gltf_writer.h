// gltf_writer.h: small glTF 2.0 files for the model import tests: nodes, and animations whose keys
// sit in a buffer inside the file.
#pragma once

#include <string>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::test {

struct GltfNode {
  std::string name;
  int parent = -1;  // index of an earlier node, -1: a root of the scene
  float3 translation{0, 0, 0};
  quaternion rotation{0, 0, 0, 1};
  float3 scale{1, 1, 1};
};

// one animated property of one node, linearly interpolated
struct GltfChannel {
  int node = 0;
  std::string path;           // "translation", "rotation" or "scale"
  std::vector<float> times;   // seconds
  std::vector<float> values;  // 3 per key (4 for rotations, x y z w)
};

struct GltfAnimation {
  std::string name;
  std::vector<GltfChannel> channels;
};

// The text of a .gltf file holding these nodes and animations, their keys in a buffer of base64 in
// the text; given binaryChunk, the buffer names no data and its bytes go there, for GlbBytes.
std::string GltfText(const std::vector<GltfNode>& nodes, const std::vector<GltfAnimation>& animations = {},
                     std::string* binaryChunk = nullptr);

// the same as a binary glTF (.glb, or a VRM avatar's .vrm): the header, one JSON chunk and, when
// there is one, the BIN chunk
std::string GlbBytes(const std::string& gltfText, const std::string& binaryChunk = "");

}  // namespace rerez::test
