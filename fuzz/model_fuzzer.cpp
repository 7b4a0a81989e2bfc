// model_fuzzer.cpp: any bytes as the model file a scene names. The file goes through the importer
// as springbone reads it; when it imports, a scene is made over its nodes (chains down to its
// leaves, colliders, a centre, wind, motion and its first animation), read as springbone reads a
// scene and run for a few steps; a glTF file's own spring bones (its VRMC_springBone or VRM
// secondaryAnimation JSON) run too, as a scene model with "springs": "file". Errors are fine;
// crashes, hangs, reads outside the records and tails written that are not positions are not.
//
// The file is named as a user would name it: .bvh for motion capture, .dae for COLLADA, .glb for
// binary glTF and .gltf for the rest. Only these formats are read: named otherwise, the importer
// picks a reader by the content, and some of its readers crash inside their own code on damaged
// files (the 3ds Max ASCII reader reads past its buffer), which would stop the target before it
// reached rerez's code, the same for every format once the file is imported. Binary glTF goes
// through the checks ImportModel makes first: the header's lengths, and the references in its JSON
// that the importer follows to a crash.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/rerez/springbone/model_import.h"
#include "tools/rerez/springbone/scene_file.h"
#include "tools/rerez/springbone/spring_run.h"
#include "tools/rerez/springbone/trajectories_writer.h"

namespace {

using nlohmann::json;

// A directory of the process's own holding nothing but the model file. Readers resolve the files
// a model refers to (buffers, materials) beside it, so they find nothing there; beside an
// in-memory file (/proc/self/fd/) they would open the process's own descriptors, standard input
// among them. The file goes after each input, the directory when the process exits.
char modelDirectory[] = "/tmp/rerez-model-fuzz-XXXXXX";

std::string ModelPath(const char* name) { return std::string(modelDirectory) + "/" + name; }

// whether the bytes start as a binary glTF does
bool IsBinaryGltf(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "glTF", 4) == 0; }

// the file's name, by how the file starts
const char* ModelName(const uint8_t* data, size_t size) {
  const std::string start(reinterpret_cast<const char*>(data), std::min<size_t>(size, 9));
  if (start == "HIERARCHY") return "model.bvh";
  if (start.rfind('<', 0) == 0) return "model.dae";
  return IsBinaryGltf(data, size) ? "model.glb" : "model.gltf";
}

std::string WriteModel(const uint8_t* data, size_t size) {
  static const bool made = [] {
    if (mkdtemp(modelDirectory) == nullptr) abort();
    return std::atexit([] { rmdir(modelDirectory); }) == 0;
  }();
  (void)made;
  const std::string path = ModelPath(ModelName(data, size));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) abort();
  return path;
}

constexpr size_t kChains = 8, kJointsPerChain = 3, kTransforms = 4096;

// the imported nodes, and which of them a scene can name: those whose names no other node has
struct Rig {
  const std::vector<rerez::tool::SceneTransform>& transforms;
  std::unordered_map<std::string, int> uses;

  explicit Rig(const std::vector<rerez::tool::SceneTransform>& t) : transforms(t) {
    for (const rerez::tool::SceneTransform& node : t) ++uses[node.name];
  }
  const std::string& Name(int32_t t) const { return transforms[static_cast<size_t>(t)].name; }
  int32_t Parent(int32_t t) const { return transforms[static_cast<size_t>(t)].parent; }
  bool Nameable(int32_t t) const { return uses.at(Name(t)) == 1; }
};

// Chains from up to kJointsPerChain nameable ancestors down to a nameable leaf, for the first
// leaves whose chains share no joint.
std::vector<std::vector<int32_t>> Chains(const Rig& rig) {
  const size_t n = rig.transforms.size();
  std::vector<bool> hasChildren(n, false), joint(n, false);
  for (size_t t = 0; t < n; ++t)
    if (rig.Parent(static_cast<int32_t>(t)) >= 0) hasChildren[static_cast<size_t>(rig.Parent(static_cast<int32_t>(t)))] = true;
  std::vector<std::vector<int32_t>> chains;
  for (int32_t leaf = 0; static_cast<size_t>(leaf) < n && chains.size() < kChains; ++leaf) {
    if (hasChildren[static_cast<size_t>(leaf)] || !rig.Nameable(leaf)) continue;
    std::vector<int32_t> chain{leaf};
    for (int32_t p = rig.Parent(leaf); p >= 0 && chain.size() <= kJointsPerChain; p = rig.Parent(p)) {
      if (joint[static_cast<size_t>(p)] || !rig.Nameable(p)) break;
      chain.insert(chain.begin(), p);
    }
    if (chain.size() < 2) continue;
    for (size_t k = 0; k + 1 < chain.size(); ++k) joint[static_cast<size_t>(chain[k])] = true;
    chains.push_back(std::move(chain));
  }
  return chains;
}

