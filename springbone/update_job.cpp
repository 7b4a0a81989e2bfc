// update_job.cpp: SpringBoneUpdateJob, one time step of every joint chain of a batch: packs of springs stepped in lanes, and the per-joint step.
#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "springbone/angle_limit.h"
#include "springbone/collision.h"
#include "springbone/spring_math.h"
#include "springbone/update_pack.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

using namespace spring;

// a head's world data as the step works on it: the world matrix (row 3 read as 0, 0, 0, 1) and
// the world rotation
struct HeadPose {
  Mat4 world;
  V4 rotation;
};

// Writes a head record from registers in seven 16-byte stores: the local pose with both reserved
// floats 0 (the w lanes of position and scale), and the world columns with the rotation in row 3.
void StoreHead(BlittableTransform& out, V4 localPosition, V4 localRotation, V4 localScale, const HeadPose& pose) {
  float* f = reinterpret_cast<float*>(&out);  // offsets 0, 16, 32, 48, ... as asserted in rerez.h
  const V4 q = pose.rotation;
  _mm_storeu_ps(f + 0, localPosition);
  _mm_storeu_ps(f + 4, localRotation);
  _mm_storeu_ps(f + 8, localScale);
  _mm_storeu_ps(f + 12, WithW(pose.world.c0, X(q)));
  _mm_storeu_ps(f + 16, WithW(pose.world.c1, Y(q)));
  _mm_storeu_ps(f + 20, WithW(pose.world.c2, Z(q)));
  _mm_storeu_ps(f + 24, WithW(pose.world.c3, W(q)));
}

// the pose as WorldMatrix and WorldRotation would read it back from the record
HeadPose AsStored(const HeadPose& pose) {
  return HeadPose{
      Mat4{KeepXyz(pose.world.c0), KeepXyz(pose.world.c1), KeepXyz(pose.world.c2), WithW(pose.world.c3, 1.0f)},
      pose.rotation};
}

// the world matrix of a head below parentWorld from its local pose
inline __attribute__((always_inline)) Mat4 WorldBelow(const Mat4& parentWorld, V4 localPosition, V4 localRotation,
                                                   V4 localScale) {
  return MatMul(parentWorld, Trs(localPosition, localRotation, localScale));
}

// A collider in world space: its offset and tail through its transform, and that transform's
// largest scale.
struct ColliderWorld {
  float3 position, tail;
  float maxScale;
  int32_t transform;  // index into transforms
  bool current;       // false: form it again before use
};

void FormColliderWorld(const UpdateArrays& a, const BlittableCollider& k, int32_t off, ColliderWorld& w) {
  w.transform = Truncate(k.transformIndex) + off;
  const BlittableTransform& t = a.transforms[w.transform];
  const Mat4 m = WorldMatrix(t);
  Store3(w.position, Point(m, Load3(k.offset)));
  Store3(w.tail, Point(m, Load3(k.tail)));
  // only the two push-out kinds read the scale, and it costs a 4x4 inverse
  const int32_t kind = Truncate(k.colliderType);
  w.maxScale = kind == REREZ_COLLIDER_SPHERE || kind == REREZ_COLLIDER_CAPSULE ? MaxScale(m, WorldRotation(t)) : 0.0f;
  w.current = true;
}

// What one spring's steps share: the record's fields, read once, and the chain's running state.
struct SpringState {
  BlittableSpring s;
  int32_t off;
  bool scaleForces, writeHeads;
  V4 ext;
  // The centre only changes when one of the chain's own heads is the centre transform, so its
  // matrix and inverse are formed once and again after such a write.
  bool hasCenter;
  int32_t centerIndex;
  Mat4 center, centerInverse;
  // The joint written last: its head is usually the next joint's parent, whose record would be
  // read back right after it was stored; the registers hold exactly what a reload would give.
  int32_t writtenIndex;
  HeadPose written;
  int32_t j, end;  // the next joint and the end of the chain
  // The world form of the first colliders, formed once and again only after one of the chain's
  // heads is written onto a collider's transform: the values are those a fresh reading gives.
  static constexpr int32_t kKept = 16;
  int32_t kept;
  ColliderWorld colliders[kKept];
};

