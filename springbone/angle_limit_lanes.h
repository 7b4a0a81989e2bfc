// angle_limit_lanes.h: the clamp of each lane's bone direction into its joint's angle limit (Anglelimit.Apply).
#pragma once

#include "springbone/spring_lanes.h"

namespace rerez::REREZ_BUILD_NS::lanes {

// the limit frame of each lane's joint and what its clamps share, formed once per joint
struct Limit {
  Q frame, inverse;
  L cosAngle1, angle1, angle2;
  KindMasks kinds;
};

// The frame rest × (+Y to boneAxis) × spaceOffset, not normalised: +Y is the centre of the limit.
// rest is the parent's world rotation times the joint's local rotation; kinds holds each lane's
// anglelimitType (None, Cone, Hinge, Spherical; the caller has refused any other).
inline Limit FormLimit(const Q& rest, const V3& boneAxis, const Q& spaceOffset, L kinds, L angle1, L angle2) {
  Limit limit;
  limit.kinds = KindsOf(kinds, 4);
  limit.angle1 = angle1;
  limit.angle2 = angle2;
  // +Y to the bone axis; opposite axes get the half turn about X
  const L onePlusY = Add(S(1.0f), boneAxis.y);
  const Q bone = Select(Less(onePlusY, S(1e-08f)), Q{S(1.0f), S(0.0f), S(0.0f), S(0.0f)},
                        QuatNormalize(Q{boneAxis.z, S(0.0f), Negate(boneAxis.x), onePlusY}));
  limit.frame = QuatMul(QuatMul(rest, bone), spaceOffset);
  limit.inverse = QuatInverse(limit.frame);
  if (limit.kinds.any & ((1 << REREZ_ANGLELIMIT_CONE) | (1 << REREZ_ANGLELIMIT_HINGE)))
    limit.cosAngle1 = Cos(limit.angle1);
  return limit;
}

// whether some lane's limit is other than None
inline bool Limits(const Limit& limit) { return limit.kinds.any & ~(1 << REREZ_ANGLELIMIT_NONE); }

inline L Sign(L x) { return Select(Greater(x, S(0.0f)), S(1.0f), Select(Less(x, S(0.0f)), S(-1.0f), S(0.0f))); }

// The tail to use for each lane's candidate tail, head at head (world space). None keeps the tail
// bit for bit (not moved to the length); Cone, Hinge and Spherical clamp the direction from the
// head, seen in the limit frame (Cone: within angle1 of +Y; Hinge: into the Y-Z plane, then within
// angle1 of +Y; Spherical: pitch within angle1, yaw within angle2), and put the tail at length
// from the head, clamped or not. A tail at the head or a zero frame gives non-finite values.
inline V3 ApplyLimit(const Limit& limit, const V3& head, L length, const V3& tail) {
  const V3 v = Rotate(limit.inverse, NormalizeByReciprocal(Sub(tail, head)));
  const L one = S(1.0f), zero = S(0.0f);
  const L c = limit.cosAngle1;
  V3 clamped = v;
  if (limit.kinds.any & (1 << REREZ_ANGLELIMIT_CONE)) {
    const L k = Sqrt(Div(Sub(one, Mul(c, c)), Sub(one, Mul(v.y, v.y))));
    const V3 cone = Select(Less(v.y, c), V3{Mul(v.x, k), c, Mul(v.z, k)}, v);
    clamped = Select(limit.kinds.is[REREZ_ANGLELIMIT_CONE], cone, clamped);
  }
  if (limit.kinds.any & (1 << REREZ_ANGLELIMIT_HINGE)) {
    const V3 w = NormalizeByReciprocal(V3{zero, v.y, v.z});
    const L k = Sqrt(Div(Sub(one, Mul(c, c)), Sub(one, Mul(w.y, w.y))));
    const V3 hinge = Select(Less(w.y, c), V3{zero, c, Mul(w.z, k)}, w);
    clamped = Select(limit.kinds.is[REREZ_ANGLELIMIT_HINGE], hinge, clamped);
  }
  if (limit.kinds.any & (1 << REREZ_ANGLELIMIT_SPHERICAL)) {
    L pitch = Atan2(v.z, v.y), yaw = Asin(v.x);
    pitch = Select(Greater(Abs(pitch), limit.angle1), Mul(limit.angle1, Sign(pitch)), pitch);
    yaw = Select(Greater(Abs(yaw), limit.angle2), Mul(limit.angle2, Sign(yaw)), yaw);
    L sinYaw, cosYaw, sinPitch, cosPitch;
    SinCos(yaw, &sinYaw, &cosYaw);
    SinCos(pitch, &sinPitch, &cosPitch);
    const V3 spherical{sinYaw, Mul(cosYaw, cosPitch), Mul(cosYaw, sinPitch)};
    clamped = Select(limit.kinds.is[REREZ_ANGLELIMIT_SPHERICAL], spherical, clamped);
  }
  const V3 limited = Add(head, Mul(Rotate(limit.frame, clamped), length));
  return Select(limit.kinds.is[REREZ_ANGLELIMIT_NONE], tail, limited);
}

}  // namespace rerez::REREZ_BUILD_NS::lanes
