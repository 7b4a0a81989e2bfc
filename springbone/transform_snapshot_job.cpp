// transform_snapshot_job.cpp: TransformSnapshotJob, the engine's transforms copied into BlittableTransform records.
#include "frame/job_kinds.h"
#include "frame/kernels.h"

namespace rerez::REREZ_BUILD_NS {

// Kind C: for every transform of the access array, the five getters in a fixed order, each into a
// zeroed variable, then the whole record of its user index. Row 3 of the engine's matrix is
// dropped; it carries the world rotation instead, and the reserved floats are written as 0.
void RunTransformSnapshotJob(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex) {
  BlittableTransform* const transforms =
      static_cast<BlittableTransform*>(static_cast<const TransformSnapshotJob*>(jobData)->transforms.buffer);
  const rerez_GetQuaternionFn getRotation = GetRotation();
  const rerez_GetFloat3Fn getLocalPosition = GetLocalPosition();
  const rerez_GetQuaternionFn getLocalRotation = GetLocalRotation();
  const rerez_GetFloat3Fn getLocalScale = GetLocalScale();
  const rerez_GetMatrixFn getLocalToWorld = GetLocalToWorldMatrix();
  ForEachTransform(additionalData, ranges, jobIndex, [&](int32_t userIndex, TransformAccess* access) {
    quaternion rotation{};
    getRotation(access, &rotation);
    float3 localPosition{};
    getLocalPosition(access, &localPosition);
    quaternion localRotation{};
    getLocalRotation(access, &localRotation);
    float3 localScale{};
    getLocalScale(access, &localScale);
    float4x4 m{};
    getLocalToWorld(access, &m);

    BlittableTransform& out = transforms[userIndex];
    out.localPosition = localPosition;
    out.reserved0 = 0.0f;
    out.localRotation = localRotation;
    out.localScale = localScale;
    out.reserved1 = 0.0f;
    out.localToWorld.c0 = float4{m.c0.x, m.c0.y, m.c0.z, rotation.x};
    out.localToWorld.c1 = float4{m.c1.x, m.c1.y, m.c1.z, rotation.y};
    out.localToWorld.c2 = float4{m.c2.x, m.c2.y, m.c2.z, rotation.z};
    out.localToWorld.c3 = float4{m.c3.x, m.c3.y, m.c3.z, rotation.w};
  });
}

}  // namespace rerez::REREZ_BUILD_NS
