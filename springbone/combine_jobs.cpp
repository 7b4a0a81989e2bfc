// combine_jobs.cpp: CombineSpringsJob, CombineJointsJob and CombineCollidersJob, one model's records put into the batch.
#include <string.h>

#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/strided_view.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

// 32-bit addition that wraps, as the host's offsets are added
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Records are moved as bytes: float-held indices and kinds are not converted (NaNs and negative
// zeros survive), and a destination stride wider than the record leaves the bytes between records
// as they were. Strided views promise no alignment, and a destination record may overlap its own
// source record (a batch built in place): the whole record is read before any of it is written,
// since a direct memcpy stores its first chunk before it loads the next and would copy bytes it
// has just overwritten. (memmove would do, but it is not inlined at these sizes and costs twice
// the copy.)
template <size_t kBytes>
inline void CopyRecord(unsigned char* destination, const unsigned char* source) {
  unsigned char record[kBytes];
  memcpy(record, source, kBytes);
  memcpy(destination, record, kBytes);
}

}  // namespace

// Source spring i goes to destination i with its span starts rebased into the batch, the job's
// transform offset and model index, and the reserved word cleared. Only the first five int32
// fields of the source are read.
void RunCombineSpringsJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  const CombineSpringsJob& job = *static_cast<const CombineSpringsJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const BlittableSpring* const source = static_cast<const BlittableSpring*>(job.sourceSprings.buffer);
    const StridedView destination = job.destinationSprings;
    const int32_t colliderOffset = job.colliderOffset;
    const int32_t logicOffset = job.logicOffset;
    const int32_t transformIndexOffset = job.transformIndexOffset;
    const int32_t modelIndex = job.modelIndex;
    for (int32_t i = begin; i < end; ++i) {
      const BlittableSpring& s = source[i];
      const BlittableSpring combined{{WrappingAdd(s.colliderSpan.startIndex, colliderOffset), s.colliderSpan.count},
                                     {WrappingAdd(s.logicSpan.startIndex, logicOffset), s.logicSpan.count},
                                     s.centerTransformIndex,
                                     transformIndexOffset,
                                     modelIndex,
                                     0};
      memcpy(ElementAddress(destination, i), &combined, sizeof combined);
    }
  });
}

// Logic record i, then joint record i, copied unchanged.
void RunCombineJointsJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  const CombineJointsJob& job = *static_cast<const CombineJointsJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const StridedView sourceLogics = job.sourceLogics;
    const StridedView sourceJoints = job.sourceJoints;
    const StridedView destinationLogics = job.destinationLogics;
    const StridedView destinationJoints = job.destinationJoints;
    for (int32_t i = begin; i < end; ++i) {
      CopyRecord<sizeof(BlittableJointImmutable)>(ElementAddress(destinationLogics, i),
                                                  ElementAddress(sourceLogics, i));
      CopyRecord<sizeof(BlittableJointMutable)>(ElementAddress(destinationJoints, i), ElementAddress(sourceJoints, i));
    }
  });
}

// Collider record i copied unchanged.
void RunCombineCollidersJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  const CombineCollidersJob& job = *static_cast<const CombineCollidersJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const unsigned char* const source = static_cast<const unsigned char*>(job.sourceColliders.buffer);
    const StridedView destination = job.destinationColliders;
    for (int32_t i = begin; i < end; ++i) {
      CopyRecord<sizeof(BlittableCollider)>(ElementAddress(destination, i),
                                            source + static_cast<int64_t>(i) * static_cast<int64_t>(sizeof(BlittableCollider)));
    }
  });
}

}  // namespace rerez::REREZ_BUILD_NS
