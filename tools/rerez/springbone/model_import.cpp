// model_import.cpp: assimp's node tree and animation channels as transforms and keyframes.
#include "tools/rerez/springbone/model_import.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/rerez/common/tool_error.h"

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

// whether the file starts as a binary glTF does, and then its bytes
bool IsBinaryGltf(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, 4) || std::memcmp(magic, "glTF", 4) != 0) return false;
  in.seekg(0, std::ios::end);
  bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// A binary glTF's header gives the length of the whole file and of its first chunk, and the
// importer reserves what they say before it reads: a damaged file claiming 4 GiB would take that
// much memory. They are held to what the file holds first.
void CheckBinaryGltfHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return;  // the importer says why it cannot open it
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  unsigned char head[20] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "glTF", 4) != 0) return;
  auto word = [&](int at) {
    return uint64_t{head[at]} | uint64_t{head[at + 1]} << 8 | uint64_t{head[at + 2]} << 16 | uint64_t{head[at + 3]} << 24;
  };
  const uint64_t length = word(8), chunk = word(12);
  const std::string prefix = path + ": cannot import the model: its binary glTF header says ";
  if (length > size)
    throw ToolError(prefix + "it holds " + std::to_string(length) + " bytes, but the file has " + std::to_string(size) +
                    " (cut short or damaged)");
  if (20 + chunk > length)
    throw ToolError(prefix + "its first chunk holds " + std::to_string(chunk) + " bytes, more than the " +
                    std::to_string(length) + " of the file");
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
  CheckBinaryGltfHeader(path);
  // a rig without meshes is a whole file here, so nothing is validated that a renderer would need
  const aiScene* scene = importer.ReadFile(path, 0);
  // A binary glTF under a name of its own (a VRM avatar's .vrm) is chosen by its extension, which
  // the importer does not know: it is read as the .glb it is.
  std::vector<char> bytes;
  if (scene == nullptr && IsBinaryGltf(path, bytes))
    scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "glb");
  if (scene == nullptr || scene->mRootNode == nullptr)
    throw ToolError(path + ": cannot import the model: " + OneLine(importer.GetErrorString()));

  ImportedModel model;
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