// The scene springbone would be given for this rig: the chains, each with a sphere and a capsule
// on the first chain's parent and a plane on the file's root, the first chain kept in its parent's
// space, wind, the root moving and the first animation playing. "" when a name cannot be written
// in JSON (a name that is not UTF-8, which no scene file can hold).
std::string SceneText(const std::string& path, const Rig& rig, const std::vector<std::vector<int32_t>>& chains,
                      const std::vector<rerez::tool::ModelAnimation>& animations) {
  json m = {{"name", "fuzzed"},
            {"file", path},
            {"wind", {{"direction", {1, 0, 0}}, {"strength", 0.5}, {"gusts", {{"amplitude", 0.2}, {"period", 0.5}}}}}};
  json colliders = json::array();
  const int32_t holder = rig.Parent(chains.front().front());
  if (holder >= 0 && rig.Nameable(holder)) {
    colliders.push_back({{"name", "ball"}, {"transform", rig.Name(holder)}, {"shape", "sphere"}, {"radius", 0.05}});
    colliders.push_back({{"name", "rod"}, {"transform", rig.Name(holder)}, {"shape", "capsule"}, {"tail", {0, 0.1, 0}},
                         {"radius", 0.02}});
  }
  if (rig.Nameable(0))
    colliders.push_back({{"name", "floor"}, {"transform", rig.Name(0)}, {"shape", "plane"}, {"normal", {0, 1, 0}}});
  m["colliders"] = colliders;
  if (!animations.empty()) m["animation"] = animations.front().name;
  for (size_t c = 0; c < chains.size(); ++c) {
    json chain = {{"name", "chain" + std::to_string(c)},
                  {"joint", {{"stiffness", 1}, {"gravityPower", 0.5}, {"drag", 0.3}, {"radius", 0.01},
                             {"angleLimit", {{"type", "cone"}, {"angle1", 0.8}}}}}};
    for (const json& collider : colliders) chain["colliders"].push_back(collider["name"]);
    for (int32_t t : chains[c]) chain["transforms"].push_back(rig.Name(t));
    if (c == 0 && holder >= 0 && rig.Nameable(holder)) chain["center"] = rig.Name(holder);
    m["chains"].push_back(std::move(chain));
  }
  json scene = {{"models", {m}}};
  if (rig.Nameable(0))
    scene["motion"] = {{{"model", "fuzzed"}, {"transform", rig.Name(0)}, {"amplitude", {0, 0.1, 0}}, {"period", 0.5}}};
  try {
    return scene.dump();
  } catch (const json::exception&) {
    return "";
  }
}

// the scene read and run for a few steps, every tail it writes checked to be a position
void RunScene(const std::string& text) {
  rerez::tool::SceneDescription scene;
  try {
    scene = rerez::tool::ParseScene(text, ModelPath("scene.json"));
  } catch (const std::exception&) {
    return;
  }
  rerez::tool::SpringRunRequest request;
  request.steps = 4;
  request.moments = 2;
  rerez::tool::TrajectoriesWriter rows(scene);
  std::ostringstream out;
  const auto check = [&](const rerez::tool::SpringRun& run, int32_t step, const rerez::tool::SpringState& state) {
    for (const float3& t : state.tails)
      if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) {
        std::fprintf(stderr, "frame %d: a tail that is not finite is written\n", step);
        abort();
      }
    out.str("");
    rows.WriteRows(run, step, state, out);
  };
  try {
    rerez::tool::RunSpringScene(scene, request, check);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteModel(data, size);
  rerez::tool::ImportedModel model;
  try {
    model = rerez::tool::ImportModel(path);
  } catch (const std::exception&) {
  }
  // a few loop steps, not a long simulation
  if (!model.transforms.empty() && model.transforms.size() <= kTransforms) {
    const Rig rig(model.transforms);
    const std::vector<std::vector<int32_t>> chains = Chains(rig);
    const std::string text = chains.empty() ? "" : SceneText(path, rig, chains, model.animations);
    if (!text.empty()) RunScene(text);
    if (path.ends_with(".gltf") || path.ends_with(".glb")) {
      const json own = {{"models", {{{"name", "fuzzed"}, {"file", path}, {"springs", "file"}}}}};
      RunScene(own.dump());
    }
  }
  std::remove(path.c_str());
  return 0;
}