// The candidate tail against the chain's colliders in order; every correction goes through the
// angle limit before the next collider sees it.
V4 Collide(const UpdateArrays& a, SpringState& st, const BlittableJointImmutable& logic,
           const BlittableJointMutable& joint, const BlittableTransform& h, const quaternion& parentRotation,
           const float3& head, bool limited, V4 next) {
  float3 tail = ToFloat3(next);
  const BlittableSpan span = st.s.colliderSpan;
  for (int32_t i = 0; i < span.count; ++i) {
    const BlittableCollider k = a.colliders[span.startIndex + i];
    ColliderWorld formed;
    ColliderWorld& w = i < st.kept ? st.colliders[i] : formed;
    if (i >= st.kept || !w.current) FormColliderWorld(a, k, st.off, w);
    float3 corrected;
    if (SpringBoneCollision::TryCollide(logic, joint, h, k, a.transforms[w.transform], w.maxScale, w.tail, w.position,
                                        tail, corrected))
      tail = limited ? Anglelimit::Apply(logic, joint, parentRotation, head, corrected) : corrected;
  }
  return Load3(tail);
}

void BeginSpring(const UpdateArrays& a, int32_t springIndex, SpringState& st) {
  st.s = a.springs[springIndex];
  st.j = st.s.logicSpan.startIndex;
  st.end = st.s.logicSpan.count > 0 ? st.j + st.s.logicSpan.count : st.j;
  if (st.j == st.end) return;
  st.off = st.s.transformIndexOffset;
  const BlittableModel model = a.models[st.s.modelIndex];
  const int32_t flags = Truncate(model.flags);
  st.scaleForces = (flags & REREZ_MODEL_SCALE_FORCES) != 0;
  st.writeHeads = (flags & REREZ_MODEL_SKIP_TRANSFORM_WRITE) == 0;
  st.ext = Load3(model.externalForce);
  st.hasCenter = st.s.centerTransformIndex >= 0;
  st.centerIndex = st.s.centerTransformIndex + st.off;
  if (st.hasCenter) {
    st.center = WorldMatrix(a.transforms[st.centerIndex]);
    st.centerInverse = Inverse(st.center);
  }
  st.writtenIndex = -1;
  st.kept = st.s.colliderSpan.count < SpringState::kKept ? st.s.colliderSpan.count : SpringState::kKept;
  for (int32_t i = 0; i < st.kept; ++i) st.colliders[i].current = false;
}

