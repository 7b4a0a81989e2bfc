// transform_snapshot_job.cpp: TransformSnapshotJob, the engine's transforms copied into BlittableTransform records.
#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "springbone/spring_math.h"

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
    // each column keeps its x, y, z and carries one rotation component in w
    const spring::Mat4 engine = spring::LoadMatrix(m);
    spring::StoreMatrix(out.localToWorld, spring::Mat4{spring::WithW(engine.c0, rotation.x), spring::WithW(engine.c1, rotation.y),
                                                       spring::WithW(engine.c2, rotation.z), spring::WithW(engine.c3, rotation.w)});
  });
}

}  // namespace rerez::REREZ_BUILD_NS
