// pending_kernels.cpp: weak placeholders for kernels still being written; a real definition of the
// same kernel replaces its placeholder at link time. This file goes away once every kernel exists.
#include "frame/kernels.h"
#include "frame/services.h"

namespace rerez::REREZ_BUILD_NS {

#define REREZ_PENDING_FN(number, id, Kernel, services, Result, params) \
  __attribute__((weak)) Result Kernel params { Raise(REREZ_EXCEPTION_NOT_IMPLEMENTED, "rerez: " #Kernel " is not built yet"); }
#define REREZ_SKIP_JOB(...)
REREZ_ENTRIES(REREZ_SKIP_JOB, REREZ_PENDING_FN)

#define REREZ_PENDING_JOB(Kernel) \
  __attribute__((weak)) void Kernel(void*, void*, void*, void*, int32_t) { Raise(REREZ_EXCEPTION_NOT_IMPLEMENTED, "rerez: " #Kernel " is not built yet"); }
REREZ_PENDING_JOB(RunTailInitJob)
REREZ_PENDING_JOB(RunHeatmapTextureJob)
REREZ_PENDING_JOB(RunIndexRebase16Job)
REREZ_PENDING_JOB(RunCombineCollidersJob)
REREZ_PENDING_JOB(RunTransformSnapshotJob)
REREZ_PENDING_JOB(RunVertexInterleaveJob)
REREZ_PENDING_JOB(RunRotationWriteBackJob)
REREZ_PENDING_JOB(RunIndexRebase16To32Job)
REREZ_PENDING_JOB(RunLipSyncJob)
REREZ_PENDING_JOB(RunIndexRebase32Job)
REREZ_PENDING_JOB(RunCombineSpringsJob)
REREZ_PENDING_JOB(RunPhonemeStripTextureJob)
REREZ_PENDING_JOB(RunSpringBoneUpdateJob)
REREZ_PENDING_JOB(RunCombineJointsJob)

}  // namespace rerez::REREZ_BUILD_NS