// One joint's step: integrate, keep the length, limit, collide, store the tail, turn and write the
// head; then the chain moves on to its next joint.
void StepJoint(const UpdateArrays& a, SpringState& st) {
  const BlittableSpring& s = st.s;
  const int32_t off = st.off;
  const bool hasCenter = st.hasCenter;
  const float dt = a.deltaTime;
  const int32_t j = st.j++;
  const BlittableJointImmutable logic = a.logics[j];
  const BlittableJointMutable joint = a.joints[j];
  const int32_t headIndex = Truncate(logic.headTransformIndex) + off;
  BlittableTransform h = a.transforms[headIndex];
  const V4 localPosition = Load3(h.localPosition);
  const V4 localScale = Load3(h.localScale);
  const int32_t p = Truncate(logic.parentTransformIndex);

  // the head's world data from its parent as it stands now (an earlier joint may have moved it)
  HeadPose pose;
  Mat4 parentWorld{};
  V4 parentRotation = Identity();
  if (p >= 0) {
    if (p + off == st.writtenIndex) {
      parentWorld = st.written.world;
      parentRotation = st.written.rotation;
    } else {
      const BlittableTransform& parent = a.transforms[p + off];
      parentWorld = WorldMatrix(parent);
      parentRotation = WorldRotation(parent);
    }
    const V4 localRotation = LoadQuat(h.localRotation);
    pose = HeadPose{WorldBelow(parentWorld, localPosition, localRotation, localScale),
                    QuatMul(parentRotation, localRotation)};
  } else {
    pose = HeadPose{WorldMatrix(h), WorldRotation(h)};
  }
  const V4 head = KeepXyz(pose.world.c3);
  const float3 headPoint = ToFloat3(head);
  const quaternion parentQuat = ToQuaternion(parentRotation);

  V4 cur = Load3(a.currentTails[j]);
  V4 prev = Load3(a.prevTails[j]);
  if (hasCenter) {
    cur = Point(st.center, cur);
    prev = Point(st.center, prev);
  }
  const float scale = st.scaleForces ? MaxScale(pose.world, pose.rotation) : 1.0f;

  const V4 r = QuatMul(parentRotation, LoadQuat(logic.localRotation));
  const V4 restDir = Rotate(r, Load3(logic.boneAxis));

  // inertia, stiffness, gravity and external force, each force times dt once
  const V4 inertia = Add(Mul(Sub(cur, prev), 1.0f - joint.dragForce), cur);
  const V4 stiff = Mul(Mul(Mul(restDir, joint.stiffnessForce), dt), scale);
  const V4 external = Mul(Mul(Add(Mul(Load3(joint.gravityDir), joint.gravityPower), st.ext), dt), scale);
  V4 next = Add(external, Add(stiff, inertia));

  // back to the joint's length from the head
  const V4 fromHead = Sub(next, head);
  next = Add(head, Div(Mul(fromHead, logic.length), Length3(fromHead)));

  // None leaves the tail as it is, so it needs no call
  const bool limited = Truncate(joint.anglelimitType) != REREZ_ANGLELIMIT_NONE;
  if (limited) next = Load3(Anglelimit::Apply(logic, joint, parentQuat, headPoint, ToFloat3(next)));
  if (s.colliderSpan.count > 0) {
    StoreHead(h, localPosition, LoadQuat(h.localRotation), localScale, pose);  // the head as recomputed
    next = Collide(a, st, logic, joint, h, parentQuat, headPoint, limited, next);
  }

  Store3(a.nextTails[j], hasCenter ? Point(st.centerInverse, next) : next);

  // turn the head so that its bone points at the new tail
  const V4 q = QuatMul(FromTo(restDir, Sub(next, head)), r);
  V4 localRotation;
  if (p >= 0) {
    localRotation = QuatNormalize(QuatMul(QuatInverse(parentRotation), q));
    pose.world = WorldBelow(parentWorld, localPosition, localRotation, localScale);
  } else {
    localRotation = q;
    V4 c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    pose.world =
        Mat4{Mul(c0, SplatX(localScale)), Mul(c1, SplatY(localScale)), Mul(c2, SplatZ(localScale)), pose.world.c3};
  }
  pose.rotation = q;

  if (st.writeHeads) {
    StoreHead(a.transforms[headIndex], localPosition, localRotation, localScale, pose);
    st.written = AsStored(pose);
    st.writtenIndex = headIndex;
    for (int32_t i = 0; i < st.kept; ++i)
      if (st.colliders[i].transform == headIndex) st.colliders[i].current = false;
    if (hasCenter && headIndex == st.centerIndex) {
      st.center = st.written.world;
      st.centerInverse = Inverse(st.center);
    }
  }
}

void UpdateSpring(const UpdateArrays& a, int32_t springIndex) {
  SpringState st{};
  BeginSpring(a, springIndex, st);
  while (st.j < st.end) StepJoint(a, st);
}

}  // namespace

void RunSpringBoneUpdateJob(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  const SpringBoneUpdateJob& job = *static_cast<const SpringBoneUpdateJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const UpdateArrays a{static_cast<const BlittableJointMutable*>(job.joints.buffer),
                         static_cast<const BlittableJointImmutable*>(job.logics.buffer),
                         static_cast<const float3*>(job.prevTails.buffer),
                         static_cast<const float3*>(job.currentTails.buffer),
                         static_cast<float3*>(job.nextTails.buffer),
                         static_cast<const BlittableSpring*>(job.springs.buffer),
                         static_cast<const BlittableModel*>(job.models.buffer),
                         static_cast<const BlittableCollider*>(job.colliders.buffer),
                         static_cast<BlittableTransform*>(job.transforms.buffer),
                         job.deltaTime};
    // packs of one spring per lane; the last is padded with masked lanes rather than stepped
    // another way, so a spring's results do not depend on where the batches split
    for (int32_t i = begin, count = 0; i < end; i += count) {
      count = end - i < kLanes ? end - i : kLanes;
      bool limited = false;
      if (PackKindsAreDefined(a, i, count, limited)) {
        StepSpringPack(a, i, count, limited);
      } else {
        // an undefined kind raises, at its joint, with what was written before it kept
        for (int32_t s = i; s < i + count; ++s) UpdateSpring(a, s);
      }
    }
  });
}

}  // namespace rerez::REREZ_BUILD_NS
