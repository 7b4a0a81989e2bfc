// update_pack.h: the arrays of one update step, and the update of a pack of springs with one spring per lane.
#pragma once

#include "frame/build.h"
#include <stdint.h>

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

// Where the step of spring springIndex stops: at the first joint whose angle-limit kind is
// undefined, or at its first joint when one of its colliders has an undefined kind (every joint
// applies its limit, then tests every collider). joint is the spring's joint count and exception
// null when every kind is defined; limited tells whether a joint before joint has a limit other
// than None.
struct StepStop {
  int32_t joint;
  const char* exception;
  const char* message;
  bool limited;
};
StepStop FindStop(const UpdateArrays& a, int32_t springIndex);

// Steps springs first .. first + count - 1 (count at most the build's lane count): joint k of
// every spring, then joint k + 1, one spring per lane. The last spring's chain stops before joint
// lastStop; every kind of the joints stepped and, where a spring's first joint is stepped, of its
// colliders is defined. limited: some joint stepped has a limit other than None. A spring's
// results do not depend on its lane or on the other springs of its pack. claim: ask for the
// lines the pack writes, for writing, before it starts (see RunSpringBoneUpdateJob).
void StepSpringPack(const UpdateArrays& a, int32_t first, int32_t count, bool limited, bool claim,
                    int32_t lastStop = INT32_MAX);

}  // namespace rerez::REREZ_BUILD_NS::spring
