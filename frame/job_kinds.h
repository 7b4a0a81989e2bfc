// job_kinds.h: the calling conventions of job kernels (kinds A to C; kind D is a plain function).
//
// Kind A, a single job, just runs its body once with jobData. Kind B asks the host's work-stealing
// service for batches; kind C is kind B over the sorted transforms of a transform-access array.
#pragma once

#include "frame/services.h"

namespace rerez::REREZ_BUILD_NS {

// Kind B: body(begin, end) for every batch the host hands this worker, in the order handed out.
// An empty or inverted batch runs nothing; the first false answer ends the kernel. Bodies read the
// record's fields once per batch and then loop over [begin, end).
template <class Body>
inline void ForEachBatch(void* ranges, int32_t jobIndex, Body&& body) {
  const rerez_GetWorkStealingRangeFn nextBatch = GetWorkStealingRange();
  int32_t begin = 0;
  int32_t end = 0;
  while (nextBatch(ranges, jobIndex, &begin, &end)) {
    if (begin < end) body(begin, end);
  }
}

// Kind C: body(userIndex, access) for every sorted position of this worker's batches, with access
// pointing at a local copy of the host's 16-byte record. The two lookups come first, whatever the
// batches turn out to be.
template <class Body>
inline void ForEachTransform(void* additionalData, void* ranges, int32_t jobIndex, Body&& body) {
  const TransformAccessHeader* header = static_cast<const TransformAccessHeader*>(additionalData);
  const int32_t* sortedToUser = GetSortedToUserIndex()(header->transformAccessArray);
  const TransformAccess* accesses = GetSortedTransformAccess()(header->transformAccessArray);
  auto processBatch = [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      TransformAccess access = accesses[i];
      body(sortedToUser[i], &access);
    }
  };
  if (header->workStealingFlag == 1) {
    ForEachBatch(ranges, jobIndex, processBatch);
    return;
  }
  // fixed ranges: this worker's only batch is its pair in the host's table
  const int32_t* pairs = static_cast<const WorkRanges*>(ranges)->rangePairs;
  const int32_t begin = pairs[2 * jobIndex];
  const int32_t end = pairs[2 * jobIndex + 1];
  if (end > begin) processBatch(begin, end);
}

}  // namespace rerez::REREZ_BUILD_NS
