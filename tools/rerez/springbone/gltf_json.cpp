// gltf_json.cpp: a glTF file's JSON, and its node indices as the imported transforms.
#include "tools/rerez/springbone/gltf_json.h"

#include <cmath>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// the JSON ImportModel kept, which only a glTF file has
std::string JsonText(const std::string& path, std::string_view gltfJson) {
  if (gltfJson.empty()) throw ToolError(path + ": spring bones are read from glTF files only (.gltf, .glb, .vrm)");
  return std::string(gltfJson);
}

// whether v is an index (a whole number, 0 or more), and then which
bool IsIndex(const nlohmann::json& v, size_t& index) {
  if (!v.is_number_integer() || v.get<int64_t>() < 0) return false;
  index = static_cast<size_t>(v.get<int64_t>());
  return true;
}

}  // namespace

GltfJson::GltfJson(const std::string& path, std::string_view gltfJson, const std::vector<SceneTransform>& transforms)
    : root_(ParseLocatedJson(JsonText(path, gltfJson), path)) {
  const nlohmann::json& file = root_.value();
  const std::string mismatch = path + ": the imported nodes do not follow the file's node tree";
  const nlohmann::json* nodes = file.is_object() && file.contains("nodes") ? &file["nodes"] : nullptr;
  if (nodes == nullptr || !nodes->is_array()) throw ToolError(path + ": the file has no nodes");
  transformOfNode_.assign(nodes->size(), -1);

  // the scene the importer read, and its root nodes
  size_t scene = 0;
  if (file.contains("scene") && !IsIndex(file["scene"], scene)) throw ToolError(mismatch);
  if (!file.contains("scenes") || !file["scenes"].is_array() || scene >= file["scenes"].size() ||
      !file["scenes"][scene].contains("nodes") || !file["scenes"][scene]["nodes"].is_array())
    throw ToolError(mismatch);
  const nlohmann::json& roots = file["scenes"][scene]["nodes"];

  // The importer's tree: the scene's one root node, or a root of its own above several. Its
  // transforms are in depth-first order, children in the file's order; each node found is held
  // to the transform's name and parent.
  struct Pending {
    size_t node;
    int32_t parent;
  };
  std::vector<Pending> pending;
  int32_t next = 0;
  if (roots.size() != 1) next = 1;  // the importer's own root
  for (size_t i = roots.size(); i-- > 0;) {
    size_t node = 0;
    if (!IsIndex(roots[i], node)) throw ToolError(mismatch);
    pending.push_back(Pending{node, roots.size() == 1 ? -1 : 0});
  }
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    if (p.node >= nodes->size() || transformOfNode_[p.node] >= 0 || static_cast<size_t>(next) >= transforms.size())
      throw ToolError(mismatch);
    const nlohmann::json& node = (*nodes)[p.node];
    const std::string name = node.contains("name") && node["name"].is_string() && !node["name"].get<std::string>().empty()
                                 ? node["name"].get<std::string>()
                                 : "nodes[" + std::to_string(p.node) + "]";
    const SceneTransform& t = transforms[static_cast<size_t>(next)];
    if (t.name != name || t.parent != p.parent) throw ToolError(mismatch);
    transformOfNode_[p.node] = next++;
    if (node.contains("children") && node["children"].is_array()) {
      const nlohmann::json& children = node["children"];
      for (size_t i = children.size(); i-- > 0;) {
        size_t child = 0;
        if (!IsIndex(children[i], child)) throw ToolError(mismatch);
        pending.push_back(Pending{child, transformOfNode_[p.node]});
      }
    }
  }
}

int32_t GltfJson::TransformOf(const JsonField& f) const {
  const double v = f.Number();
  if (v != std::floor(v) || v < 0 || v >= static_cast<double>(transformOfNode_.size()))
    f.Fail("node " + f.value().dump() + " is out of range: the file has " + std::to_string(transformOfNode_.size()) + " nodes");
  const int32_t t = transformOfNode_[static_cast<size_t>(v)];
  if (t < 0) f.Fail("node " + f.value().dump() + " is not in the file's scene");
  return t;
}

}  // namespace rerez::tool
