// update_job.cpp: SpringBoneUpdateJob, one time step of every joint chain of a batch, in packs of one spring per lane.
#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/services.h"
#include "frame/simd.h"
#include "springbone/update_pack.h"

namespace rerez::REREZ_BUILD_NS {

using spring::UpdateArrays;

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
    // Packs of one spring per lane; the last is padded with masked lanes rather than stepped
    // another way, so a spring's results do not depend on where the batches split. A spring with
    // an undefined kind ends its pack: the springs before it are stepped, it is stepped up to the
    // joint where the kind is met, and the failure is raised there.
    for (int32_t i = begin, count = 0; i < end; i += count) {
      count = end - i < kLanes ? end - i : kLanes;
      bool limited = false;
      for (int32_t s = i; s < i + count; ++s) {
        const spring::StepStop stop = spring::FindStop(a, s);
        limited = limited || stop.limited;
        if (stop.exception) {
          spring::StepSpringPack(a, i, s - i + 1, limited, stop.joint);
          Raise(stop.exception, stop.message);
        }
      }
      spring::StepSpringPack(a, i, count, limited);
    }
  });
}

}  // namespace rerez::REREZ_BUILD_NS
