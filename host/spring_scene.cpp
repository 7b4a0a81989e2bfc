// spring_scene.cpp: building spring-bone scenes, merging their models and seeding their records.
#include "host/spring_scene.h"

#include <cmath>
#include <string>

#include "host/host_error.h"

namespace rerez::host {
namespace {

std::string Str(int64_t v) { return std::to_string(v); }

// The view borrows the vector's storage, so it holds only until that vector is resized or rebuilt.
// The count is narrowed to 32 bits, as the job records keep it.
NativeArray ViewOf(void* data, size_t count) {
  return NativeArray{data, static_cast<int32_t>(count), REREZ_ALLOCATOR_NONE};
}

// Reads only the xyz of the translation column, so it also works on batch records, whose w
// components hold a rotation instead of 0, 0, 0, 1.
float3 WorldPosition(const float4x4& m) { return float3{m.c3.x, m.c3.y, m.c3.z}; }

// p transformed by the inverse of the affine matrix m (row 3 read as 0, 0, 0, 1), in double
float3 InverseAffinePoint(const float4x4& m, const float3& p) {
  // The matrix is stored by columns, so each row is gathered across c0, c1 and c2. The w
  // components are left out on purpose: InitTails passes records that carry a quaternion there.
  const double a[3][3] = {{m.c0.x, m.c1.x, m.c2.x}, {m.c0.y, m.c1.y, m.c2.y}, {m.c0.z, m.c1.z, m.c2.z}};
  const double d[3] = {p.x - static_cast<double>(m.c3.x), p.y - static_cast<double>(m.c3.y),
                       p.z - static_cast<double>(m.c3.z)};
  // A matrix with a column of zeros has determinant 0, and the divisions below then give values
  // that are not finite rather than an error.
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  double r[3];
  // Cramer's rule: coordinate i is the determinant of the matrix with column i replaced by d,
  // divided by det. With a uniform scale of 2 and d = (4, 0, 0), the first pass gives 4 * 2 * 2 =
  // 16 over det 8, so r[0] = 2.
  for (int i = 0; i < 3; ++i) {
    double c[3][3];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) c[row][col] = col == i ? d[row] : a[row][col];
    r[i] = (c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
            c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0])) /
           det;
  }
  return float3{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
}

}  // namespace

// Value initialisation zeroes the numeric fields. The angle limit's space offset has to be set by
// hand, because an all-zero quaternion is not a rotation.
BlittableJointMutable DefaultJointSettings() {
  BlittableJointMutable j{};
  j.gravityDir = float3{0.0f, -1.0f, 0.0f};
  j.anglelimitType = REREZ_ANGLELIMIT_NONE;
  j.anglelimitSpaceOffset = kIdentityRotation;
  return j;
}

// The flags are stored as a float in the settings record, and UpdateJob turns them back into an
// integer with TruncateIndex. The firstTransform set here is provisional: AddTransforms moves it
// when the model receives its first nodes.
int32_t SpringScene::AddModel(float3 externalForce, int32_t flags) {
  SpringModel m;
  m.settings = BlittableModel{externalForce, static_cast<float>(flags)};
  m.firstTransform = hierarchy_.size();
  models_.push_back(std::move(m));
  return modelCount() - 1;
}

// The reference points into models_, so a later AddModel may move the storage and leave it
// dangling. Fetch it again after adding a model.
SpringModel& SpringScene::model(int32_t m) {
  if (m < 0 || m >= modelCount()) throw HostError("spring scene: no model " + Str(m));
  return models_[static_cast<size_t>(m)];
}

