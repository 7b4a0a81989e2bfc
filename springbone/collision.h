// collision.h: the test of a joint's tail sphere against one collider (SpringBoneCollision.TryCollide).
#pragma once

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::SpringBoneCollision {

// Tests the sphere of joint.radius around nextTail (world space) against collider, whose kind is
// colliderType truncated toward zero. On contact returns true with the corrected tail in
// newNextTail; otherwise returns false with newNextTail = (0, 0, 0).
//   Sphere, Capsule: pushed out of the collider inflated by the joint radius (the collider radius
//     scaled by maxColliderScale), then put back at logic.length from the head; contact includes
//     touching exactly. A capsule's centre is the point of its segment nearest the head.
//   Plane (offset a point, tail the normal, both in colliderTransform's frame): moved to the
//     positive side, touching; SphereInside, CapsuleInside: moved back inside, touching the wall.
//     These three touch only when strictly beyond, and do not restore the length.
// The caller provides colliderWorldPosition (the offset in world space), colliderWorldTail (the
// tail in world space, read by Capsule only) and maxColliderScale (read by Sphere and Capsule).
// Reads logic.length, joint.radius and the head's world position only. Any other kind raises
// "System.NotImplementedException" with an empty message and does not return.
bool TryCollide(const BlittableJointImmutable& logic, const BlittableJointMutable& joint,
                const BlittableTransform& headTransform, const BlittableCollider& collider,
                const BlittableTransform& colliderTransform, float maxColliderScale, const float3& colliderWorldTail,
                const float3& colliderWorldPosition, const float3& nextTail, float3& newNextTail);

}  // namespace rerez::REREZ_BUILD_NS::SpringBoneCollision
