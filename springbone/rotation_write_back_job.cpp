// rotation_write_back_job.cpp: RotationWriteBackJob, the stored world rotations handed back to the engine.
#include "frame/job_kinds.h"
#include "frame/kernels.h"

namespace rerez::REREZ_BUILD_NS {

// Kind C: every transform of the access array gets one SetRotation with the quaternion held in
// row 3 of its record's localToWorld (c0.w, c1.w, c2.w, c3.w), as stored: not normalised and not
// compared with the engine's current rotation.
void RunRotationWriteBackJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  const BlittableTransform* const transforms =
      static_cast<const BlittableTransform*>(static_cast<const RotationWriteBackJob*>(jobData)->transforms.buffer);
  const rerez_SetRotationFn setRotation = SetRotation();
  ForEachTransform(additionalData, ranges, jobIndex, [&](int32_t userIndex, TransformAccess* access) {
    const float4x4& m = transforms[userIndex].localToWorld;
    const quaternion rotation{m.c0.w, m.c1.w, m.c2.w, m.c3.w};
    setRotation(access, &rotation);
  });
}

}  // namespace rerez::REREZ_BUILD_NS
