// update_job.cpp: SpringBoneUpdateJob, one time step of every joint chain of a batch.
#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "springbone/angle_limit.h"
#include "springbone/collision.h"
#include "springbone/spring_math.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

using namespace spring;

// a head's world data as the step works on it: the world matrix (row 3 read as 0, 0, 0, 1) and
// the world rotation
struct HeadPose {
  Mat4 world;
  V4 rotation;
};

// writes a head pose into its record: rows 0-2 of localToWorld, row 3 the rotation, reserved 0
void StorePose(BlittableTransform& h, const HeadPose& pose) {
  StoreMatrix(h.localToWorld, pose.world);
  h.localToWorld.c0.w = X(pose.rotation);
  h.localToWorld.c1.w = Y(pose.rotation);
  h.localToWorld.c2.w = Z(pose.rotation);
  h.localToWorld.c3.w = W(pose.rotation);
  h.reserved0 = 0.0f;
  h.reserved1 = 0.0f;
}

// the world matrix of a head below parentWorld from its local record
Mat4 WorldBelow(const Mat4& parentWorld, const BlittableTransform& h) {
  return MatMul(parentWorld, Trs(Load3(h.localPosition), LoadQuat(h.localRotation), Load3(h.localScale)));
}

struct UpdateArrays {
  const BlittableJointMutable* joints;
  const BlittableJointImmutable* logics;
  const float3* prevTails;
  const float3* currentTails;
  float3* nextTails;
  const BlittableSpring* springs;
  const BlittableModel* models;
  const BlittableCollider* colliders;
  BlittableTransform* transforms;
  float deltaTime;
};

// The candidate tail against the chain's colliders in order; every correction goes through the
// angle limit before the next collider sees it.
V4 Collide(const UpdateArrays& a, const BlittableSpring& s, const BlittableJointImmutable& logic,
           const BlittableJointMutable& joint, const BlittableTransform& h, const quaternion& parentRotation,
           const float3& head, bool limited, V4 next) {
  float3 tail = ToFloat3(next);
  for (int32_t c = s.colliderSpan.startIndex; c < s.colliderSpan.startIndex + s.colliderSpan.count; ++c) {
    const BlittableCollider k = a.colliders[c];
    const BlittableTransform t = a.transforms[Truncate(k.transformIndex) + s.transformIndexOffset];
    const Mat4 m = WorldMatrix(t);
    const float3 worldPosition = ToFloat3(Point(m, Load3(k.offset)));
    const float3 worldTail = ToFloat3(Point(m, Load3(k.tail)));
    // only the two push-out kinds read the scale, and it costs a 4x4 inverse
    const int32_t kind = Truncate(k.colliderType);
    const float maxScale =
        kind == REREZ_COLLIDER_SPHERE || kind == REREZ_COLLIDER_CAPSULE ? MaxScale(m, WorldRotation(t)) : 0.0f;
    float3 corrected;
    if (SpringBoneCollision::TryCollide(logic, joint, h, k, t, maxScale, worldTail, worldPosition, tail, corrected))
      tail = limited ? Anglelimit::Apply(logic, joint, parentRotation, head, corrected) : corrected;
  }
  return Load3(tail);
}

