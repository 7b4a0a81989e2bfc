// scene_file.cpp: the scene schema, field by field.
#include "tools/rerez/springbone/scene_file.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/model_import.h"

namespace rerez::tool {
namespace {

struct NamedValue {
  const char* name;
  int32_t value;
};

constexpr NamedValue kShapes[] = {{"sphere", REREZ_COLLIDER_SPHERE},
                                  {"capsule", REREZ_COLLIDER_CAPSULE},
                                  {"plane", REREZ_COLLIDER_PLANE},
                                  {"sphereInside", REREZ_COLLIDER_SPHERE_INSIDE},
                                  {"capsuleInside", REREZ_COLLIDER_CAPSULE_INSIDE}};
constexpr NamedValue kAngleLimits[] = {{"none", REREZ_ANGLELIMIT_NONE},
                                       {"cone", REREZ_ANGLELIMIT_CONE},
                                       {"hinge", REREZ_ANGLELIMIT_HINGE},
                                       {"spherical", REREZ_ANGLELIMIT_SPHERICAL}};

template <size_t N>
int32_t ValueOf(const JsonField& f, const NamedValue (&table)[N], const char* what) {
  const std::string s = f.String();
  std::string names;
  for (const NamedValue& entry : table) {
    if (s == entry.name) return entry.value;
    names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  f.Fail("unknown " + std::string(what) + " '" + s + "'; expected one of " + names);
}

// The names of the items of one kind read so far, each with its index, so that a scene of many
// transforms is read in time linear in its size.
class NameIndex {
 public:
  // the name of a new item, which no earlier item has
  std::string New(const JsonField& nameField, const char* what) const {
    std::string name = nameField.String();
    if (index_.count(name) != 0) nameField.Fail(std::string("a ") + what + " named '" + name + "' is already defined");
    return name;
  }
  // the index of the earlier item f names
  int32_t Of(const JsonField& f, const char* what, const char* where = "in this model") const {
    const std::string name = f.String();
    const auto found = index_.find(name);
    if (found == index_.end()) f.Fail(std::string("no ") + what + " named '" + name + "' " + where);
    return found->second;
  }
  // the next item, once read
  void Add(const std::string& name) { index_.emplace(name, static_cast<int32_t>(index_.size())); }
  // an item of a model file, where a name may repeat; a repeated name finds none of its items
  void AddFromFile(const std::string& name, int32_t index) {
    if (!index_.emplace(name, index).second) repeated_.insert(name);
  }
  // the index of the item named, kNone when there is none, kRepeated when the name is not unique
  static constexpr int32_t kNone = -1, kRepeated = -2;
  int32_t Find(const std::string& name) const {
    if (repeated_.count(name) != 0) return kRepeated;
    const auto found = index_.find(name);
    return found == index_.end() ? kNone : found->second;
  }

 private:
  std::unordered_map<std::string, int32_t> index_;
  std::unordered_set<std::string> repeated_;
};

// the transforms of one model and what the errors call them: transforms of the scene, or nodes of
// a model file
struct ModelTransforms {
  const NameIndex& names;
  std::string kind;   // "transform" or "node"
  std::string where;  // "in this model" or "in FILE"

  // the index of the transform f names; an error is "PREFIXno KIND named 'NAME' WHERE"
  int32_t Of(const JsonField& f, const std::string& prefix = "") const {
    const std::string name = f.String();
    const int32_t found = names.Find(name);
    if (found == NameIndex::kRepeated) f.Fail(prefix + "'" + name + "' names more than one " + kind + " " + where);
    if (found == NameIndex::kNone) f.Fail(prefix + "no " + kind + " named '" + name + "' " + where);
    return found;
  }
};

Wind ReadWind(const JsonField& f) {
  f.OnlyFields({"direction", "strength", "gusts", "seed"});
  Wind w;
  w.direction = f["direction"].Float3();
  const float3 d = w.direction;
  if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-12f) f["direction"].Fail("the wind's direction must not be zero");
  w.strength = f["strength"].NonNegativeFloat();
  if (f.Has("gusts")) {
    const JsonField g = f["gusts"];
    g.OnlyFields({"amplitude", "period"});
    w.gustAmplitude = g["amplitude"].NonNegativeFloat();
    w.gustPeriod = g["period"].PositiveFloat();
  }
  if (f.Has("seed")) w.seed = static_cast<uint64_t>(f["seed"].Int(0, INT32_MAX));
  return w;
}

// the animation f names among the file's
ModelAnimation FindAnimation(const JsonField& f, const ImportedModel& imported, const std::string& file) {
  const std::string name = f.String();
  std::string names;
  for (const ModelAnimation& a : imported.animations) {
    if (a.name == name) return a;
    names += (names.empty() ? "'" : ", '") + a.name + "'";
  }
  if (names.empty()) f.Fail("no animation named '" + name + "': " + file + " has no animations");
  f.Fail("no animation named '" + name + "' in " + file + "; it has " + names);
}

// no stiffness, gravity, drag or limit, gravity pointing down
BlittableJointMutable DefaultJoint() {
  BlittableJointMutable j{};
  j.gravityDir = float3{0, -1, 0};
  j.anglelimitSpaceOffset = quaternion{0, 0, 0, 1};
  return j;
}

// the fields given in f over base
BlittableJointMutable ReadJoint(const JsonField& f, const BlittableJointMutable& base) {
  BlittableJointMutable j = base;
  f.OnlyFields({"stiffness", "gravityPower", "gravityDir", "drag", "radius", "angleLimit"});
  if (f.Has("stiffness")) j.stiffnessForce = f["stiffness"].NonNegativeFloat();
  if (f.Has("gravityPower")) j.gravityPower = f["gravityPower"].NonNegativeFloat();
  if (f.Has("gravityDir")) j.gravityDir = f["gravityDir"].Float3();
  if (f.Has("drag")) {
    j.dragForce = f["drag"].NonNegativeFloat();
    if (j.dragForce > 1) f["drag"].Fail("must be from 0 to 1");
  }
  if (f.Has("radius")) j.radius = f["radius"].NonNegativeFloat();
  if (f.Has("angleLimit")) {
    const JsonField a = f["angleLimit"];
    a.OnlyFields({"type", "angle1", "angle2", "spaceOffset"});
    j.anglelimitType = static_cast<float>(ValueOf(a["type"], kAngleLimits, "angle limit"));
    if (a.Has("angle1")) j.anglelimitAngle1 = a["angle1"].NonNegativeFloat();
    if (a.Has("angle2")) j.anglelimitAngle2 = a["angle2"].NonNegativeFloat();
    if (a.Has("spaceOffset")) j.anglelimitSpaceOffset = a["spaceOffset"].Quaternion();
  }
  return j;
}

// the transforms of a model file (beside the scene unless its path is absolute) and the animation
// the model names; a file that does not load is an error on the "file" field with the importer's
// reason
void ReadModelFile(const JsonField& f, SceneModel& m, NameIndex& names) {
  const std::string given = f["file"].String();
  const std::filesystem::path path = std::filesystem::path(given).is_absolute()
                                         ? std::filesystem::path(given)
                                         : std::filesystem::path(f.fileName()).parent_path() / given;
  m.file = path.string();
  ImportedModel imported;
  try {
    imported = ImportModel(m.file);
  } catch (const ToolError& e) {
    f["file"].Fail(e.what());
  }
  m.transforms = std::move(imported.transforms);
  for (size_t i = 0; i < m.transforms.size(); ++i) names.AddFromFile(m.transforms[i].name, static_cast<int32_t>(i));
  if (f.Has("animation")) {
    m.animation = FindAnimation(f["animation"], imported, given);
    m.animated = true;
  }
}

SceneModel ReadModel(const JsonField& f, const std::vector<SceneModel>& earlier, const NameIndex& earlierNames) {
  f.OnlyFields({"name", "externalForce", "scaleForces", "skipTransformWrite", "attachTo", "transforms", "file", "animation",
                "wind", "colliders", "chains"});
  SceneModel m;
  m.name = earlierNames.New(f["name"], "model");
  if (f.Has("externalForce")) m.externalForce = f["externalForce"].Float3();
  if (f.Has("scaleForces") && f["scaleForces"].Bool()) m.flags |= REREZ_MODEL_SCALE_FORCES;
  if (f.Has("skipTransformWrite") && f["skipTransformWrite"].Bool()) m.flags |= REREZ_MODEL_SKIP_TRANSFORM_WRITE;
  if (f.Has("attachTo")) {
    const JsonField at = f["attachTo"];
    const std::string name = at.String();
    for (size_t e = 0; e < earlier.size() && m.attachToModel < 0; ++e)
      for (size_t t = 0; t < earlier[e].transforms.size(); ++t)
        if (earlier[e].transforms[t].name == name) {
          m.attachToModel = static_cast<int32_t>(e);
          m.attachToTransform = static_cast<int32_t>(t);
          break;
        }
    if (m.attachToModel < 0) at.Fail("no transform named '" + name + "' in an earlier model");
  }

  if (f.Has("wind")) m.wind = ReadWind(f["wind"]);

  NameIndex transformNames, colliderNames, chainNames;
  if (f.Has("file") == f.Has("transforms")) f.Fail("a model has either 'transforms' or a model 'file'");
  if (f.Has("file")) {
    ReadModelFile(f, m, transformNames);
  } else {
    if (f.Has("animation")) f["animation"].Fail("only a model read from a file has animations");
    const JsonField transforms = f["transforms"];
    if (transforms.size() == 0) transforms.Fail("a model needs at least one transform");
    for (size_t i = 0; i < transforms.size(); ++i) {
      const JsonField t = transforms[i];
      t.OnlyFields({"name", "parent", "position", "rotation", "scale"});
      SceneTransform st;
      st.name = transformNames.New(t["name"], "transform");
      if (t.Has("parent") && !t["parent"].value().is_null()) {
        st.parent = transformNames.Of(t["parent"], "transform defined above");
      }
      if (t.Has("position")) st.position = t["position"].Float3();
      if (t.Has("rotation")) st.rotation = t["rotation"].Quaternion();
      if (t.Has("scale")) st.scale = t["scale"].Float3();
      m.transforms.push_back(st);
      transformNames.Add(st.name);
    }
  }
  const ModelTransforms nodes{transformNames, f.Has("file") ? "node" : "transform",
                              f.Has("file") ? "in " + f["file"].String() : "in this model"};

  if (f.Has("colliders")) {
    const JsonField colliders = f["colliders"];
    for (size_t i = 0; i < colliders.size(); ++i) {
      const JsonField c = colliders[i];
      c.OnlyFields({"name", "transform", "shape", "offset", "tail", "normal", "radius"});
      SceneCollider sc;
      sc.name = colliderNames.New(c["name"], "collider");
      sc.transform = nodes.Of(c["transform"]);
      sc.shape = ValueOf(c["shape"], kShapes, "shape");
      if (c.Has("offset")) sc.offset = c["offset"].Float3();
      const bool capsule = sc.shape == REREZ_COLLIDER_CAPSULE || sc.shape == REREZ_COLLIDER_CAPSULE_INSIDE;
      if (capsule) sc.tail = c["tail"].Float3();
      if (sc.shape == REREZ_COLLIDER_PLANE) {
        sc.tail = c["normal"].Float3();
        const float3 n = sc.tail;
        if (n.x * n.x + n.y * n.y + n.z * n.z < 1e-12f) c["normal"].Fail("a plane's normal must not be zero");
      } else {
        sc.radius = c["radius"].PositiveFloat();
      }
      if (!capsule && c.Has("tail")) c["tail"].Fail("only capsules have a tail");
      if (sc.shape != REREZ_COLLIDER_PLANE && c.Has("normal")) c["normal"].Fail("only planes have a normal");
      m.colliders.push_back(sc);
      colliderNames.Add(sc.name);
    }
  }

  const JsonField chains = f["chains"];
  for (size_t i = 0; i < chains.size(); ++i) {
    const JsonField c = chains[i];
    c.OnlyFields({"name", "transforms", "center", "colliders", "joint", "joints", "wind"});
    SceneChain ch;
    ch.name = chainNames.New(c["name"], "chain");
    const std::string inChain = "chain '" + ch.name + "': ";
    const JsonField list = c["transforms"];
    if (list.size() < 2) list.Fail("a chain needs at least a joint and its tip: two transforms");
    for (size_t k = 0; k < list.size(); ++k) {
      const int32_t t = nodes.Of(list[k], inChain);
      if (k > 0 && m.transforms[static_cast<size_t>(t)].parent != ch.transforms.back())
        list[k].Fail(inChain + "'" + m.transforms[static_cast<size_t>(t)].name + "' is not a child of '" +
                     m.transforms[static_cast<size_t>(ch.transforms.back())].name + "'");
      ch.transforms.push_back(t);
    }
    if (c.Has("center") && !c["center"].value().is_null()) ch.center = nodes.Of(c["center"], inChain);
    if (c.Has("wind")) ch.wind = ReadWind(c["wind"]);
    if (c.Has("colliders")) {
      const JsonField names = c["colliders"];
      for (size_t k = 0; k < names.size(); ++k) ch.colliders.push_back(colliderNames.Of(names[k], "collider"));
    }
    const BlittableJointMutable all = c.Has("joint") ? ReadJoint(c["joint"], DefaultJoint()) : DefaultJoint();
    if (c.Has("joints")) {
      const JsonField joints = c["joints"];
      if (joints.size() != ch.transforms.size() - 1)
        joints.Fail("expected one entry per joint: " + std::to_string(ch.transforms.size() - 1) + ", found " +
                    std::to_string(joints.size()));
      for (size_t k = 0; k < joints.size(); ++k) ch.joints.push_back(ReadJoint(joints[k], all));
    } else {
      ch.joints.assign(ch.transforms.size() - 1, all);
    }
    chainNames.Add(ch.name);
    m.chains.push_back(std::move(ch));
  }
  return m;
}

SceneDescription SceneFrom(const JsonField& root) {
  root.OnlyFields({"models", "motion"});
  SceneDescription scene;
  scene.file = root.fileName();
  const JsonField models = root["models"];
  if (models.size() == 0) models.Fail("a scene needs at least one model");
  NameIndex modelNames;
  for (size_t i = 0; i < models.size(); ++i) {
    scene.models.push_back(ReadModel(models[i], scene.models, modelNames));
    modelNames.Add(scene.models.back().name);
  }
  if (root.Has("motion")) {
    const JsonField motion = root["motion"];
    for (size_t i = 0; i < motion.size(); ++i) {
      const JsonField m = motion[i];
      m.OnlyFields({"model", "transform", "amplitude", "period"});
      SceneMotion sm;
      sm.model = modelNames.Of(m["model"], "model", "in this scene");
      const SceneModel& model = scene.models[static_cast<size_t>(sm.model)];
      const std::string name = m["transform"].String();
      sm.transform = -1;
      for (size_t t = 0; t < model.transforms.size(); ++t)
        if (model.transforms[t].name == name) sm.transform = static_cast<int32_t>(t);
      if (sm.transform < 0) m["transform"].Fail("no transform named '" + name + "' in model '" + model.name + "'");
      sm.amplitude = m["amplitude"].Float3();
      sm.period = m["period"].PositiveFloat();
      scene.motions.push_back(sm);
    }
  }
  return scene;
}

}  // namespace

SceneDescription ParseScene(const std::string& text, const std::string& fileName) {
  return SceneFrom(JsonField(ParseLocatedJson(text, fileName)));
}

SceneDescription ReadScene(const std::string& path) { return SceneFrom(JsonField(ReadLocatedJson(path))); }

}  // namespace rerez::tool
