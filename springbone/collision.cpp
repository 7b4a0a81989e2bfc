// collision.cpp: a joint's tail sphere against spheres, capsules, planes and the insides of spheres and capsules.
#include "springbone/collision.h"

#include "frame/services.h"
#include "springbone/spring_math.h"

namespace rerez::REREZ_BUILD_NS::SpringBoneCollision {
namespace {

using namespace spring;

// The push-out shared by Sphere and Capsule: the tail onto the surface of the sphere of radius r
// around centre, then back onto the joint's length sphere around the head.
bool PushOut(V4 centre, float r, V4 head, float length, V4 tail, float3& out) {
  const V4 d = Sub(tail, centre);
  if (r * r < Dot3(d, d)) return false;
  const V4 surface = Add(centre, Mul(NormalizeByReciprocal(d), r));
  Store3(out, Add(head, Mul(NormalizeByReciprocal(Sub(surface, head)), length)));
  return true;
}

// The inside kinds: when s < 0 (strictly) the tail moves by s along the unit vector u, back inside.
bool MoveInside(V4 tail, V4 u, float s, float3& out) {
  if (!(s < 0.0f)) return false;
  Store3(out, Add(tail, Mul(u, s)));
  return true;
}

}  // namespace

bool TryCollide(const BlittableJointImmutable& logic, const BlittableJointMutable& joint,
                const BlittableTransform& headTransform, const BlittableCollider& collider,
                const BlittableTransform& colliderTransform, float maxColliderScale, const float3& colliderWorldTail,
                const float3& colliderWorldPosition, const float3& nextTail, float3& newNextTail) {
  const int32_t kind = Truncate(collider.colliderType);
  if (kind < REREZ_COLLIDER_SPHERE || kind > REREZ_COLLIDER_CAPSULE_INSIDE) Raise(REREZ_EXCEPTION_NOT_IMPLEMENTED, "");
  newNextTail = float3{0.0f, 0.0f, 0.0f};
  const V4 tail = Load3(nextTail);
  const float jointRadius = joint.radius;
  if (kind == REREZ_COLLIDER_SPHERE || kind == REREZ_COLLIDER_CAPSULE) {
    const V4 head = WorldPosition(headTransform);
    const float r = collider.radius * maxColliderScale + jointRadius;
    const V4 a = Load3(colliderWorldPosition);
    V4 centre = a;
    if (kind == REREZ_COLLIDER_CAPSULE) {
      const V4 b = Load3(colliderWorldTail);
      const V4 axis = Sub(b, a);
      const float axisSquared = Dot3(axis, axis);
      if (axisSquared != 0.0f) {
        // the head, not the tail, picks the point of the segment
        const float len = sqrtf(axisSquared);
        const V4 u = Div(axis, len);
        const float t = Dot3(Sub(head, a), u);
        centre = t <= 0.0f ? a : t >= len ? b : Add(a, Mul(u, t));
      }
    }
    return PushOut(centre, r, head, logic.length, tail, newNextTail);
  }

  const Mat4 m = WorldMatrix(colliderTransform);
  const float insideRadius = collider.radius - jointRadius;  // not scaled
  switch (kind) {
    case REREZ_COLLIDER_PLANE: {
      const V4 p = Point(m, Load3(collider.offset));
      const V4 n = NormalizeByReciprocal(Direction(m, Load3(collider.tail)));
      const float s = Dot3(Sub(tail, p), n) - jointRadius;
      if (!(s < 0.0f)) return false;
      Store3(newNextTail, Sub(tail, Mul(n, s)));
      return true;
    }
    case REREZ_COLLIDER_SPHERE_INSIDE: {
      const V4 d = Sub(tail, Point(m, Load3(collider.offset)));
      return MoveInside(tail, NormalizeByReciprocal(d), insideRadius - Length3(d), newNextTail);
    }
    default: {  // CapsuleInside
      const V4 a = Point(m, Load3(collider.offset));
      const V4 axis = Sub(Point(m, Load3(collider.tail)), a);
      V4 d = Sub(tail, a);
      const float t = Dot3(d, axis);
      if (t >= 0.0f) {
        const float axisSquared = Dot3(axis, axis);
        d = t <= axisSquared ? Sub(d, Mul(axis, t / axisSquared)) : Sub(d, axis);  // beyond B: from B
      }
      return MoveInside(tail, NormalizeByReciprocal(d), insideRadius - Length3(d), newNextTail);
    }
  }
}

}  // namespace rerez::REREZ_BUILD_NS::SpringBoneCollision
