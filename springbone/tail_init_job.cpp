// tail_init_job.cpp: TailInitJob, a rest-pose tail for every joint whose tail is not yet set.
#include <math.h>
#include <string.h>

#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/strided_view.h"
#include "springbone/spring_math.h"

namespace rerez::REREZ_BUILD_NS {

// Kind B over spring indices. A joint's tail is unset while its current tail's x is NaN (only x
// is looked at: infinities count as set). An unset tail becomes the world position of the joint's
// tail transform, or of its head transform when the tail index truncates to -1, brought into the
// chain's centre space when the chain has a centre, and is written to all three tail views so the
// first update step sees no inertia. The centre's inverse is formed once per spring; a singular
// centre is not detected and gives non-finite tails for its chain. The tail views promise no
// alignment, so tails move through memcpy.
void RunTailInitJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  const TailInitJob& job = *static_cast<const TailInitJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const BlittableSpring* const springs = static_cast<const BlittableSpring*>(job.springs.buffer);
    const BlittableJointImmutable* const logics = static_cast<const BlittableJointImmutable*>(job.logics.buffer);
    const BlittableTransform* const transforms = static_cast<const BlittableTransform*>(job.transforms.buffer);
    const StridedView currentTails = job.currentTails;
    const StridedView prevTails = job.prevTails;
    const StridedView nextTails = job.nextTails;
    for (int32_t s = begin; s < end; ++s) {
      const BlittableSpring& spring = springs[s];
      const int32_t offset = spring.transformIndexOffset;
      const bool hasCenter = spring.centerTransformIndex >= 0;
      spring::Mat4 centerInverse{};
      if (hasCenter) centerInverse = spring::Inverse(spring::WorldMatrix(transforms[spring.centerTransformIndex + offset]));
      const int32_t first = spring.logicSpan.startIndex;
      for (int32_t k = 0; k < spring.logicSpan.count; ++k) {
        const int32_t j = first + k;
        float currentX;
        memcpy(&currentX, ElementAddress(currentTails, j), sizeof currentX);
        // the builtin, not std::isnan: an unoptimised build would emit that as a function both
        // builds share
        if (!__builtin_isnan(currentX)) continue;
        const BlittableJointImmutable& logic = logics[j];
        int32_t t = spring::Truncate(logic.tailTransformIndex);
        if (t == -1) t = spring::Truncate(logic.headTransformIndex);
        spring::V4 p = spring::WorldPosition(transforms[t + offset]);
        if (hasCenter) p = spring::Point(centerInverse, p);
        const float3 tail = spring::ToFloat3(p);
        memcpy(ElementAddress(currentTails, j), &tail, sizeof tail);
        memcpy(ElementAddress(prevTails, j), &tail, sizeof tail);
        memcpy(ElementAddress(nextTails, j), &tail, sizeof tail);
      }
    }
  });
}

}  // namespace rerez::REREZ_BUILD_NS
