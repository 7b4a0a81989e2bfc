// model_import.h: the node hierarchy and the animations of a model file (glTF, FBX, COLLADA and
// the other formats assimp reads).
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/springbone/model_animation.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

// Every node of the file in depth-first order, parents before their children, each with its rest
// translation, rotation and scale relative to its parent (the file's own root node included), and
// every animation with its tracks' nodes as indices into those transforms.
struct ImportedModel {
  std::vector<SceneTransform> transforms;
  std::vector<ModelAnimation> animations;
  // the file's glTF JSON: a binary glTF's first chunk without the spaces (or, from some writers,
  // zeros) padding it, or a .gltf's text; empty for other files
  std::string gltfJson;
};

// A file that does not load is a ToolError "PATH: cannot import the model: REASON" with the
// importer's reason on the same line.
ImportedModel ImportModel(const std::string& path);

}  // namespace rerez::tool
