// angle_limit.cpp: cone, hinge and spherical limits of a joint's bone direction.
#include "springbone/angle_limit.h"

#include "frame/services.h"
#include "springbone/spring_math.h"

namespace rerez::REREZ_BUILD_NS::Anglelimit {
namespace {

using namespace spring;

// the shortest arc from +Y to the bone axis a; opposite axes get the half turn about X
V4 BoneFrame(V4 a) {
  const float onePlusY = 1.0f + Y(a);
  if (onePlusY < 1e-08f) return Make(1.0f, 0.0f, 0.0f, 0.0f);
  return QuatNormalize(Make(Z(a), 0.0f, -X(a), onePlusY));
}

float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// sqrt((1 - c²) / (1 - y²)): the factor that takes the other components onto the cone at cos = c
float ConeFactor(float c, float y) { return sqrtf((1.0f - c * c) / (1.0f - y * y)); }

}  // namespace

float3 Apply(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const quaternion& parentRotation,
             const float3& head, const float3& nextTail) {
  const int32_t kind = Truncate(joint.anglelimitType);
  if (kind == REREZ_ANGLELIMIT_NONE) return nextTail;
  if (kind < REREZ_ANGLELIMIT_NONE || kind > REREZ_ANGLELIMIT_SPHERICAL)
    Raise(REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT);

  // the limit frame, not normalised: +Y is the centre of the limit
  const V4 frame = QuatMul(
      QuatMul(QuatMul(LoadQuat(parentRotation), LoadQuat(logic.localRotation)), BoneFrame(Load3(logic.boneAxis))),
      LoadQuat(joint.anglelimitSpaceOffset));
  const V4 h = Load3(head);
  const V4 v = Rotate(QuatInverse(frame), NormalizeByReciprocal(Sub(Load3(nextTail), h)));
  const float a1 = joint.anglelimitAngle1;
  V4 clamped = v;
  switch (kind) {
    case REREZ_ANGLELIMIT_CONE: {
      const float c = CosScalar(a1);
      const float y = Y(v);
      if (y < c) {
        const float k = ConeFactor(c, y);
        clamped = Make(X(v) * k, c, Z(v) * k, 0.0f);
      }
      break;
    }
    case REREZ_ANGLELIMIT_HINGE: {
      V4 w = NormalizeByReciprocal(Make(0.0f, Y(v), Z(v), 0.0f));
      const float c = CosScalar(a1);
      if (Y(w) < c) w = Make(0.0f, c, Z(w) * ConeFactor(c, Y(w)), 0.0f);
      clamped = w;
      break;
    }
    default: {  // Spherical
      const float a2 = joint.anglelimitAngle2;
      float pitch = atan2f(Z(v), Y(v));
      float yaw = asinf(X(v));
      if (fabsf(pitch) > a1) pitch = a1 * Sign(pitch);
      if (fabsf(yaw) > a2) yaw = a2 * Sign(yaw);
      const float cosYaw = CosScalar(yaw);
      clamped = Make(SinScalar(yaw), cosYaw * CosScalar(pitch), cosYaw * SinScalar(pitch), 0.0f);
      break;
    }
  }
  return ToFloat3(Add(h, Mul(Rotate(frame, clamped), logic.length)));
}

}  // namespace rerez::REREZ_BUILD_NS::Anglelimit
