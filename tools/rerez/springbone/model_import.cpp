// model_import.cpp: assimp's node tree and animation channels as transforms and keyframes.
#include "tools/rerez/springbone/model_import.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/binary_gltf.h"
#include "tools/rerez/springbone/gltf_references.h"
#include "tools/rerez/springbone/importer_json.h"

namespace rerez::tool {
namespace {

float3 Vector(const aiVector3D& v) { return float3{v.x, v.y, v.z}; }
// normalised in double precision, where even the smallest float components have a length (a
// rotation of length 0 stays so)
quaternion Rotation(const aiQuaternion& q) {
  const double n = std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
  if (!(n > 0)) return quaternion{q.x, q.y, q.z, q.w};
  return quaternion{static_cast<float>(q.x / n), static_cast<float>(q.y / n), static_cast<float>(q.z / n),
                    static_cast<float>(q.w / n)};
}

// depth first with a stack of its own, so a very deep tree does not overflow the call stack
void AddNodes(const aiNode* root, std::vector<SceneTransform>& out) {
  struct Pending {
    const aiNode* node;
    int32_t parent;
  };
  std::vector<Pending> pending{{root, -1}};
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    aiVector3D scale, position;
    aiQuaternion rotation;
    p.node->mTransformation.Decompose(scale, rotation, position);
    SceneTransform t;
    t.name = p.node->mName.C_Str();
    t.parent = p.parent;
    t.position = Vector(position);
    t.rotation = Rotation(rotation);
    t.scale = Vector(scale);
    out.push_back(t);
    const int32_t self = static_cast<int32_t>(out.size()) - 1;
    for (unsigned i = p.node->mNumChildren; i-- > 0;) pending.push_back(Pending{p.node->mChildren[i], self});
  }
}

template <class Key, class T, class Convert>
Keyframes<T> KeysOf(const Key* keys, unsigned count, double secondsPerTick, Convert convert) {
  Keyframes<T> out;
  for (unsigned k = 0; k < count; ++k) {
    const double time = keys[k].mTime * secondsPerTick;
    // keys out of order are not interpolated between: a later key at an earlier time is dropped
    if (!out.times.empty() && time < out.times.back()) continue;
    out.times.push_back(time);
    out.values.push_back(convert(keys[k].mValue));
  }
  return out;
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "no reason given" : text;
}

}  // namespace

ImportedModel ImportModel(const std::string& path) {
  Assimp::Importer importer;
  // one node per node of the file: no helper nodes for an FBX node's pivots
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const std::optional<BinaryGltf> binary = ReadBinaryGltf(path);
  std::optional<std::string> text = binary ? std::nullopt : ReadJsonText(path);
  if (binary) {
    CheckGltfReferences(path, binary->json);
  } else if (text) {
    CheckGltfReferences(path, *text);
  } else if (std::filesystem::is_regular_file(path)) {
    // named as glTF but not glTF: the importer would try its other readers on it
    const std::string extension = Extension(path);
    const std::string refused = path + ": cannot import the model: a " + extension + " file ";
    if (extension == ".gltf") throw ToolError(refused + "holds a JSON object, and this does not start as one");
    if (extension == ".glb" || extension == ".vrm") throw ToolError(refused + "is a binary glTF, and this does not start as one");
  }
  // a rig without meshes is a whole file here, so nothing is validated that a renderer would need
  const aiScene* scene = importer.ReadFile(path, 0);
  // A binary glTF under a name of its own (a VRM avatar's .vrm) is chosen by its extension, which
  // the importer does not know: it is read as the .glb it is.
  if (scene == nullptr && binary)
    scene = importer.ReadFileFromMemory(binary->bytes.data(), binary->bytes.size(), 0, "glb");
  if (scene == nullptr || scene->mRootNode == nullptr)
    throw ToolError(path + ": cannot import the model: " + OneLine(importer.GetErrorString()));

  ImportedModel model;
  if (binary) {
    std::string_view json = binary->json;
    while (!json.empty() && (json.back() == '\0' || json.back() == ' ')) json.remove_suffix(1);
    model.gltfJson = std::string(json);
  } else if (text && Extension(path) == ".gltf") {
    // only a .gltf's text: JSON under another name, which the importer takes as glTF too, keeps
    // none, and its springs are refused
    model.gltfJson = std::move(*text);
  }
  AddNodes(scene->mRootNode, model.transforms);
  std::unordered_map<std::string, int32_t> byName;
  for (size_t i = 0; i < model.transforms.size(); ++i) byName.emplace(model.transforms[i].name, static_cast<int32_t>(i));

  for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
    const aiAnimation* source = scene->mAnimations[a];
    // a file that does not say how fast its ticks run has 25 per second
    const double ticksPerSecond = source->mTicksPerSecond > 0 ? source->mTicksPerSecond : 25.0;
    const double secondsPerTick = 1.0 / ticksPerSecond;
    ModelAnimation animation;
    animation.name = source->mName.C_Str();
    animation.duration = source->mDuration * secondsPerTick;
    for (unsigned c = 0; c < source->mNumChannels; ++c) {
      const aiNodeAnim* channel = source->mChannels[c];
      const auto node = byName.find(channel->mNodeName.C_Str());
      if (node == byName.end()) continue;  // a channel of a node the tree does not hold moves nothing
      NodeTrack track;
      track.node = node->second;
      track.positions = KeysOf<aiVectorKey, float3>(channel->mPositionKeys, channel->mNumPositionKeys, secondsPerTick, Vector);
      track.rotations = KeysOf<aiQuatKey, quaternion>(channel->mRotationKeys, channel->mNumRotationKeys, secondsPerTick, Rotation);
      track.scales = KeysOf<aiVectorKey, float3>(channel->mScalingKeys, channel->mNumScalingKeys, secondsPerTick, Vector);
      animation.tracks.push_back(std::move(track));
    }
    model.animations.push_back(std::move(animation));
  }
  return model;
}

}  // namespace rerez::tool