std::vector<int32_t> SpringScene::AddTransforms(int32_t m, const std::vector<SceneNode>& nodes, int32_t attachTo) {
  SpringModel& model = this->model(m);
  // A model without transforms starts wherever the hierarchy ends now, so other models may have
  // been filled since its AddModel call.
  if (model.transformCount == 0) model.firstTransform = hierarchy_.size();
  // Relative indices need one unbroken run. If model 0 holds transforms 0 to 2 and model 1 then
  // adds two, the hierarchy has 5 entries, 0 + 3 no longer equals 5, and model 0 can take no more
  // nodes.
  if (model.firstTransform + model.transformCount != hierarchy_.size())
    throw HostError("spring scene: model " + Str(m) + "'s transforms must be added in one contiguous run");
  // attachTo may belong to another model. A chain starting at such a node then records no parent,
  // because AddChain keeps only parents inside its own model.
  if (attachTo < -1 || attachTo >= hierarchy_.size())
    throw HostError("spring scene: attach transform " + Str(attachTo) + " does not exist");
  const int32_t n = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i < n; ++i) {
    // Checking every parent first lets the walks below index state and nodes without further range
    // tests.
    const int32_t p = nodes[static_cast<size_t>(i)].parent;
    if (p < -1 || p >= n)
      throw HostError("spring scene: node " + Str(i) + " has parent " + Str(p) + ", outside the " + Str(n) +
                      " nodes given");
  }
  // Parents before children: each node's ancestry is walked up to a node already placed, and
  // the walk is placed from its top down. Meeting a node of the current walk again is a cycle.
  // Everything is ordered before anything is added, so a refused list adds nothing.
  std::vector<int32_t> order;
  std::vector<char> state(static_cast<size_t>(n), 0);  // 0 unplaced, 1 on the current walk, 2 placed
  for (int32_t start = 0; start < n; ++start) {
    std::vector<int32_t> walk;
    // The climb ends at a root or at a node that an earlier walk placed, so each node joins the
    // order once. With parents {2, -1, 1} the walk from node 0 is 0, 2, 1, and placing it in
    // reverse gives the order 1, 2, 0.
    for (int32_t i = start; i >= 0 && state[static_cast<size_t>(i)] != 2; i = nodes[static_cast<size_t>(i)].parent) {
      // With parents {1, 0} the walk marks 0, then 1, and returns to 0 while it is still in state
      // 1. Without this test the climb would never end.
      if (state[static_cast<size_t>(i)] == 1)
        throw HostError("spring scene: node " + Str(i) + " is its own ancestor (the parents form a cycle)");
      state[static_cast<size_t>(i)] = 1;
      walk.push_back(i);
    }
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
      state[static_cast<size_t>(*it)] = 2;
      order.push_back(*it);
    }
  }
  std::vector<int32_t> hierarchyIndex(static_cast<size_t>(n), -1);
  for (const int32_t i : order) {
    const SceneNode& node = nodes[static_cast<size_t>(i)];
    // The order guarantees that a parent inside the list already has its hierarchy index here,
    // never the initial -1.
    const int32_t parent = node.parent < 0 ? attachTo : hierarchyIndex[static_cast<size_t>(node.parent)];
    hierarchyIndex[static_cast<size_t>(i)] =
        hierarchy_.Add(parent, node.localPosition, node.localRotation, node.localScale);
  }
  model.transformCount += n;
  // The result follows the order of the node list, not the order of placement, so callers can look
  // up node i at position i.
  return hierarchyIndex;
}

