// update_pack.h: the arrays of one update step, and the update of a pack of springs with one spring per lane.
#pragma once

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::spring {

// the job record's arrays as typed pointers, read once per batch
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

// Whether every angle-limit kind of the joints of springs first .. first + count - 1 and every
// collider kind of those of them that have joints is defined; limited tells whether any joint has
// a limit other than None. A pack with an undefined kind is stepped one joint at a time instead,
// so that the failure is raised where the step defines it.
bool PackKindsAreDefined(const UpdateArrays& a, int32_t first, int32_t count, bool& limited);

// Steps springs first .. first + count - 1 (count at most the build's lane count, every kind
// defined): joint k of every spring, then joint k + 1, with the per-joint step's maths in lanes. A
// spring's results do not depend on its lane or on the other springs of its pack.
void StepSpringPack(const UpdateArrays& a, int32_t first, int32_t count, bool limited);

}  // namespace rerez::REREZ_BUILD_NS::spring
