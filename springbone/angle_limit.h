// angle_limit.h: the clamp of a joint's bone direction into its angle limit (Anglelimit.Apply).
#pragma once

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::Anglelimit {

// Returns the tail to use for the candidate nextTail (world space) of a joint whose head is at
// head and whose parent has world rotation parentRotation (identity without a parent). The kind is
// joint.anglelimitType truncated toward zero:
//   None: nextTail unchanged, bit for bit (not moved to logic.length).
//   Cone, Hinge, Spherical: the direction from the head, seen in the limit frame
//     parentRotation × logic.localRotation × (+Y to boneAxis) × joint.anglelimitSpaceOffset, is
//     clamped (Cone: within anglelimitAngle1 of +Y; Hinge: into the Y-Z plane, then within
//     anglelimitAngle1 of +Y; Spherical: pitch within anglelimitAngle1, yaw within
//     anglelimitAngle2), and the result lies at logic.length from the head, clamped or not.
// Any other kind raises "System.ArgumentException" ("unknown joint.anglelimitType: ...") and does
// not return. A tail at the head or a zero frame gives non-finite values.
float3 Apply(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const quaternion& parentRotation,
             const float3& head, const float3& nextTail);

}  // namespace rerez::REREZ_BUILD_NS::Anglelimit