// Turns a chain of hierarchy indices into one spring and one logic and joint record per head, all
// relative to the model. The transforms and colliders it names must have been added to the model
// beforehand, since both are checked against what the model holds now.
int32_t SpringScene::AddChain(int32_t m, const ChainDesc& chain) {
  SpringModel& model = this->model(m);
  const int32_t first = model.firstTransform;
  // Range check and conversion in one: for a model starting at transform 10, hierarchy index 12
  // becomes 2.0f. The records hold transform indices of joints as floats.
  auto relative = [&](int32_t t, const char* what) {
    if (t < first || t >= first + model.transformCount)
      throw HostError(std::string("spring scene: ") + what + " " + Str(t) + " is not a transform of model " + Str(m));
    return static_cast<float>(t - first);
  };
  const size_t n = chain.heads.size();
  if (chain.settings.size() != 1 && chain.settings.size() != n)
    throw HostError("spring scene: a chain needs one joint setting or one per joint");
  if (chain.firstCollider < 0 || chain.colliderCount < 0 ||
      chain.firstCollider + chain.colliderCount > static_cast<int32_t>(model.colliders.size()))
    throw HostError("spring scene: colliders " + Str(chain.firstCollider) + " + " + Str(chain.colliderCount) +
                    " are not colliders of model " + Str(m));

  BlittableSpring spring{};
  spring.colliderSpan = BlittableSpan{chain.firstCollider, chain.colliderCount};
  // The span starts at the current end of the model's logics, and the loop below appends exactly n
  // records there. Combine later shifts both spans to their place in the merged arrays.
  spring.logicSpan = BlittableSpan{static_cast<int32_t>(model.logics.size()), static_cast<int32_t>(n)};
  spring.centerTransformIndex = chain.center < 0 ? -1 : static_cast<int32_t>(relative(chain.center, "centre"));
  for (size_t k = 0; k < n; ++k) {
    const int32_t head = chain.heads[k];
    // Each head aims at the next one and the last at the tip: heads {5, 6, 7} with tip 8 give the
    // pairs 5-6, 6-7 and 7-8.
    const int32_t target = k + 1 < n ? chain.heads[k + 1] : chain.tip;
    BlittableJointImmutable logic{};
    // Both conversions come before any hierarchy lookup, so an index outside the model throws
    // before it is used to read the hierarchy.
    logic.headTransformIndex = relative(head, "head");
    logic.tailTransformIndex = relative(target, "tail");
    if (hierarchy_.Parent(target) != head)
      throw HostError("spring scene: transform " + Str(target) + " is not a child of head " + Str(head));
    // A parent outside the model cannot be expressed as a relative index, so it is recorded as -1,
    // the same as having none.
    const int32_t parent = hierarchy_.Parent(head);
    logic.parentTransformIndex =
        parent >= first && parent < first + model.transformCount ? static_cast<float>(parent - first) : -1.0f;
    // The rotation, axis and length are read from the hierarchy as it stands at this call, so the
    // chain must be added while its transforms are in their rest pose.
    logic.localRotation = hierarchy_.LocalRotation(head);
    const float3 local = hierarchy_.LocalPosition(target);
    const double localLength =
        std::sqrt(double{local.x} * local.x + double{local.y} * local.y + double{local.z} * local.z);
    // The axis is a direction in the head's local space. The division runs before the test for
    // zero length, but that test throws before the record is stored, so an axis divided by zero
    // never reaches the model.
    logic.boneAxis = float3{static_cast<float>(local.x / localLength), static_cast<float>(local.y / localLength),
                            static_cast<float>(local.z / localLength)};
    // The length is measured in world space and so includes scale, unlike the axis. A tail at
    // local (0, -0.5, 0) under a head with world scale 2 gives axis (0, -1, 0) and length 1.
    const float3 h = WorldPosition(hierarchy_.LocalToWorld(head));
    const float3 t = WorldPosition(hierarchy_.LocalToWorld(target));
    logic.length = static_cast<float>(
        std::sqrt(double{t.x - h.x} * (t.x - h.x) + double{t.y - h.y} * (t.y - h.y) + double{t.z - h.z} * (t.z - h.z)));
    // the update job's result for a bone of no length is not finite
    if (!(localLength > 0) || !(logic.length > 0))
      throw HostError("spring scene: the bone from head " + Str(head) + " to transform " + Str(target) + " has no length");
    model.logics.push_back(logic);
    // Joints and logics grow together, so one index addresses both records of a joint. The merged
    // tail arrays rely on the same index.
    model.joints.push_back(chain.settings.size() == 1 ? chain.settings[0] : chain.settings[k]);
  }
  model.springs.push_back(spring);
  return static_cast<int32_t>(model.springs.size()) - 1;
}

// After Combine alone every tail is NaN, so this returns 0 for a batch with joints until InitTails
// has run. An empty batch gives -1.
int32_t SpringScene::FirstNonFiniteTail() const {
  for (size_t j = 0; j < batch_.currentTails.size(); ++j) {
    const float3 t = batch_.currentTails[j];
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return static_cast<int32_t>(j);
  }
  return -1;
}

