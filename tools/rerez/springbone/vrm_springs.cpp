// vrm_springs.cpp: VRMC_springBone and VRM's secondaryAnimation as colliders and chains.
#include "tools/rerez/springbone/vrm_springs.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/spring_scene.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/gltf_json.h"
#include "tools/rerez/springbone/model_import.h"
#include "tools/rerez/springbone/side_by_side.h"

namespace rerez::tool {
namespace {

// how far beyond a bone group's leaf its tip is, along the bone into the leaf, in the model's units
constexpr double kLeafTipLength = 0.07;

// a chain as the file gives it, before the checks that need the world places
struct FileChain {
  std::string name;
  std::vector<int32_t> transforms;  // root .. tip
  std::vector<JsonField> fields;    // [transform]: where the file names it
  int32_t center = -1;
  std::optional<JsonField> centerField;
  std::vector<int32_t> colliders;   // indices in the model's colliders
  std::vector<BlittableJointMutable> joints;
};

float NonNegative(const JsonField& f, const char* name, float fallback) {
  return f.Has(name) ? f[name].NonNegativeFloat() : fallback;
}

float Drag(const JsonField& f, const char* name, float fallback) {
  const float drag = NonNegative(f, name, fallback);
  if (drag > 1) f[name].Fail("must be from 0 to 1");
  return drag;
}

// an index into a list of `count` items that f's owner holds
size_t IndexIn(const JsonField& f, size_t count, const std::string& what) {
  const double v = f.Number();
  if (v != std::floor(v) || v < 0 || v >= static_cast<double>(count))
    f.Fail(what + " " + f.value().dump() + " is out of range: there are " + std::to_string(count));
  return static_cast<size_t>(v);
}

// the colliders of the groups listed in f (indices into groups), each once, in the order listed
std::vector<int32_t> GroupColliders(const JsonField& f, const std::vector<std::vector<int32_t>>& groups) {
  std::vector<int32_t> colliders;
  std::unordered_set<int32_t> listed;
  for (size_t k = 0; k < f.size(); ++k)
    for (int32_t c : groups[IndexIn(f[k], groups.size(), "collider group")])
      if (listed.insert(c).second) colliders.push_back(c);
  return colliders;
}

// a name no earlier chain of the model has: the file's own when it has one, otherwise `fallback`
std::string ChainName(const std::string& own, std::string fallback, std::unordered_set<std::string>& used) {
  if (!own.empty() && used.insert(own).second) return own;
  while (!used.insert(fallback).second) fallback += "'";
  return fallback;
}

std::string OwnName(const JsonField& f, const char* name) {
  return f.Has(name) && f[name].value().is_string() ? f[name].value().get<std::string>() : "";
}

// ---- VRMC_springBone -----------------------------------------------------------------------------

void ReadShape(const JsonField& shape, const char* const (&kinds)[3], SceneCollider& c, bool extended) {
  std::string found;
  for (const char* kind : kinds)
    if (kind != nullptr && shape.Has(kind)) {
      if (!found.empty()) shape.Fail("a collider has one shape; found '" + found + "' and '" + kind + "'");
      found = kind;
    }
  if (found.empty()) shape.Fail(extended ? "expected a sphere, a capsule or a plane" : "expected a sphere or a capsule");
  const JsonField s = shape[found];
  if (s.Has("offset")) c.offset = s["offset"].Float3();
  if (found == "plane") {
    c.shape = REREZ_COLLIDER_PLANE;
    c.tail = s["normal"].Float3();
    const float3 n = c.tail;
    if (n.x * n.x + n.y * n.y + n.z * n.z < 1e-12f) s["normal"].Fail("a plane's normal must not be zero");
    return;
  }
  c.radius = NonNegative(s, "radius", 0);
  const bool inside = extended && s.Has("inside") && s["inside"].Bool();
  if (found == "capsule") {
    c.shape = inside ? REREZ_COLLIDER_CAPSULE_INSIDE : REREZ_COLLIDER_CAPSULE;
    if (s.Has("tail")) c.tail = s["tail"].Float3();
  } else {
    c.shape = inside ? REREZ_COLLIDER_SPHERE_INSIDE : REREZ_COLLIDER_SPHERE;
  }
}

// A joint's angle limit: the bone kept within a cone about its rest direction, turning about one
// axis only (a hinge), or within a pitch and a yaw of it (spherical), in a frame whose +Y is the
// rest direction, turned by the limit's rotation. The update's limits are these, angle for angle.
constexpr const char* kLimitExtension = "VRMC_springBone_limit";

void ReadLimit(const JsonField& ext, BlittableJointMutable& b) {
  const JsonField limit = ext["limit"];
  std::string found;
  for (const char* kind : {"cone", "hinge", "spherical"})
    if (limit.Has(kind)) {
      if (!found.empty()) limit.Fail("a joint has one limit; found '" + found + "' and '" + kind + "'");
      found = kind;
    }
  if (found.empty()) limit.Fail("expected a cone, a hinge or a spherical limit");
  const JsonField l = limit[found];
  if (found == "spherical") {
    b.anglelimitType = static_cast<float>(REREZ_ANGLELIMIT_SPHERICAL);
    b.anglelimitAngle1 = l["pitch"].NonNegativeFloat();
    b.anglelimitAngle2 = l["yaw"].NonNegativeFloat();
  } else {
    b.anglelimitType = static_cast<float>(found == "cone" ? REREZ_ANGLELIMIT_CONE : REREZ_ANGLELIMIT_HINGE);
    b.anglelimitAngle1 = l["angle"].NonNegativeFloat();
  }
  if (l.Has("rotation")) b.anglelimitSpaceOffset = l["rotation"].Quaternion();
}

std::vector<FileChain> ReadSpringBone(const JsonField& ext, const GltfJson& file, SceneModel& m,
                                      std::vector<JsonField>& colliderFields) {
  if (ext.Has("colliders")) {
    const JsonField colliders = ext["colliders"];
    for (size_t i = 0; i < colliders.size(); ++i) {
      const JsonField c = colliders[i];
      SceneCollider sc;
      sc.name = "collider " + std::to_string(i);
      sc.transform = file.TransformOf(c["node"]);
      static const char* const kBasic[3] = {"sphere", "capsule", nullptr};
      static const char* const kExtended[3] = {"sphere", "capsule", "plane"};
      const char* kExtension = "VRMC_springBone_extended_collider";
      if (c.Has("extensions") && c["extensions"].Has(kExtension))
        ReadShape(c["extensions"][kExtension]["shape"], kExtended, sc, true);
      else
        ReadShape(c["shape"], kBasic, sc, false);
      m.colliders.push_back(sc);
      colliderFields.push_back(c);
    }
  }
  std::vector<std::vector<int32_t>> groups;
  if (ext.Has("colliderGroups")) {
    const JsonField list = ext["colliderGroups"];
    for (size_t g = 0; g < list.size(); ++g) {
      groups.emplace_back();
      const JsonField members = list[g]["colliders"];
      for (size_t k = 0; k < members.size(); ++k)
        groups.back().push_back(static_cast<int32_t>(IndexIn(members[k], m.colliders.size(), "collider")));
    }
  }

  std::vector<FileChain> chains;
  std::unordered_set<std::string> names;
  const JsonField springs = ext["springs"];
  for (size_t i = 0; i < springs.size(); ++i) {
    const JsonField s = springs[i];
    FileChain ch;
    ch.name = ChainName(OwnName(s, "name"), "spring " + std::to_string(i), names);
    const JsonField joints = s["joints"];
    if (joints.size() < 2) joints.Fail("a spring needs at least a joint and its tip: two joints");
    for (size_t k = 0; k < joints.size(); ++k) {
      const JsonField j = joints[k];
      const JsonField node = j["node"];
      const int32_t t = file.TransformOf(node);
      if (k > 0 && m.transforms[static_cast<size_t>(t)].parent != ch.transforms.back())
        node.Fail("node " + node.value().dump() + " ('" + m.transforms[static_cast<size_t>(t)].name +
                  "') is not a child of the joint before it ('" + m.transforms[static_cast<size_t>(ch.transforms.back())].name + "')");
      ch.transforms.push_back(t);
      ch.fields.push_back(node);
      if (k + 1 == joints.size()) break;  // the tip: its settings move nothing
      BlittableJointMutable b = host::DefaultJointSettings();
      b.radius = NonNegative(j, "hitRadius", 0);
      b.stiffnessForce = NonNegative(j, "stiffness", 1);
      b.gravityPower = NonNegative(j, "gravityPower", 0);
      if (j.Has("gravityDir")) b.gravityDir = j["gravityDir"].Float3();
      b.dragForce = Drag(j, "dragForce", 0.5f);
      if (j.Has("extensions") && j["extensions"].Has(kLimitExtension)) ReadLimit(j["extensions"][kLimitExtension], b);
      ch.joints.push_back(b);
    }
    if (s.Has("center")) {
      ch.center = file.TransformOf(s["center"]);
      ch.centerField = s["center"];
    }
    if (s.Has("colliderGroups")) ch.colliders = GroupColliders(s["colliderGroups"], groups);
    chains.push_back(std::move(ch));
  }
  return chains;
}

// ---- VRM's secondaryAnimation --------------------------------------------------------------------

// a direction or offset {x, y, z} in the avatar's left-handed frame, in the file's right-handed one
float3 Mirrored(const JsonField& f) {
  return float3{f.Has("x") ? f["x"].Float() : 0.f, f.Has("y") ? f["y"].Float() : 0.f, f.Has("z") ? -f["z"].Float() : 0.f};
}

// the inverse of the 3x3 part of a place applied to d, or nothing when it has no inverse
std::optional<float3> IntoPlace(const WorldPlace& p, const double d[3]) {
  const auto& m = p.m;
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
               c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) return std::nullopt;
  const double inv[3][3] = {{c00, m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
                            {c01, m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
                            {c02, m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
  float r[3];
  for (int row = 0; row < 3; ++row)
    r[row] = static_cast<float>((inv[row][0] * d[0] + inv[row][1] * d[1] + inv[row][2] * d[2]) / det);
  return float3{r[0], r[1], r[2]};
}

// A tip under the leaf, kLeafTipLength beyond it along the bone from its parent, in the model's
// own units (its places without attachTo); returns its index in the transforms.
int32_t AddLeafTip(SceneModel& m, const std::vector<WorldPlace>& places, int32_t leaf, const JsonField& where) {
  const SceneTransform& t = m.transforms[static_cast<size_t>(leaf)];
  const std::string named = "the leaf '" + t.name + "' ";
  if (t.parent < 0) where.Fail(named + "has no parent: its bone has no direction to put a tip on");
  const WorldPlace& a = places[static_cast<size_t>(t.parent)];
  const WorldPlace& b = places[static_cast<size_t>(leaf)];
  double d[3], length = 0;
  for (int row = 0; row < 3; ++row) {
    d[row] = b.m[row][3] - a.m[row][3];
    length += d[row] * d[row];
  }
  length = std::sqrt(length);
  if (!(length > 1e-12) || !std::isfinite(length))
    where.Fail(named + "sits where its parent is: its bone has no direction to put a tip on");
  for (double& v : d) v *= kLeafTipLength / length;
  const std::optional<float3> local = IntoPlace(b, d);
  if (!local) where.Fail(named + "has a scale of 0 on an axis: no tip can be put under it");
  SceneTransform tip;
  tip.name = t.name + "_tip";
  tip.parent = leaf;
  tip.position = *local;
  m.transforms.push_back(tip);
  return static_cast<int32_t>(m.transforms.size()) - 1;
}

std::vector<FileChain> ReadSecondaryAnimation(const JsonField& ext, const GltfJson& file, SceneModel& m,
                                              std::vector<JsonField>& colliderFields) {
  std::vector<std::vector<int32_t>> groups;
  if (ext.Has("colliderGroups")) {
    const JsonField list = ext["colliderGroups"];
    for (size_t g = 0; g < list.size(); ++g) {
      const JsonField group = list[g];
      const int32_t transform = file.TransformOf(group["node"]);
      groups.emplace_back();
      const JsonField colliders = group["colliders"];
      for (size_t k = 0; k < colliders.size(); ++k) {
        const JsonField c = colliders[k];
        SceneCollider sc;
        sc.name = "collider " + std::to_string(g) + "." + std::to_string(k);
        sc.transform = transform;
        if (c.Has("offset")) sc.offset = Mirrored(c["offset"]);
        sc.radius = c["radius"].NonNegativeFloat();
        groups.back().push_back(static_cast<int32_t>(m.colliders.size()));
        m.colliders.push_back(sc);
        colliderFields.push_back(c);
      }
    }
  }

  // the children of each transform, in the file's order, and the places the leaves' tips need
  const size_t fileTransforms = m.transforms.size();
  std::vector<std::vector<int32_t>> children(fileTransforms);
  for (size_t t = 0; t < fileTransforms; ++t)
    if (m.transforms[t].parent >= 0) children[static_cast<size_t>(m.transforms[t].parent)].push_back(static_cast<int32_t>(t));
  const std::vector<WorldPlace> places = WorldPlaces(m.transforms, nullptr);

  std::vector<FileChain> chains;
  std::unordered_set<std::string> names;
  const JsonField boneGroups = ext["boneGroups"];
  for (size_t g = 0; g < boneGroups.size(); ++g) {
    const JsonField group = boneGroups[g];
    BlittableJointMutable joint = host::DefaultJointSettings();
    joint.stiffnessForce = NonNegative(group, "stiffiness", 1);
    joint.gravityPower = NonNegative(group, "gravityPower", 0);
    if (group.Has("gravityDir")) joint.gravityDir = Mirrored(group["gravityDir"]);
    joint.dragForce = Drag(group, "dragForce", 0.4f);
    joint.radius = NonNegative(group, "hitRadius", 0.02f);
    int32_t center = -1;
    if (group.Has("center") && group["center"].Number() != -1) center = file.TransformOf(group["center"]);
    const std::vector<int32_t> colliders =
        group.Has("colliderGroups") ? GroupColliders(group["colliderGroups"], groups) : std::vector<int32_t>{};
    const std::string comment = OwnName(group, "comment");

    // Each root's subtree as chains down its lines of single children. The update steps chains
    // side by side, so none may hang from a joint of another: a node with several children is the
    // tip of the chain that reaches it, and each child starts a chain of its own, taken in the
    // order they are met (a branching node that starts a chain is a joint of none and swings with
    // its parent).
    std::vector<FileChain> ofGroup;
    const JsonField bones = group["bones"];
    for (size_t b = 0; b < bones.size(); ++b) {
      const JsonField bone = bones[b];
      std::vector<int32_t> starts{file.TransformOf(bone)};
      for (size_t s = 0; s < starts.size(); ++s) {
        FileChain ch;
        for (int32_t t = starts[s];;) {
          ch.transforms.push_back(t);
          ch.fields.push_back(bone);
          const std::vector<int32_t>& kids = children[static_cast<size_t>(t)];
          if (kids.empty()) {
            ch.transforms.push_back(AddLeafTip(m, places, t, bone));
            ch.fields.push_back(bone);
            break;
          }
          if (kids.size() > 1) {
            starts.insert(starts.end(), kids.begin(), kids.end());
            break;
          }
          t = kids.front();
        }
        if (ch.transforms.size() < 2) continue;
        ch.joints.assign(ch.transforms.size() - 1, joint);
        ch.center = center;
        if (center >= 0) ch.centerField = group["center"];
        ch.colliders = colliders;
        ofGroup.push_back(std::move(ch));
      }
    }
    for (size_t k = 0; k < ofGroup.size(); ++k) {
      const std::string own = comment.empty() ? "" : ofGroup.size() == 1 ? comment : comment + " " + std::to_string(k);
      ofGroup[k].name = ChainName(own, "bone group " + std::to_string(g) + " chain " + std::to_string(k), names);
      chains.push_back(std::move(ofGroup[k]));
    }
  }
  return chains;
}

}  // namespace

void AddFileSprings(SceneModel& m, std::string_view gltfJson, const WorldPlace* attachPlace) {
  const GltfJson file(m.file, gltfJson, m.transforms);
  const JsonField& root = file.root();
  std::vector<JsonField> colliderFields;  // [collider]: where the file gives it
  std::vector<FileChain> chains;
  const bool extensions = root.value().is_object() && root.Has("extensions");
  if (extensions && root["extensions"].Has("VRMC_springBone")) {
    chains = ReadSpringBone(root["extensions"]["VRMC_springBone"], file, m, colliderFields);
  } else if (extensions && root["extensions"].Has("VRM") && root["extensions"]["VRM"].Has("secondaryAnimation")) {
    chains = ReadSecondaryAnimation(root["extensions"]["VRM"]["secondaryAnimation"], file, m, colliderFields);
  } else {
    throw ToolError(m.file + ": the file has no spring bones (neither extensions.VRMC_springBone nor "
                             "extensions.VRM.secondaryAnimation)");
  }

  // the checks the scene's own colliders and chains go through, on the places with the leaves' tips
  const std::vector<WorldPlace> places = WorldPlaces(m.transforms, attachPlace);
  for (size_t i = 0; i < m.colliders.size(); ++i)
    if (const std::string fault = ColliderFault(m.transforms, places, m.colliders[i]); !fault.empty())
      colliderFields[i].Fail(fault);
  JointChains jointChain;
  for (FileChain& fc : chains) {
    const std::string inChain = "chain '" + fc.name + "': ";
    for (size_t k = 1; k < fc.transforms.size(); ++k)
      if (const std::string fault = BoneFault(m.transforms, places, fc.transforms[k - 1], fc.transforms[k]); !fault.empty())
        fc.fields[k].Fail(inChain + fault);
    for (size_t k = 0; k + 1 < fc.transforms.size(); ++k) {
      const auto [other, added] = jointChain.emplace(fc.transforms[k], fc.name);
      if (!added)
        fc.fields[k].Fail(inChain + "'" + m.transforms[static_cast<size_t>(fc.transforms[k])].name +
                          "' is already a joint of chain '" + other->second + "'; two chains cannot move one transform");
    }
    if (fc.center >= 0)
      if (const std::string fault = CenterFault(m.transforms, places, fc.center); !fault.empty())
        fc.centerField->Fail(inChain + fault);
  }
  for (FileChain& fc : chains) {
    const std::string inChain = "chain '" + fc.name + "': ";
    SceneChain ch;
    ch.name = fc.name;
    ch.transforms = std::move(fc.transforms);
    ch.center = fc.center;
    ch.colliders = std::move(fc.colliders);
    ch.joints = std::move(fc.joints);
    if (const std::optional<SharedRead> shared = FindSharedRead(m, jointChain, ch)) {
      const JsonField& at = shared->part == SharedRead::Part::kRoot       ? fc.fields[0]
                            : shared->part == SharedRead::Part::kCollider ? colliderFields[static_cast<size_t>(ch.colliders[shared->collider])]
                                                                          : *fc.centerField;
      at.Fail(inChain + shared->message);
    }
    m.chains.push_back(std::move(ch));
  }
}

bool IsSpringModelFile(const std::string& path) {
  const std::string extension = Extension(path);
  return extension == ".vrm" || extension == ".glb" || extension == ".gltf";
}

SceneDescription ModelFileScene(const std::string& path) {
  SceneModel m;
  m.name = std::filesystem::path(path).stem().string();
  m.file = path;
  ImportedModel imported = ImportModel(path);
  m.transforms = std::move(imported.transforms);
  AddFileSprings(m, imported.gltfJson, nullptr);
  SceneDescription scene;
  scene.file = path;
  scene.models.push_back(std::move(m));
  return scene;
}

}  // namespace rerez::tool