void UpdateSpring(const UpdateArrays& a, int32_t springIndex) {
  const BlittableSpring s = a.springs[springIndex];
  if (s.logicSpan.count <= 0) return;
  const int32_t off = s.transformIndexOffset;
  const BlittableModel model = a.models[s.modelIndex];
  const int32_t flags = Truncate(model.flags);
  const bool scaleForces = (flags & REREZ_MODEL_SCALE_FORCES) != 0;
  const bool writeHeads = (flags & REREZ_MODEL_SKIP_TRANSFORM_WRITE) == 0;
  const V4 ext = Load3(model.externalForce);
  const float dt = a.deltaTime;

  // The centre only changes when one of the chain's own heads is the centre transform, so its
  // matrix and inverse are formed once and again after such a write.
  const bool hasCenter = s.centerTransformIndex >= 0;
  const int32_t centerIndex = s.centerTransformIndex + off;
  Mat4 center{}, centerInverse{};
  if (hasCenter) {
    center = WorldMatrix(a.transforms[centerIndex]);
    centerInverse = Inverse(center);
  }

  for (int32_t j = s.logicSpan.startIndex; j < s.logicSpan.startIndex + s.logicSpan.count; ++j) {
    const BlittableJointImmutable logic = a.logics[j];
    const BlittableJointMutable joint = a.joints[j];
    const int32_t headIndex = Truncate(logic.headTransformIndex) + off;
    BlittableTransform h = a.transforms[headIndex];
    const int32_t p = Truncate(logic.parentTransformIndex);

    // the head's world data from its parent as it stands now (an earlier joint may have moved it)
    HeadPose pose;
    Mat4 parentWorld{};
    V4 parentRotation = Identity();
    if (p >= 0) {
      const BlittableTransform& parent = a.transforms[p + off];
      parentWorld = WorldMatrix(parent);
      parentRotation = WorldRotation(parent);
      pose = HeadPose{WorldBelow(parentWorld, h), QuatMul(parentRotation, LoadQuat(h.localRotation))};
      StorePose(h, pose);
    } else {
      pose = HeadPose{WorldMatrix(h), WorldRotation(h)};
    }
    const V4 head = KeepXyz(pose.world.c3);
    const float3 headPoint = ToFloat3(head);
    const quaternion parentQuat = ToQuaternion(parentRotation);

    V4 cur = Load3(a.currentTails[j]);
    V4 prev = Load3(a.prevTails[j]);
    if (hasCenter) {
      cur = Point(center, cur);
      prev = Point(center, prev);
    }
    const float scale = scaleForces ? MaxScale(pose.world, pose.rotation) : 1.0f;

    const V4 r = QuatMul(parentRotation, LoadQuat(logic.localRotation));
    const V4 restDir = Rotate(r, Load3(logic.boneAxis));

    // inertia, stiffness, gravity and external force, each force times dt once
    const V4 inertia = Add(Mul(Sub(cur, prev), 1.0f - joint.dragForce), cur);
    const V4 stiff = Mul(Mul(Mul(restDir, joint.stiffnessForce), dt), scale);
    const V4 external = Mul(Mul(Add(Mul(Load3(joint.gravityDir), joint.gravityPower), ext), dt), scale);
    V4 next = Add(external, Add(stiff, inertia));

    // back to the joint's length from the head
    const V4 fromHead = Sub(next, head);
    next = Add(head, Div(Mul(fromHead, logic.length), Length3(fromHead)));

    // None leaves the tail as it is, so it needs no call
    const bool limited = Truncate(joint.anglelimitType) != REREZ_ANGLELIMIT_NONE;
    if (limited) next = Load3(Anglelimit::Apply(logic, joint, parentQuat, headPoint, ToFloat3(next)));
    if (s.colliderSpan.count > 0) next = Collide(a, s, logic, joint, h, parentQuat, headPoint, limited, next);

    Store3(a.nextTails[j], hasCenter ? Point(centerInverse, next) : next);

    // turn the head so that its bone points at the new tail
    const V4 q = QuatMul(FromTo(restDir, Sub(next, head)), r);
    if (p >= 0) {
      const V4 local = QuatNormalize(QuatMul(QuatInverse(parentRotation), q));
      StoreQuat(h.localRotation, local);
      pose.world = WorldBelow(parentWorld, h);
    } else {
      StoreQuat(h.localRotation, q);
      V4 c0, c1, c2;
      RotationColumns(q, c0, c1, c2);
      const V4 localScale = Load3(h.localScale);
      pose.world = Mat4{Mul(c0, SplatX(localScale)), Mul(c1, SplatY(localScale)), Mul(c2, SplatZ(localScale)),
                        pose.world.c3};
    }
    pose.rotation = q;
    StorePose(h, pose);

    if (writeHeads) {
      a.transforms[headIndex] = h;
      if (hasCenter && headIndex == centerIndex) {
        center = pose.world;
        centerInverse = Inverse(center);
      }
    }
  }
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
    for (int32_t i = begin; i < end; ++i) UpdateSpring(a, i);
  });
}

}  // namespace rerez::REREZ_BUILD_NS
