// update_job.cpp: SpringBoneUpdateJob, one time step of every joint chain of a batch, in packs of one spring per lane.
#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/services.h"
#include "frame/simd.h"
#include "springbone/update_pack.h"

namespace rerez::REREZ_BUILD_NS {

using spring::UpdateArrays;

// The head records of about this many bytes after the start of each run of contiguous batches are
// claimed for writing before their packs read them (see below).
constexpr int32_t kClaimedHeadBytes = 20 * 1024;

void RunSpringBoneUpdateJob(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  const SpringBoneUpdateJob& job = *static_cast<const SpringBoneUpdateJob*>(jobData);
  // Where the previous batch of this call ended, and how many bytes of head records are still to
  // be claimed. The records at the start of a run of batches (this call's first, or one after a
  // jump, as when the host hands out a stolen batch) lie next to records that another worker
  // steps, or were stepped by another worker last. On the machine measured, the first two packs
  // after another worker's records took up to 60 % longer than the rest, but not when each worker
  // had its own copy of the transform records, nor when 16 unstepped springs lay between the two
  // ranges: the other worker's cache holds some of our lines (its prefetching runs on past its own
  // records). A pack reads each head record and then writes it, so such a line comes over shared
  // and then has to be claimed again; claiming the pack's lines for writing at its start fetches
  // each once, and all together. Inside a run the records stay in this worker's cache, where a
  // claim only costs time (about 3 % on one thread when every pack claims).
  int32_t runEnd = -1;
  int32_t claimLeft = 0;
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    if (begin != runEnd) claimLeft = kClaimedHeadBytes;
    runEnd = end;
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
      const bool claim = claimLeft > 0;
      for (int32_t s = i; s < i + count; ++s) {
        const spring::StepStop stop = spring::FindStop(a, s);
        limited = limited || stop.limited;
        claimLeft -= stop.joint * static_cast<int32_t>(sizeof(BlittableTransform));
        if (stop.exception) {
          spring::StepSpringPack(a, i, s - i + 1, limited, claim, stop.joint);
          Raise(stop.exception, stop.message);
        }
      }
      spring::StepSpringPack(a, i, count, limited, claim);
    }
  });
}

}  // namespace rerez::REREZ_BUILD_NS
