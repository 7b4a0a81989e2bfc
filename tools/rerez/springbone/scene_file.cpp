// scene_file.cpp: the scene schema, field by field.
#include "tools/rerez/springbone/scene_file.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/spring_scene.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/model_import.h"
#include "tools/rerez/springbone/scene_geometry.h"
#include "tools/rerez/springbone/side_by_side.h"
#include "tools/rerez/springbone/vrm_springs.h"

namespace rerez::tool {
namespace {

// Turns the JSON of a spring-bone scene into a SceneDescription, checking each field as it is read
// and failing on the field at fault. SceneFrom walks the models in file order; ReadModel fills one
// of them from its own fields or from a model file. Names become indices through NameIndex, and
// EarlierModels keeps what finished models declared, so attachTo can only look backwards while
// motion, read last, can name any model. Inside a model the order matters: transforms, their world
// places, colliders, then chains, because each step looks up or measures what the steps before it
// produced.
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

// Matches the whole string, case included, against the table's names. N is deduced from the array,
// so a new row needs no change here. Nothing is returned after Fail, which has to leave by
// throwing.
template <size_t N>
int32_t ValueOf(const JsonField& f, const NamedValue (&table)[N], const char* what) {
  const std::string s = f.String();
  std::string names;
  for (const NamedValue& entry : table) {
    if (s == entry.name) return entry.value;
    // Collected while searching so that a miss can list the choices, for instance "none, cone,
    // hinge, spherical" for kAngleLimits.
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
    // Only checks: the name is not entered until the caller calls Add. A lookup made between the
    // two cannot find the item itself, which is why a transform cannot name itself as its parent.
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
    // emplace keeps the first item of a name and reports the second, which marks the name as
    // repeated. The index is passed in because the map's size lags once names repeat: for nodes A,
    // B, B, C the map holds two names when C arrives, yet C is item 3.
    if (!index_.emplace(name, index).second) repeated_.insert(name);
  }
  // the index of the item named, kNone when there is none, kRepeated when the name is not unique
  static constexpr int32_t kNone = -1, kRepeated = -2;
  int32_t Find(const std::string& name) const {
    // Tested first, because index_ still holds the first item of a repeated name and would return
    // it as if it were the only one.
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
  // Held by reference, so the index must outlive this object.
  const NameIndex& names;
  std::string kind;   // "transform" or "node"
  std::string where;  // "in this model" or "in FILE"

  // the index of the transform f names; an error is "PREFIXno KIND named 'NAME' WHERE"
  int32_t Of(const JsonField& f, const std::string& prefix = "") const {
    const std::string name = f.String();
    // Both negative results are turned into errors here, so callers can use the returned value as
    // a vector index without testing it.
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
  // The squared length is compared, so 1e-12 means a length of 1e-6: (0, 0, 1e-7) gives 1e-14 and
  // is refused, (0.001, 0, 0) gives 1e-6 and passes. The direction is kept at the length given,
  // not normalised.
  if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-12f) f["direction"].Fail("the wind's direction must not be zero");
  w.strength = f["strength"].NonNegativeFloat();
  if (f.Has("gusts")) {
    const JsonField g = f["gusts"];
    g.OnlyFields({"amplitude", "period"});
    w.gustAmplitude = g["amplitude"].NonNegativeFloat();
    w.gustPeriod = g["period"].PositiveFloat();
  }
  // The lower bound of 0 keeps the cast to an unsigned type from turning a negative seed into a
  // huge one.
  if (f.Has("seed")) w.seed = static_cast<uint64_t>(f["seed"].Int(0, INT32_MAX));
  return w;
}

// the animation f names among the file's, which must be one that plays
ModelAnimation FindAnimation(const JsonField& f, const ImportedModel& imported, const std::vector<SceneTransform>& nodes,
                             const std::string& file) {
  const std::string name = f.String();
  std::string names;
  for (const ModelAnimation& a : imported.animations) {
    // The first animation of the name wins. Only the chosen one has its duration and tracks
    // checked, so a faulty animation elsewhere in the file does not stop the scene from loading.
    if (a.name == name) {
      const std::string in = "animation '" + name + "' in " + file + ": ";
      if (!std::isfinite(a.duration)) f.Fail(in + "its duration is out of range");
      for (const NodeTrack& track : a.tracks)
        if (const std::string fault = TrackFault(track); !fault.empty())
          f.Fail(in + "node '" + nodes[static_cast<size_t>(track.node)].name + "' has " + fault);
      return a;
    }
    names += (names.empty() ? "'" : ", '") + a.name + "'";
  }
  // Each animation adds at least a pair of quotes, even one with an empty name, so an empty list
  // here means that the file has no animations at all.
  if (names.empty()) f.Fail("no animation named '" + name + "': " + file + " has no animations");
  f.Fail("no animation named '" + name + "' in " + file + "; it has " + names);
}

// the fields given in f over base
BlittableJointMutable ReadJoint(const JsonField& f, const BlittableJointMutable& base) {
  // A field that is absent keeps the value of base, which lets settings be layered: if base has a
  // stiffness of 2, an entry of {"drag": 0.4} changes the drag and leaves the stiffness at 2.
  BlittableJointMutable j = base;
  f.OnlyFields({"stiffness", "gravityPower", "gravityDir", "drag", "radius", "angleLimit"});
  if (f.Has("stiffness")) j.stiffnessForce = f["stiffness"].NonNegativeFloat();
  if (f.Has("gravityPower")) j.gravityPower = f["gravityPower"].NonNegativeFloat();
  if (f.Has("gravityDir")) j.gravityDir = f["gravityDir"].Float3();
  if (f.Has("drag")) {
    j.dragForce = f["drag"].NonNegativeFloat();
    // The reader above bounds the drag only from below, so the upper bound is checked here;
    // exactly 1 is accepted.
    if (j.dragForce > 1) f["drag"].Fail("must be from 0 to 1");
  }
  if (f.Has("radius")) j.radius = f["radius"].NonNegativeFloat();
  if (f.Has("angleLimit")) {
    const JsonField a = f["angleLimit"];
    a.OnlyFields({"type", "angle1", "angle2", "spaceOffset"});
    // The joint struct holds the type as a float, hence the cast. The type is read whenever
    // angleLimit is given, so an entry that overrides only an angle still has to repeat it, while
    // absent angles and spaceOffset keep those of base.
    j.anglelimitType = static_cast<float>(ValueOf(a["type"], kAngleLimits, "angle limit"));
    if (a.Has("angle1")) j.anglelimitAngle1 = a["angle1"].NonNegativeFloat();
    if (a.Has("angle2")) j.anglelimitAngle2 = a["angle2"].NonNegativeFloat();
    if (a.Has("spaceOffset")) j.anglelimitSpaceOffset = a["spaceOffset"].Quaternion();
  }
  return j;
}

// the transforms of a model file (beside the scene unless its path is absolute), its spring bones
// when the model asks for them (on the model hung at attachPlace) and the animation the model
// names; a file that does not load is an error on the "file" field with the importer's reason
void ReadModelFile(const JsonField& f, SceneModel& m, NameIndex& names, const WorldPlace* attachPlace) {
  const std::string given = f["file"].String();
  // A relative path is taken from the scene's folder, not the working directory: "body.vrm" in
  // scenes/walk.json becomes scenes/body.vrm.
  const std::filesystem::path path = std::filesystem::path(given).is_absolute()
                                         ? std::filesystem::path(given)
                                         : std::filesystem::path(f.fileName()).parent_path() / given;
  m.file = path.string();
  ImportedModel imported;
  try {
    // The importer's error is caught and raised again through the field, so that the message
    // points at the place in the scene that named the file.
    imported = ImportModel(m.file);
  } catch (const ToolError& e) {
    f["file"].Fail(e.what());
  }
  // From here on the nodes live in m.transforms and imported.transforms must not be read. The rest
  // of imported, its JSON and animations, is untouched and still used below.
  m.transforms = std::move(imported.transforms);
  if (f.Has("springs")) {
    if (f["springs"].String() != "file") f["springs"].Fail("expected \"file\": the spring bones of the model file");
    try {
      AddFileSprings(m, imported.gltfJson, attachPlace);
    } catch (const ToolError& e) {
      f["springs"].Fail(e.what());
    }
  }
  // Nodes sharing a name are no error in themselves; only a scene field that refers to such a name
  // fails, in ModelTransforms::Of.
  for (size_t i = 0; i < m.transforms.size(); ++i) names.AddFromFile(m.transforms[i].name, static_cast<int32_t>(i));
  if (f.Has("animation")) {
    // The path is passed as the scene wrote it, not as resolved, so that the messages show what
    // the user typed.
    m.animation = FindAnimation(f["animation"], imported, m.transforms, given);
    m.animated = true;
  }
}

// what later parts of the file look up in the models read so far, each lookup in constant time
struct EarlierModels {
  NameIndex names;
  std::vector<NameIndex> transformNames;          // [model]
  std::vector<std::vector<WorldPlace>> places;    // [model][transform]
  // for attachTo: the first model's transform of each name
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> firstTransformNamed;

  void Add(const SceneModel& m, NameIndex transforms, std::vector<WorldPlace> worldPlaces) {
    // The count before the push is this model's index. It matches the index in scene.models only
    // because SceneFrom calls Add once for each model, right after appending it.
    const int32_t model = static_cast<int32_t>(transformNames.size());
    names.Add(m.name);
    // emplace leaves an existing entry alone, so a name used by several models, or by several
    // nodes of one, resolves to the first. Unlike ModelTransforms::Of, attachTo therefore accepts
    // a repeated name.
    for (size_t t = 0; t < m.transforms.size(); ++t)
      firstTransformNamed.emplace(m.transforms[t].name, std::make_pair(model, static_cast<int32_t>(t)));
    transformNames.push_back(std::move(transforms));
    places.push_back(std::move(worldPlaces));
  }
};

// Besides the model, hands back the name index and world places of its transforms through the last
// two parameters, which must arrive empty. SceneFrom then moves them into the earlier models for
// attachTo and motion to use.
SceneModel ReadModel(const JsonField& f, const EarlierModels& earlier, NameIndex& transformNames,
                     std::vector<WorldPlace>& places) {
  f.OnlyFields({"name", "externalForce", "scaleForces", "skipTransformWrite", "attachTo", "transforms", "file", "animation",
                "springs", "wind", "colliders", "chains"});
  SceneModel m;
  m.name = earlier.names.New(f["name"], "model");
  if (f.Has("externalForce")) m.externalForce = f["externalForce"].Float3();
  if (f.Has("scaleForces") && f["scaleForces"].Bool()) m.flags |= REREZ_MODEL_SCALE_FORCES;
  if (f.Has("skipTransformWrite") && f["skipTransformWrite"].Bool()) m.flags |= REREZ_MODEL_SKIP_TRANSFORM_WRITE;
  if (f.Has("attachTo")) {
    const JsonField at = f["attachTo"];
    const std::string name = at.String();
    const auto found = earlier.firstTransformNamed.find(name);
    // Only finished models are searched, so a model cannot attach to itself and attachments cannot
    // form a loop.
    if (found == earlier.firstTransformNamed.end()) at.Fail("no transform named '" + name + "' in an earlier model");
    m.attachToModel = found->second.first;
    m.attachToTransform = found->second.second;
  }

  if (f.Has("wind")) m.wind = ReadWind(f["wind"]);

  NameIndex colliderNames, chainNames;
  // The two flags are equal when both fields are given and when neither is, so one test refuses
  // both cases.
  if (f.Has("file") == f.Has("transforms")) f.Fail("a model has either 'transforms' or a model 'file'");
  // Points into the vectors of earlier, which do not change while this model is read, so the
  // pointer stays valid for the whole call. Null means that the roots hang in the world.
  const WorldPlace* attachPlace =
      m.attachToModel < 0 ? nullptr
                          : &earlier.places[static_cast<size_t>(m.attachToModel)][static_cast<size_t>(m.attachToTransform)];
  if (f.Has("file")) {
    ReadModelFile(f, m, transformNames, attachPlace);
  } else {
    if (f.Has("animation")) f["animation"].Fail("only a model read from a file has animations");
    if (f.Has("springs")) f["springs"].Fail("only a model read from a file has spring bones of its own");
    const JsonField transforms = f["transforms"];
    if (transforms.size() == 0) transforms.Fail("a model needs at least one transform");
    for (size_t i = 0; i < transforms.size(); ++i) {
      const JsonField t = transforms[i];
      t.OnlyFields({"name", "parent", "position", "rotation", "scale"});
      SceneTransform st;
      st.name = transformNames.New(t["name"], "transform");
      // An explicit null is the same as leaving the parent out: st.parent stays -1 and the
      // transform is a root.
      if (t.Has("parent") && !t["parent"].value().is_null()) {
        // Only transforms already added can be found, which forces parents to be listed before
        // their children. WorldPlaces relies on that order.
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
  // Computed once all transforms are in, so places[i] belongs to m.transforms[i]; the collider and
  // chain checks below index both with the same number.
  places = WorldPlaces(m.transforms, attachPlace);
  // the file's colliders and chains come first; the scene's own follow them
  for (const SceneCollider& c : m.colliders) colliderNames.Add(c.name);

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
      // A plane reuses tail for its normal, and its radius is not read. The other shapes need a
      // radius above 0.
      if (sc.shape == REREZ_COLLIDER_PLANE) {
        sc.tail = c["normal"].Float3();
        const float3 n = sc.tail;
        if (n.x * n.x + n.y * n.y + n.z * n.z < 1e-12f) c["normal"].Fail("a plane's normal must not be zero");
      } else {
        sc.radius = c["radius"].PositiveFloat();
      }
      // Fields that belong to another shape are refused rather than ignored, so a shape typed
      // wrongly does not pass unnoticed.
      if (!capsule && c.Has("tail")) c["tail"].Fail("only capsules have a tail");
      if (sc.shape != REREZ_COLLIDER_PLANE && c.Has("normal")) c["normal"].Fail("only planes have a normal");
      if (const std::string fault = ColliderFault(m.transforms, places, sc); !fault.empty()) c["transform"].Fail(fault);
      m.colliders.push_back(sc);
      colliderNames.Add(sc.name);
    }
  }

  // every joint's chain: the update job moves each joint for one chain only
  JointChains jointChain;
  for (const SceneChain& ch : m.chains) {
    chainNames.Add(ch.name);
    // The last transform is the tip, not a joint, and is left out. Writing k + 1 < size() instead
    // of k < size() - 1 also keeps an empty list from wrapping round.
    for (size_t k = 0; k + 1 < ch.transforms.size(); ++k) jointChain.emplace(ch.transforms[k], ch.name);
  }
  // a model with the file's springs may add no chains of its own
  const size_t sceneChains = f.Has("springs") && !f.Has("chains") ? 0 : f["chains"].size();
  // Own chain i is stored at m.chains[firstOwnChain + i]: after two chains from the file, own
  // chain 1 is m.chains[3]. The last loop needs this to pair each chain with its JSON.
  const size_t firstOwnChain = m.chains.size();
  for (size_t i = 0; i < sceneChains; ++i) {
    const JsonField chains = f["chains"];
    const JsonField c = chains[i];
    c.OnlyFields({"name", "transforms", "center", "colliders", "joint", "joints", "wind"});
    SceneChain ch;
    ch.name = chainNames.New(c["name"], "chain");
    const std::string inChain = "chain '" + ch.name + "': ";
    const JsonField list = c["transforms"];
    if (list.size() < 2) list.Fail("a chain needs at least a joint and its tip: two transforms");
    for (size_t k = 0; k < list.size(); ++k) {
      const int32_t t = nodes.Of(list[k], inChain);
      // The root may be any transform, but each later one must have the one before it as its
      // direct parent. This also means that BoneFault below gets a true parent and child, as its
      // test of the local position needs.
      if (k > 0 && m.transforms[static_cast<size_t>(t)].parent != ch.transforms.back())
        list[k].Fail(inChain + "'" + m.transforms[static_cast<size_t>(t)].name + "' is not a child of '" +
                     m.transforms[static_cast<size_t>(ch.transforms.back())].name + "'");
      if (k > 0) {
        const std::string fault = BoneFault(m.transforms, places, ch.transforms.back(), t);
        if (!fault.empty()) list[k].Fail(inChain + fault);
      }
      if (k + 1 < list.size()) {
        // When t is already present, emplace adds nothing and returns the existing entry, whose
        // value names the other chain for the message. Tips are not entered: with chains [0, 1, 2]
        // and [2, 3], transform 2 is a joint of the second alone and passes this test.
        const auto [other, added] = jointChain.emplace(t, ch.name);
        if (!added)
          list[k].Fail(inChain + "'" + m.transforms[static_cast<size_t>(t)].name + "' is already a joint of chain '" +
                       other->second + "'; two chains cannot move one transform");
      }
      ch.transforms.push_back(t);
    }
    if (c.Has("center") && !c["center"].value().is_null()) {
      ch.center = nodes.Of(c["center"], inChain);
      if (const std::string fault = CenterFault(m.transforms, places, ch.center); !fault.empty())
        c["center"].Fail(inChain + fault);
    }
    if (c.Has("wind")) ch.wind = ReadWind(c["wind"]);
    if (c.Has("colliders")) {
      const JsonField names = c["colliders"];
      std::unordered_set<int32_t> listed;
      for (size_t k = 0; k < names.size(); ++k) {
        // The index covers the file's colliders as well as the scene's own, so a chain can use
        // either.
        ch.colliders.push_back(colliderNames.Of(names[k], "collider"));
        if (!listed.insert(ch.colliders.back()).second)
          names[k].Fail(inChain + "the collider '" + names[k].String() + "' is listed twice");
      }
    }
    // Settings are layered: the defaults, then the chain's "joint", then the matching entry of
    // "joints". Without "joints", each joint gets a copy of the first two layers.
    const BlittableJointMutable all = c.Has("joint") ? ReadJoint(c["joint"], host::DefaultJointSettings()) : host::DefaultJointSettings();
    if (c.Has("joints")) {
      const JsonField joints = c["joints"];
      // One fewer than the transforms, since the tip has no settings: four transforms take three
      // entries. The list has at least two transforms by now, so the subtraction cannot wrap.
      if (joints.size() != ch.transforms.size() - 1)
        joints.Fail("expected one entry per joint: " + std::to_string(ch.transforms.size() - 1) + ", found " +
                    std::to_string(joints.size()));
      for (size_t k = 0; k < joints.size(); ++k) ch.joints.push_back(ReadJoint(joints[k], all));
    } else {
      ch.joints.assign(ch.transforms.size() - 1, all);
    }
    // Must come before the move on the next line, which takes the name out of ch.
    chainNames.Add(ch.name);
    m.chains.push_back(std::move(ch));
  }
  // with every joint known, what each of the scene's own chains reads
  for (size_t i = 0; i < sceneChains; ++i) {
    const JsonField c = f["chains"][i];
    const SceneChain& ch = m.chains[firstOwnChain + i];
    if (const std::optional<SharedRead> shared = FindSharedRead(m, jointChain, ch)) {
      // Puts the error on the field that causes the shared read: the chain's first transform, the
      // entry in its list of colliders, or its centre.
      const JsonField at = shared->part == SharedRead::Part::kRoot       ? c["transforms"][0]
                           : shared->part == SharedRead::Part::kCollider ? c["colliders"][shared->collider]
                                                                         : c["center"];
      at.Fail("chain '" + ch.name + "': " + shared->message);
    }
  }
  return m;
}

SceneDescription SceneFrom(const JsonField& root) {
  root.OnlyFields({"models", "motion"});
  SceneDescription scene;
  scene.file = root.fileName();
  const JsonField models = root["models"];
  if (models.size() == 0) models.Fail("a scene needs at least one model");
  EarlierModels earlier;
  for (size_t i = 0; i < models.size(); ++i) {
    // Fresh for each model, so transform names need to be unique only within one model; both are
    // moved into earlier once the model is read.
    NameIndex transformNames;
    std::vector<WorldPlace> places;
    scene.models.push_back(ReadModel(models[i], earlier, transformNames, places));
    earlier.Add(scene.models.back(), std::move(transformNames), std::move(places));
  }
  if (root.Has("motion")) {
    const JsonField motion = root["motion"];
    for (size_t i = 0; i < motion.size(); ++i) {
      const JsonField m = motion[i];
      m.OnlyFields({"model", "transform", "amplitude", "period"});
      SceneMotion sm;
      sm.model = earlier.names.Of(m["model"], "model", "in this scene");
      const SceneModel& model = scene.models[static_cast<size_t>(sm.model)];
      // Uses the index saved for that model, so the same transform name in another model does not
      // interfere, and a node name that repeats in its file is refused.
      const ModelTransforms transforms{earlier.transformNames[static_cast<size_t>(sm.model)], "transform",
                                       "in model '" + model.name + "'"};
      sm.transform = transforms.Of(m["transform"]);
      sm.amplitude = m["amplitude"].Float3();
      // Must be above 0 because the motion divides the time by it.
      sm.period = m["period"].PositiveFloat();
      scene.motions.push_back(sm);
    }
  }
  return scene;
}

}  // namespace

// fileName matters even for text held in memory: errors quote it, and relative model files are
// looked up in its folder.
SceneDescription ParseScene(const std::string& text, const std::string& fileName) {
  return SceneFrom(JsonField(ParseLocatedJson(text, fileName)));
}

SceneDescription ReadScene(const std::string& path) { return SceneFrom(JsonField(ReadLocatedJson(path))); }

}  // namespace rerez::tool