// The shape is a copy, and whatever transformIndex the caller left in it is overwritten. The
// returned index is what ChainDesc::firstCollider counts from.
int32_t SpringScene::AddCollider(int32_t m, int32_t transform, BlittableCollider shape) {
  SpringModel& model = this->model(m);
  if (transform < model.firstTransform || transform >= model.firstTransform + model.transformCount)
    throw HostError("spring scene: collider transform " + Str(transform) + " is not a transform of model " + Str(m));
  shape.transformIndex = static_cast<float>(transform - model.firstTransform);
  model.colliders.push_back(shape);
  return static_cast<int32_t>(model.colliders.size()) - 1;
}

int32_t SpringScene::AddStrand(int32_t m, int32_t attachTo, float3 rootPosition, float3 localStep, int32_t jointCount,
                               const BlittableJointMutable& settings, int32_t center, int32_t firstCollider,
                               int32_t colliderCount) {
  // One node more than there are joints, because the last joint needs a tail transform: 3 joints
  // make nodes 0 to 3, with 0 to 2 as heads and 3 as the tip.
  std::vector<SceneNode> nodes(static_cast<size_t>(jointCount) + 1);
  for (int32_t k = 0; k <= jointCount; ++k) {
    // Node 0 gets parent -1 and so hangs from attachTo; each later node hangs from the one before
    // it.
    nodes[static_cast<size_t>(k)].parent = k - 1;
    nodes[static_cast<size_t>(k)].localPosition = k == 0 ? rootPosition : localStep;
  }
  const std::vector<int32_t> index = AddTransforms(m, nodes, attachTo);
  ChainDesc chain;
  chain.heads.assign(index.begin(), index.end() - 1);
  chain.tip = index.back();
  chain.settings = {settings};
  chain.center = center;
  chain.firstCollider = firstCollider;
  chain.colliderCount = colliderCount;
  return AddChain(m, chain);
}

int32_t SpringScene::AddSkirtPanel(int32_t m, int32_t attachTo, float radius, float arc, int32_t columns, int32_t rows,
                                   float rowLength, const BlittableJointMutable& settings, int32_t firstCollider,
                                   int32_t colliderCount) {
  // Refused before any strand is added. With no columns there would also be no first spring to
  // return.
  if (columns < 1 || rows < 1) throw HostError("spring scene: a skirt panel needs at least one column and one row");
  int32_t first = -1;
  for (int32_t c = 0; c < columns; ++c) {
    // Spreads the columns evenly and centres them on +Z, where the angle is 0. Five columns over
    // an arc of 2 radians land at -1, -0.5, 0, 0.5 and 1. A single column is handled apart because
    // columns - 1 would be a division by zero.
    const double angle = columns == 1 ? 0.0 : arc * (static_cast<double>(c) / (columns - 1) - 0.5);
    // (x, z) is a unit vector pointing outwards. It places the root on the arc and also tilts the
    // link, whose length is therefore about 1.011 times rowLength: the root of 1 + 0.15 squared.
    const float x = static_cast<float>(std::sin(angle)), z = static_cast<float>(std::cos(angle));
    // each strand flares out a little as it hangs
    const int32_t spring = AddStrand(m, attachTo, float3{radius * x, 0.0f, radius * z},
                                     float3{0.15f * rowLength * x, -rowLength, 0.15f * rowLength * z}, rows, settings,
                                     -1, firstCollider, colliderCount);
    // Each strand appends one spring to the model, so the panel occupies the indices first to
    // first + columns - 1.
    if (c == 0) first = spring;
  }
  return first;
}

