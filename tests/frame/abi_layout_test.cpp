// abi_layout_test.cpp: the records shared with the host, against the host's layout written out by
// hand here, so an edit that changes a record and its assert together still shows.
#include <gtest/gtest.h>

#include <cstddef>

#include "rerez/rerez.h"

namespace {

// Compares the size and field offsets that the compiler gives the shared records with numbers
// typed in by hand. Two macros each turn one such fact into a Layout, the test collects them in an
// array, and a single loop compares every pair. The typed numbers stand for the host's side, so
// they change only when the host's own layout does.
struct Layout {
  // Points to a string literal built by the macros, so nothing owns or frees it.
  const char* field;
  // In bytes, from offsetof or sizeof, so it follows every edit of the record.
  size_t actual;
  // Must stay a typed number: computed from sizeof or offsetof, it would compare the record with
  // itself and could not fail.
  size_t expected;
};

// The preprocessor quotes both names and the compiler joins the adjacent literals:
// REREZ_FIELD(NativeArray, length, 8) becomes {"NativeArray.length", offsetof(NativeArray,
// length), 8}.
#define REREZ_FIELD(T, f, offset) Layout{#T "." #f, offsetof(T, f), offset}
// sizeof counts padding at the end and is also the step between array elements, which offsets
// alone do not show: colliders lie 36 bytes apart, so a wrong size would misplace every collider
// after the first.
#define REREZ_SIZE(T, size) Layout{"sizeof " #T, sizeof(T), size}

// The numbers assume 8-byte pointers. StridedView is a pointer at 0, stride at 8 and length at 12,
// 16 bytes in all; with 4-byte pointers stride would land at 4 and the test would fail.
TEST(AbiLayout, RecordsMatchTheHostsLayout) {
  // Views sit inside the jobs by value, so their sizes add up. In IndexRebase16Job the source view
  // starts at 8, because its pointer needs 8-byte alignment, and ends at 8 + 16 = 24, where
  // destination starts; that ends at 40, the job's size. In BlittableCollider two float3 of 12
  // bytes put tail at 12 and radius at 24, which holds only while float3 has no padding.
  const Layout layouts[] = {
      REREZ_SIZE(NativeArray, 16), REREZ_FIELD(NativeArray, length, 8), REREZ_FIELD(NativeArray, allocatorLabel, 12),
      REREZ_SIZE(StridedView, 16), REREZ_FIELD(StridedView, stride, 8), REREZ_FIELD(StridedView, length, 12),
      REREZ_FIELD(WorkRanges, rangePairs, 16),
      REREZ_SIZE(TransformAccessHeader, 16), REREZ_FIELD(TransformAccessHeader, workStealingFlag, 8),
      REREZ_SIZE(TransformAccess, 16), REREZ_SIZE(float3, 12), REREZ_SIZE(quaternion, 16), REREZ_SIZE(float4x4, 64),
      REREZ_SIZE(LipSyncJob, 128), REREZ_FIELD(LipSyncJob, startIndex, 16), REREZ_FIELD(LipSyncJob, sampleRate, 20),
      REREZ_FIELD(LipSyncJob, targetSampleRate, 24), REREZ_FIELD(LipSyncJob, melDiv, 28),
      REREZ_FIELD(LipSyncJob, compareMethod, 32), REREZ_FIELD(LipSyncJob, means, 40),
      REREZ_FIELD(LipSyncJob, standardDeviations, 56), REREZ_FIELD(LipSyncJob, phonemeProfiles, 72),
      REREZ_FIELD(LipSyncJob, mfcc, 88), REREZ_FIELD(LipSyncJob, scores, 104), REREZ_FIELD(LipSyncJob, result, 120),
      REREZ_SIZE(LipSyncResult, 8), REREZ_FIELD(LipSyncResult, bestPhonemeIndex, 4),
      REREZ_SIZE(PhonemeStripTextureJob, 80), REREZ_FIELD(PhonemeStripTextureJob, colors, 16),
      REREZ_FIELD(PhonemeStripTextureJob, weights, 32), REREZ_FIELD(PhonemeStripTextureJob, volumes, 48),
      REREZ_FIELD(PhonemeStripTextureJob, width, 64), REREZ_FIELD(PhonemeStripTextureJob, height, 68),
      REREZ_FIELD(PhonemeStripTextureJob, phonemeCount, 72), REREZ_FIELD(PhonemeStripTextureJob, blendRate, 76),
      REREZ_SIZE(HeatmapTextureJob, 48), REREZ_FIELD(HeatmapTextureJob, values, 16),
      REREZ_FIELD(HeatmapTextureJob, width, 32), REREZ_FIELD(HeatmapTextureJob, height, 36),
      REREZ_FIELD(HeatmapTextureJob, minValue, 40), REREZ_FIELD(HeatmapTextureJob, maxValue, 44),
      REREZ_SIZE(PaletteColor, 16),
      REREZ_SIZE(BlittableTransform, 112), REREZ_FIELD(BlittableTransform, localRotation, 16),
      REREZ_FIELD(BlittableTransform, localScale, 32), REREZ_FIELD(BlittableTransform, localToWorld, 48),
      REREZ_SIZE(BlittableJointImmutable, 48), REREZ_FIELD(BlittableJointImmutable, boneAxis, 16),
      REREZ_FIELD(BlittableJointImmutable, parentTransformIndex, 32),
      REREZ_FIELD(BlittableJointImmutable, headTransformIndex, 36),
      REREZ_FIELD(BlittableJointImmutable, tailTransformIndex, 40), REREZ_FIELD(BlittableJointImmutable, length, 44),
      REREZ_SIZE(BlittableJointMutable, 64), REREZ_FIELD(BlittableJointMutable, radius, 12),
      REREZ_FIELD(BlittableJointMutable, gravityDir, 16), REREZ_FIELD(BlittableJointMutable, anglelimitType, 32),
      REREZ_FIELD(BlittableJointMutable, anglelimitAngle2, 40),
      REREZ_FIELD(BlittableJointMutable, anglelimitSpaceOffset, 48),
      REREZ_SIZE(BlittableCollider, 36), REREZ_FIELD(BlittableCollider, tail, 12),
      REREZ_FIELD(BlittableCollider, radius, 24), REREZ_FIELD(BlittableCollider, colliderType, 28),
      REREZ_FIELD(BlittableCollider, transformIndex, 32),
      REREZ_SIZE(BlittableSpan, 8), REREZ_SIZE(BlittableSpring, 32), REREZ_FIELD(BlittableSpring, logicSpan, 8),
      REREZ_FIELD(BlittableSpring, centerTransformIndex, 16), REREZ_FIELD(BlittableSpring, transformIndexOffset, 20),
      REREZ_FIELD(BlittableSpring, modelIndex, 24), REREZ_SIZE(BlittableModel, 16),
      REREZ_FIELD(BlittableModel, flags, 12),
      REREZ_SIZE(SpringBoneUpdateJob, 152), REREZ_FIELD(SpringBoneUpdateJob, transforms, 128),
      REREZ_FIELD(SpringBoneUpdateJob, deltaTime, 144),
      REREZ_SIZE(TransformSnapshotJob, 16), REREZ_SIZE(RotationWriteBackJob, 16),
      REREZ_SIZE(TailInitJob, 96), REREZ_FIELD(TailInitJob, currentTails, 48), REREZ_FIELD(TailInitJob, nextTails, 80),
      REREZ_SIZE(CombineSpringsJob, 48), REREZ_FIELD(CombineSpringsJob, destinationSprings, 16),
      REREZ_FIELD(CombineSpringsJob, modelIndex, 32), REREZ_FIELD(CombineSpringsJob, colliderOffset, 36),
      REREZ_FIELD(CombineSpringsJob, logicOffset, 40), REREZ_FIELD(CombineSpringsJob, transformIndexOffset, 44),
      REREZ_SIZE(CombineJointsJob, 64), REREZ_FIELD(CombineJointsJob, destinationJoints, 48),
      REREZ_SIZE(CombineCollidersJob, 32), REREZ_FIELD(CombineCollidersJob, destinationColliders, 16),
      REREZ_SIZE(VertexInterleaveJob, 144), REREZ_FIELD(VertexInterleaveJob, positions, 48),
      REREZ_FIELD(VertexInterleaveJob, attribute8, 128),
      REREZ_SIZE(IndexRebase16Job, 40), REREZ_FIELD(IndexRebase16Job, source, 8),
      REREZ_FIELD(IndexRebase16Job, destination, 24), REREZ_SIZE(IndexRebase16To32Job, 40),
      REREZ_FIELD(IndexRebase16To32Job, destination, 24), REREZ_SIZE(IndexRebase32Job, 40),
      REREZ_FIELD(IndexRebase32Job, destination, 24),
  };
  // EXPECT lets the loop go on after a mismatch, so one run lists them all. An inserted field can
  // shift those behind it, so look first at the earliest failure of a record.
  for (const Layout& l : layouts) EXPECT_EQ(l.actual, l.expected) << l.field;
}

}  // namespace
