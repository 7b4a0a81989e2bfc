// gltf_json.h: the glTF JSON of a model file (a .gltf's text, a .glb's or .vrm's JSON chunk) and
// its nodes among the transforms the importer read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rerez/common/located_json.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

class GltfJson {
 public:
  // The JSON of the glTF file at path, gltfJson as ImportModel kept it (a .glb's or .vrm's first
  // chunk, a .gltf's text), with each of its nodes found among transforms, the file's nodes as
  // ImportModel read them. A file that is not glTF (nothing kept), a JSON that does not parse, or
  // a node tree the transforms do not follow is a ToolError naming the file.
  GltfJson(const std::string& path, std::string_view gltfJson, const std::vector<SceneTransform>& transforms);

  const JsonField& root() const { return root_; }
  // the transform of the node f gives by its index; a ToolError on f when the index is not a
  // node's or the node is not in the file's scene
  int32_t TransformOf(const JsonField& f) const;
  size_t nodeCount() const { return transformOfNode_.size(); }

 private:
  JsonField root_;
  std::vector<int32_t> transformOfNode_;  // [node] -> transform, -1: not in the scene
};

}  // namespace rerez::tool