// Rebuilds the merged arrays from the models, leaving the models untouched, so it can be repeated
// after changes. It discards the tails of a running simulation and does not fill the transform
// records; Snapshot and InitTails must follow before a step.
void SpringScene::Combine() {
  SpringBatch& b = batch_;
  b.springs.clear();
  b.logics.clear();
  b.joints.clear();
  b.colliders.clear();
  b.models.clear();
  for (int32_t m = 0; m < modelCount(); ++m) {
    const SpringModel& model = models_[static_cast<size_t>(m)];
    // Both offsets are taken before this model's records are appended. If model 0 brought 2
    // colliders and 5 joints, a spring of model 1 with spans starting at 0 ends up with collider
    // start 2 and logic start 5.
    const int32_t colliderOffset = static_cast<int32_t>(b.colliders.size());
    const int32_t logicOffset = static_cast<int32_t>(b.logics.size());
    // Copied by value, so the model keeps its relative spans and a second Combine does not add the
    // offsets twice.
    for (BlittableSpring s : model.springs) {
      s.colliderSpan.startIndex += colliderOffset;
      s.logicSpan.startIndex += logicOffset;
      // Transform indices in the logic and collider records stay relative even after merging. A
      // reader adds this offset from the spring, as TransformOf does.
      s.transformIndexOffset = model.firstTransform;
      s.modelIndex = m;
      s.reserved = 0;
      b.springs.push_back(s);
    }
    b.logics.insert(b.logics.end(), model.logics.begin(), model.logics.end());
    b.joints.insert(b.joints.end(), model.joints.begin(), model.joints.end());
    b.colliders.insert(b.colliders.end(), model.colliders.begin(), model.colliders.end());
    // Added even for a model without springs, so that modelIndex m stays the position of model m.
    b.models.push_back(model.settings);
  }
  // The tails start as NaN, which marks them as unset, instead of at a position that could be
  // mistaken for real.
  const size_t joints = b.logics.size();
  b.prevTails.assign(joints, float3{NAN, NAN, NAN});
  b.currentTails.assign(joints, float3{NAN, NAN, NAN});
  b.nextTails.assign(joints, float3{NAN, NAN, NAN});
}

void SpringScene::Snapshot() {
  batch_.transforms.resize(static_cast<size_t>(hierarchy_.size()));
  for (int32_t i = 0; i < hierarchy_.size(); ++i) {
    BlittableTransform& t = batch_.transforms[static_cast<size_t>(i)];
    t.localPosition = hierarchy_.LocalPosition(i);
    t.reserved0 = 0.0f;
    t.localRotation = hierarchy_.LocalRotation(i);
    t.localScale = hierarchy_.LocalScale(i);
    t.reserved1 = 0.0f;
    t.localToWorld = hierarchy_.LocalToWorld(i);
    // The bottom row of an affine matrix is constant, so its four slots carry the world rotation
    // instead, x to w across c0 to c3. Code that reads these records must not multiply by them as
    // plain 4x4 matrices.
    const quaternion q = hierarchy_.Rotation(i);
    t.localToWorld.c0.w = q.x;
    t.localToWorld.c1.w = q.y;
    t.localToWorld.c2.w = q.z;
    t.localToWorld.c3.w = q.w;
  }
}

// Needs the spans and offsets from Combine and the matrices from Snapshot; it checks no index
// itself.
void SpringScene::InitTails() {
  SpringBatch& b = batch_;
  for (const BlittableSpring& s : b.springs) {
    for (int32_t j = s.logicSpan.startIndex; j < s.logicSpan.startIndex + s.logicSpan.count; ++j) {
      const BlittableJointImmutable& logic = b.logics[static_cast<size_t>(j)];
      // A joint without a tail transform (-1) is seeded at its head. AddChain does not produce
      // such a joint, but a record in the batch may hold one.
      const int32_t tail = TruncateIndex(logic.tailTransformIndex) == -1 ? TruncateIndex(logic.headTransformIndex)
                                                                    : TruncateIndex(logic.tailTransformIndex);
      float3 p = WorldPosition(b.transforms[static_cast<size_t>(tail + s.transformIndexOffset)].localToWorld);
      // With an unrotated, unscaled centre at (1, 0, 0), a tail at world (1, -2, 0) is stored as
      // (0, -2, 0).
      if (s.centerTransformIndex >= 0)
        p = InverseAffinePoint(
            b.transforms[static_cast<size_t>(s.centerTransformIndex + s.transformIndexOffset)].localToWorld, p);
      // All three are equal, so the first step sees no movement between the previous and the
      // current tail.
      b.prevTails[static_cast<size_t>(j)] = b.currentTails[static_cast<size_t>(j)] =
          b.nextTails[static_cast<size_t>(j)] = p;
    }
  }
}

// The order matters: InitTails reads what the other two write. Changes to the hierarchy after this
// call reach the transform records only through another Snapshot.
void SpringScene::Build() {
  Combine();
  Snapshot();
  InitTails();
}

