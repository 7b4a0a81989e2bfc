// collision_lanes.h: each lane's tail sphere against one collider of its chain (SpringBoneCollision.TryCollide).
#pragma once

#include "springbone/spring_lanes.h"

namespace rerez::REREZ_BUILD_NS::lanes {

// One collider of every lane's chain in world space: what the collision test reads, formed once
// and again only after a head write lands on its transform.
struct ColliderSlot {
  V3 position, tail, axis, unit, normal;
  L axisSquared, axisLength, maxScale, radius;
  KindMasks kinds;
  int32_t transform[kLanes];
};

// A slot from each lane's collider offset and tail in world space, the plane's unit normal (read
// by Plane only), the collider radius, the largest scale of its transform (read by Sphere and
// Capsule only) and its kind (Sphere to CapsuleInside; the caller has refused any other).
inline void FormSlot(const V3& position, const V3& tail, const V3& normal, L radius, L maxScale, const KindMasks& kinds,
                     ColliderSlot& slot) {
  slot.position = position;
  slot.tail = tail;
  slot.normal = normal;
  slot.radius = radius;
  slot.maxScale = maxScale;
  slot.kinds = kinds;
  slot.axis = Sub(slot.tail, slot.position);
  slot.axisSquared = Dot(slot.axis, slot.axis);
  slot.axisLength = Sqrt(slot.axisSquared);
  slot.unit = Div(slot.axis, slot.axisLength);
}

// The sphere of jointRadius around each lane's tail against the slot's collider, for the lanes in
// live: on return hit holds the lanes in contact and the result their corrected tails.
//   Sphere, Capsule: pushed out of the collider inflated by the joint radius (the collider radius
//     times maxScale), then put back at length from the head; touching exactly is contact. A
//     capsule's centre is the point of its segment nearest the head.
//   Plane: moved to the positive side, touching; SphereInside, CapsuleInside (radius not scaled):
//     moved back inside, touching the wall. These three touch only when strictly beyond, and do
//     not restore the length.
// The tests come first; a correction is formed only when some lane needs it.
inline V3 CollideSlot(const ColliderSlot& k, M live, const V3& head, L jointRadius, L length, const V3& tail, M& hit) {
  const KindMasks& kind = k.kinds;
  const L zero = S(0.0f);
  const M none = Less(zero, zero);
  M pushHit = none, planeHit = none, insideHit = none;
  V3 centre{}, d{}, fromWall{};
  L r{}, planeDepth{}, insideDepth{}, wallDistance{};
  if (kind.any & ((1 << REREZ_COLLIDER_SPHERE) | (1 << REREZ_COLLIDER_CAPSULE))) {
    centre = k.position;
    if (kind.any & (1 << REREZ_COLLIDER_CAPSULE)) {
      // the head, not the tail, picks the point of the segment
      const L t = Dot(Sub(head, k.position), k.unit);
      V3 nearest = Select(GreaterEqual(t, k.axisLength), k.tail, Add(k.position, Mul(k.unit, t)));
      nearest = Select(Or(LessEqual(t, zero), Equal(k.axisSquared, zero)), k.position, nearest);
      centre = Select(kind.is[REREZ_COLLIDER_CAPSULE], nearest, centre);
    }
    r = Add(Mul(k.radius, k.maxScale), jointRadius);
    d = Sub(tail, centre);
    // touching exactly is contact
    const M mine = Or(kind.is[REREZ_COLLIDER_SPHERE], kind.is[REREZ_COLLIDER_CAPSULE]);
    pushHit = And(And(mine, live), NotLess(Mul(r, r), Dot(d, d)));
  }
  if (kind.any & (1 << REREZ_COLLIDER_PLANE)) {
    planeDepth = Sub(Dot(Sub(tail, k.position), k.normal), jointRadius);
    planeHit = And(And(kind.is[REREZ_COLLIDER_PLANE], live), Less(planeDepth, zero));
  }
  if (kind.any & ((1 << REREZ_COLLIDER_SPHERE_INSIDE) | (1 << REREZ_COLLIDER_CAPSULE_INSIDE))) {
    fromWall = Sub(tail, k.position);
    if (kind.any & (1 << REREZ_COLLIDER_CAPSULE_INSIDE)) {
      const L t = Dot(fromWall, k.axis);
      // beyond B the distance is measured from B
      V3 fromAxis = Select(LessEqual(t, k.axisSquared), Sub(fromWall, Mul(k.axis, Div(t, k.axisSquared))),
                           Sub(fromWall, k.axis));
      fromAxis = Select(GreaterEqual(t, zero), fromAxis, fromWall);
      fromWall = Select(kind.is[REREZ_COLLIDER_CAPSULE_INSIDE], fromAxis, fromWall);
    }
    wallDistance = Length(fromWall);
    insideDepth = Sub(Sub(k.radius, jointRadius), wallDistance);
    const M mine = Or(kind.is[REREZ_COLLIDER_SPHERE_INSIDE], kind.is[REREZ_COLLIDER_CAPSULE_INSIDE]);
    insideHit = And(And(mine, live), Less(insideDepth, zero));
  }
  hit = Or(Or(pushHit, planeHit), insideHit);
  V3 out = tail;
  if (Any(pushHit)) {
    const V3 surface = Add(centre, Mul(NormalizeByReciprocal(d), r));
    out = Select(pushHit, Add(head, Mul(NormalizeByReciprocal(Sub(surface, head)), length)), out);
  }
  if (Any(planeHit)) out = Select(planeHit, Sub(tail, Mul(k.normal, planeDepth)), out);
  if (Any(insideHit))
    out = Select(insideHit, Add(tail, Mul(Mul(fromWall, Div(S(1.0f), wallDistance)), insideDepth)), out);
  return out;
}

}  // namespace rerez::REREZ_BUILD_NS::lanes
