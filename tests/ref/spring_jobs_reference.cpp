// spring_jobs_reference.cpp: the double-precision references of the spring-bone host jobs.
#include "tests/ref/spring_jobs_reference.h"

#include <cmath>

namespace rerez::ref {

// Runs the spring loop on a double-precision copy of the scene. HierarchyReference stores local
// poses and works out world values on request by walking up the parents, so a changed rotation
// shows at once in its descendants. The SpringLoopReference constructor copies the hierarchy and
// merges the models into one batch. Step then turns the hierarchy into float records, fills unset
// tails with TailInit, calls springbone::Update, shifts the tails and writes the rotations back to
// the hierarchy.
int32_t HierarchyReference::Add(int32_t parent, const float3& p, const quaternion& q, const float3& s) {
  nodes.push_back(Node{parent, ToVec3d(p), ToQuatd(q), ToVec3d(s)});
  return static_cast<int32_t>(nodes.size()) - 1;
}

Mat4d HierarchyReference::WorldMatrix(int32_t i) const {
  const Node& n = nodes[static_cast<size_t>(i)];
  const Mat4d local = Trs(n.localPosition, n.localRotation, n.localScale);
  // The parent's matrix stands on the left, so the local transform acts on a point first. The
  // recursion ends at a negative parent.
  return n.parent < 0 ? local : Multiply(WorldMatrix(n.parent), local);
}

Quatd HierarchyReference::WorldRotation(int32_t i) const {
  const Node& n = nodes[static_cast<size_t>(i)];
  // Rotations are multiplied on their own, so scale in the matrices has no effect on the result.
  return n.parent < 0 ? n.localRotation : Multiply(WorldRotation(n.parent), n.localRotation);
}

void HierarchyReference::SetRotation(int32_t i, const Quatd& rotation) {
  Node& n = nodes[static_cast<size_t>(i)];
  // This reads the parent's present world rotation, so a parent that is to change must be set
  // before its children.
  n.localRotation = n.parent < 0 ? rotation : Multiply(Inverse(WorldRotation(n.parent)), rotation);
}

TailsReference TailInit(const std::vector<BlittableSpring>& springs, const std::vector<BlittableJointImmutable>& logics,
                        const std::vector<BlittableTransform>& transforms, const std::vector<float3>& current,
                        const std::vector<float3>& prev, const std::vector<float3>& next) {
  TailsReference out;
  for (const float3& t : current) out.current.push_back(ToVec3d(t));
  for (const float3& t : prev) out.prev.push_back(ToVec3d(t));
  for (const float3& t : next) out.next.push_back(ToVec3d(t));
  for (const BlittableSpring& spring : springs) {
    const int32_t offset = spring.transformIndexOffset;
    for (int32_t k = 0; k < spring.logicSpan.count; ++k) {
      const size_t j = static_cast<size_t>(spring.logicSpan.startIndex + k);
      // The test reads the input tails, not out, so a joint covered by two springs is worked out
      // twice and the later spring's value stays.
      if (!std::isnan(current[j].x)) continue;
      // The indices are stored as floats and cut toward zero, so -1.9 counts as -1 and -0.5 as 0.
      int32_t t = static_cast<int32_t>(std::trunc(logics[j].tailTransformIndex));
      if (t == -1) t = static_cast<int32_t>(std::trunc(logics[j].headTransformIndex));
      // The index is relative to the model; the spring's offset turns it into a position in the
      // batch. Column c3 holds the world position.
      const float4& c3 = transforms[static_cast<size_t>(t + offset)].localToWorld.c3;
      Vec3d p{c3.x, c3.y, c3.z};
      if (spring.centerTransformIndex >= 0)
        p = Point(Inverse(springbone::FromRecord(transforms[static_cast<size_t>(spring.centerTransformIndex + offset)]).world), p);
      // Equal current and previous tails mean the joint starts with no velocity.
      out.current[j] = out.prev[j] = out.next[j] = p;
    }
  }
  return out;
}

BlittableSpring CombineSpring(const BlittableSpring& source, int32_t modelIndex, int32_t colliderOffset,
                              int32_t logicOffset, int32_t transformIndexOffset) {
  // The sum is formed in 64 bits, where it cannot overflow, and then cut to its low 32 bits:
  // 2147483647 + 1 becomes -2147483648.
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
  BlittableSpring r{};
  r.colliderSpan = {wrap(int64_t{source.colliderSpan.startIndex} + colliderOffset), source.colliderSpan.count};
  r.logicSpan = {wrap(int64_t{source.logicSpan.startIndex} + logicOffset), source.logicSpan.count};
  // The centre index stays relative to the model; its users add transformIndexOffset themselves.
  r.centerTransformIndex = source.centerTransformIndex;
  r.transformIndexOffset = transformIndexOffset;
  r.modelIndex = modelIndex;
  r.reserved = 0;
  return r;
}

namespace {

float3 ToFloat3(const Vec3d& v) { return float3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
quaternion ToQuaternion(const Quatd& q) {
  return quaternion{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
}

}  // namespace

SpringLoopReference::SpringLoopReference(host::SpringScene& scene) {
  const host::TransformHierarchy& h = scene.hierarchy();
  // Adding in index order gives node t the index of transform t, so parent indices carry over
  // unchanged.
  for (int32_t t = 0; t < h.size(); ++t) hierarchy.Add(h.Parent(t), h.LocalPosition(t), h.LocalRotation(t), h.LocalScale(t));
  for (int32_t m = 0; m < scene.modelCount(); ++m) {
    const host::SpringModel& model = scene.model(m);
    // Both offsets are taken before this model's arrays are appended. If the first model brings 3
    // logics, the second model's spans move up by 3.
    const int32_t colliderOffset = static_cast<int32_t>(batch.colliders.size());
    const int32_t logicOffset = static_cast<int32_t>(batch.logics.size());
    for (const BlittableSpring& s : model.springs)
      batch.springs.push_back(CombineSpring(s, m, colliderOffset, logicOffset, model.firstTransform));
    batch.logics.insert(batch.logics.end(), model.logics.begin(), model.logics.end());
    // Joints get no offset of their own: Update reads logics and joints with the same index, so a
    // model must have equally many of both.
    batch.joints.insert(batch.joints.end(), model.joints.begin(), model.joints.end());
    batch.colliders.insert(batch.colliders.end(), model.colliders.begin(), model.colliders.end());
    batch.models.push_back(model.settings);
  }
  // NaN marks a tail as not yet placed; TailInit replaces it in the first Step.
  const float3 unset{NAN, NAN, NAN};
  batch.prevTails.assign(batch.logics.size(), unset);
  batch.currentTails.assign(batch.logics.size(), unset);
  batch.nextTails.assign(batch.logics.size(), unset);
  batch.transforms.resize(hierarchy.nodes.size());
}

void SpringLoopReference::Step(float deltaTime) {
  for (size_t t = 0; t < hierarchy.nodes.size(); ++t) {
    const HierarchyReference::Node& n = hierarchy.nodes[t];
    const Mat4d world = hierarchy.WorldMatrix(static_cast<int32_t>(t));
    const quaternion q = ToQuaternion(hierarchy.WorldRotation(static_cast<int32_t>(t)));
    BlittableTransform& r = batch.transforms[t];
    r.localPosition = ToFloat3(n.localPosition);
    r.reserved0 = 0;
    r.localRotation = ToQuaternion(n.localRotation);
    r.localScale = ToFloat3(n.localScale);
    r.reserved1 = 0;
    // The fourth component of each column carries the world rotation instead of the matrix's
    // bottom row; springbone::FromRecord splits the two again.
    const float row3[4] = {q.x, q.y, q.z, q.w};
    float4* columns[4] = {&r.localToWorld.c0, &r.localToWorld.c1, &r.localToWorld.c2, &r.localToWorld.c3};
    for (int col = 0; col < 4; ++col)
      *columns[col] = float4{static_cast<float>(world.m[col][0]), static_cast<float>(world.m[col][1]),
                             static_cast<float>(world.m[col][2]), row3[col]};
  }

  // This must follow the record refresh, because it takes positions and centre matrices from
  // batch.transforms.
  const TailsReference tails =
      TailInit(batch.springs, batch.logics, batch.transforms, batch.currentTails, batch.prevTails, batch.nextTails);
  for (size_t j = 0; j < batch.logics.size(); ++j) {
    batch.currentTails[j] = ToFloat3(tails.current[j]);
    batch.prevTails[j] = ToFloat3(tails.prev[j]);
    batch.nextTails[j] = ToFloat3(tails.next[j]);
  }

  const springbone::UpdateResult update = springbone::Update(batch, deltaTime);
  for (size_t j = 0; j < batch.logics.size(); ++j) {
    // Update starts from batch.nextTails, so joints it did not reach after an early stop keep
    // their earlier value.
    const springbone::D3& next = update.nextTails[j];
    batch.nextTails[j] = ToFloat3(Vec3d{next.x, next.y, next.z});
  }
  // The previous tails must take the current ones before those are replaced; in the other order
  // both would be equal and the velocity lost.
  batch.prevTails = batch.currentTails;
  batch.currentTails = batch.nextTails;

  // transform order puts parents first, so each local rotation comes from its parent's new rotation
  for (size_t t = 0; t < hierarchy.nodes.size(); ++t) {
    // Nodes that no joint moved are written too. They get back the world rotation of their record,
    // so they keep their orientation in the world even when their parent has turned.
    const springbone::DQ& q = update.transforms[t].rotation;
    hierarchy.SetRotation(static_cast<int32_t>(t), Quatd{q.x, q.y, q.z, q.w});
  }
}

}  // namespace rerez::ref