int32_t SpringScene::TransformOf(const BlittableSpring& spring, float relativeIndex) const {
  return TruncateIndex(relativeIndex) + spring.transformIndexOffset;
}

// Checks the batch again on every call, because batch() hands it out for writing. The first pass
// checks ranges and the second checks conflicts between springs; only then are the views made.
SpringBoneUpdateJob SpringScene::UpdateJob(float deltaTime) {
  SpringBatch& b = batch_;
  const int64_t transforms = static_cast<int64_t>(b.transforms.size());
  // Takes 64 bits so that adding an offset to an extreme index cannot overflow. A NaN head index
  // reads as INT32_MIN and is refused here as negative.
  auto checkTransform = [&](int64_t t, const std::string& what) {
    if (t < 0 || t >= transforms)
      throw HostError("spring scene: " + what + " reaches transform " + Str(t) + " of " + Str(transforms));
  };
  // With equal lengths, the one range check of a joint span against logics below also covers the
  // joints and the three tail arrays.
  if (b.prevTails.size() != b.logics.size() || b.currentTails.size() != b.logics.size() ||
      b.nextTails.size() != b.logics.size() || b.joints.size() != b.logics.size())
    throw HostError("spring scene: the joint, logic and tail arrays differ in length (call Build)");
  for (size_t s = 0; s < b.springs.size(); ++s) {
    const BlittableSpring& spring = b.springs[s];
    const std::string name = "spring " + Str(static_cast<int64_t>(s));
    if (spring.modelIndex < 0 || spring.modelIndex >= static_cast<int32_t>(b.models.size()))
      throw HostError(name + " names model " + Str(spring.modelIndex) + " of " +
                      Str(static_cast<int64_t>(b.models.size())));
    const BlittableSpan logics = spring.logicSpan, colliders = spring.colliderSpan;
    // The sum is widened because a start of 2147483647 with a count of 1 would overflow in 32
    // bits. An empty span passes whatever its start, since nothing is read through it.
    if (logics.count > 0 &&
        (logics.startIndex < 0 || int64_t{logics.startIndex} + logics.count > static_cast<int64_t>(b.logics.size())))
      throw HostError(name + "'s joints run past the joint arrays");
    if (colliders.count > 0 && (colliders.startIndex < 0 || int64_t{colliders.startIndex} + colliders.count >
                                                                static_cast<int64_t>(b.colliders.size())))
      throw HostError(name + "'s colliders run past the collider array");
    if (spring.centerTransformIndex >= 0)
      checkTransform(int64_t{spring.centerTransformIndex} + spring.transformIndexOffset, name + "'s centre");
    for (int32_t j = logics.startIndex; j < logics.startIndex + logics.count; ++j) {
      const BlittableJointImmutable& logic = b.logics[static_cast<size_t>(j)];
      checkTransform(int64_t{TruncateIndex(logic.headTransformIndex)} + spring.transformIndexOffset, name + "'s head");
      // A negative parent or centre means none and is skipped, whereas a head or collider
      // transform must exist.
      if (TruncateIndex(logic.parentTransformIndex) >= 0)
        checkTransform(int64_t{TruncateIndex(logic.parentTransformIndex)} + spring.transformIndexOffset, name + "'s parent");
    }
    for (int32_t c = colliders.startIndex; c < colliders.startIndex + colliders.count; ++c)
      checkTransform(
          int64_t{TruncateIndex(b.colliders[static_cast<size_t>(c)].transformIndex)} + spring.transformIndexOffset,
          name + "'s collider");
  }
  // Springs are stepped side by side, one per lane, so none may read a transform that another
  // writes: the heads a spring writes (unless its model skips the write) are no other spring's
  // head, parent, collider transform or centre.
  std::vector<int32_t> writer(static_cast<size_t>(transforms), -1);
  // Calls visit for the transforms a spring touches, with their role. It relies on the range
  // checks above having passed, since it indexes the arrays directly and adds offsets in 32 bits.
  auto each = [&](auto&& visit) {
    for (size_t s = 0; s < b.springs.size(); ++s) {
      const BlittableSpring& spring = b.springs[s];
      const int32_t spring32 = static_cast<int32_t>(s);
      const BlittableSpan logics = spring.logicSpan, colliders = spring.colliderSpan;
      if (logics.count <= 0) continue;  // a spring without joints reads nothing
      for (int32_t j = logics.startIndex; j < logics.startIndex + logics.count; ++j) {
        const BlittableJointImmutable& logic = b.logics[static_cast<size_t>(j)];
        visit(spring32, TransformOf(spring, logic.headTransformIndex), "head");
        if (TruncateIndex(logic.parentTransformIndex) >= 0)
          visit(spring32, TransformOf(spring, logic.parentTransformIndex), "parent");
      }
      for (int32_t c = colliders.startIndex; c < colliders.startIndex + colliders.count; ++c)
        visit(spring32, TransformOf(spring, b.colliders[static_cast<size_t>(c)].transformIndex), "collider");
      if (spring.centerTransformIndex >= 0)
        visit(spring32, spring.centerTransformIndex + spring.transformIndexOffset, "centre");
    }
  };
  // First pass: notes which spring writes each transform. Only heads count, and a model that skips
  // the write claims none, so its springs may share heads with each other.
  each([&](int32_t s, int32_t t, const char* role) {
    const BlittableModel& model = b.models[static_cast<size_t>(b.springs[static_cast<size_t>(s)].modelIndex)];
    if (std::string(role) != "head" || (TruncateIndex(model.flags) & REREZ_MODEL_SKIP_TRANSFORM_WRITE) != 0) return;
    int32_t& w = writer[static_cast<size_t>(t)];
    if (w >= 0 && w != s)
      throw HostError("spring " + Str(s) + " and spring " + Str(w) + " both write transform " + Str(t));
    w = s;
  });
  // A separate pass, since a reader may come before its writer. If spring 0 has a collider on
  // transform 7 and spring 1 has head 7, writer[7] is still -1 when the first pass visits spring
  // 0. A spring may read what it writes itself.
  each([&](int32_t s, int32_t t, const char* role) {
    const int32_t w = writer[static_cast<size_t>(t)];
    if (w >= 0 && w != s)
      throw HostError("spring " + Str(s) + "'s " + role + " is transform " + Str(t) + ", which spring " + Str(w) +
                      " writes");
  });

  // The views point straight into batch_, so the job must be run before Combine or Snapshot is
  // called again.
  SpringBoneUpdateJob job{};
  job.joints = ViewOf(b.joints.data(), b.joints.size());
  job.logics = ViewOf(b.logics.data(), b.logics.size());
  job.prevTails = ViewOf(b.prevTails.data(), b.prevTails.size());
  job.currentTails = ViewOf(b.currentTails.data(), b.currentTails.size());
  job.nextTails = ViewOf(b.nextTails.data(), b.nextTails.size());
  job.springs = ViewOf(b.springs.data(), b.springs.size());
  job.models = ViewOf(b.models.data(), b.models.size());
  job.colliders = ViewOf(b.colliders.data(), b.colliders.size());
  job.transforms = ViewOf(b.transforms.data(), b.transforms.size());
  job.deltaTime = deltaTime;
  return job;
}

// Does not refresh the transform records: a caller that moves the hierarchy has to call Snapshot
// first. An exception from the check or the run leaves before the tails are shifted.
void SpringScene::Step(JobSystem& jobs, rerez_JobKernel kernel, float deltaTime, int32_t batchSize) {
  SpringBoneUpdateJob job = UpdateJob(deltaTime);
  jobs.RunParallelFor(kernel, &job, static_cast<int32_t>(batch_.springs.size()), batchSize);
  // prev must take the old current before current is overwritten. Tails (A, B, C) for prev,
  // current and next become (B, C, C).
  batch_.prevTails = batch_.currentTails;
  batch_.currentTails = batch_.nextTails;
}

int32_t TruncateIndex(float f) {
  // The upper bound is strict because INT32_MAX has no exact float, and 2147483648.0f is already
  // out of range. NaN fails both comparisons and takes the fallback. Truncation goes toward zero,
  // so -0.9f reads as index 0, not as a negative "none".
  return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
}

}  // namespace rerez::host
