/* rerez.h: every record the library shares with its host, in the host's field order and spelling.
 *
 * Plain C, compiled as C99, C11 or C++11 and later. Changing a record here means changing the host
 * side too: the engine lays these records out itself and hands the library their addresses. Every
 * record is followed by its size and one offset assert per field. Enumerations and flag sets are stored the
 * way the host stores them (mostly as whole numbers held in floats), with named constants beside. */
#ifndef REREZ_REREZ_H
#define REREZ_REREZ_H

#include <stddef.h>
#include <stdint.h>

#include "rerez/rerez_entries.h"
#include "rerez/rerez_version.h"

/* Compile-time checks in whatever each language has: static_assert from C++11, _Static_assert
 * from C11, and in C99 an array type whose size is -1 when the check fails (tag makes its name
 * unique). */
#if defined(__cplusplus)
#define REREZ_STATIC_ASSERT(cond, tag, text) static_assert(cond, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define REREZ_STATIC_ASSERT(cond, tag, text) _Static_assert(cond, text)
#else
#define REREZ_STATIC_ASSERT(cond, tag, text) typedef char rerez_static_assert_##tag[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define REREZ_ABI_SIZE(T, n) REREZ_STATIC_ASSERT(sizeof(T) == (n), size_##T, #T " has the wrong size")
#define REREZ_ABI_OFFSET(T, f, n) \
  REREZ_STATIC_ASSERT(offsetof(T, f) == (n), offset_##T##_##f, #T "." #f " is at the wrong offset")

/* ---- maths types ---------------------------------------------------------------------------- */

typedef struct float3 { float x, y, z; } float3;
REREZ_ABI_SIZE(float3, 12);

typedef struct float4 { float x, y, z, w; } float4;
REREZ_ABI_SIZE(float4, 16);

/* x, y, z, w; identity is (0, 0, 0, 1); products are Hamilton products */
typedef struct quaternion { float x, y, z, w; } quaternion;
REREZ_ABI_SIZE(quaternion, 16);

/* 4x4 float32 matrix stored column by column */
typedef struct float4x4 { float4 c0, c1, c2, c3; } float4x4;
REREZ_ABI_SIZE(float4x4, 64);
REREZ_ABI_OFFSET(float4x4, c3, 48);

/* ---- host views ----------------------------------------------------------------------------- */

/* allocator labels of a NativeArray */
#define REREZ_ALLOCATOR_INVALID 0
#define REREZ_ALLOCATOR_NONE 1 /* not owned: never freed */
#define REREZ_ALLOCATOR_TEMP 2 /* the host's temporary allocator: every scratch array of the library */

/* the host's array view held inside job records */
typedef struct NativeArray {
  void* buffer;           /* address of element 0 */
  int32_t length;         /* element count */
  int32_t allocatorLabel; /* REREZ_ALLOCATOR_*; larger values are other host allocators */
} NativeArray;
REREZ_ABI_SIZE(NativeArray, 16);
REREZ_ABI_OFFSET(NativeArray, buffer, 0);
REREZ_ABI_OFFSET(NativeArray, length, 8);
REREZ_ABI_OFFSET(NativeArray, allocatorLabel, 12);

/* the host's strided view: element i lies at base + i * stride, the product formed in 64 bits */
typedef struct StridedView {
  void* base;
  int32_t stride; /* bytes */
  int32_t length; /* element count */
} StridedView;
REREZ_ABI_SIZE(StridedView, 16);
REREZ_ABI_OFFSET(StridedView, base, 0);
REREZ_ABI_OFFSET(StridedView, stride, 8);
REREZ_ABI_OFFSET(StridedView, length, 12);

/* How the host splits a parallel-for among workers. Opaque to the library, which hands its address
 * to GetWorkStealingRange, except for the fixed-range path of transform-access jobs: the address
 * of one (begin, end) int32 pair per job index sits at byte offset 16. Hosts extend the record. */
typedef struct WorkRanges {
  uint8_t hostPrivate[16];
  int32_t* rangePairs; /* pairs[2 * jobIndex], pairs[2 * jobIndex + 1] */
} WorkRanges;
REREZ_ABI_OFFSET(WorkRanges, rangePairs, 16);

/* additionalData of a transform-access job */
typedef struct TransformAccessHeader {
  void* transformAccessArray; /* the host's TransformAccessArray handle */
  int32_t workStealingFlag;   /* 1: batches from GetWorkStealingRange; else one fixed pair per job index */
  int32_t pad;
} TransformAccessHeader;
REREZ_ABI_SIZE(TransformAccessHeader, 16);
REREZ_ABI_OFFSET(TransformAccessHeader, transformAccessArray, 0);
REREZ_ABI_OFFSET(TransformAccessHeader, workStealingFlag, 8);

/* one transform's access record: owned by the host, copied and passed back by the library */
typedef struct TransformAccess { uint64_t opaque[2]; } TransformAccess;
REREZ_ABI_SIZE(TransformAccess, 16);

/* ---- host services ---------------------------------------------------------------------------- */

/* the resolver handed to rerez.initialize: service name -> service address */
typedef void* (*HostServiceResolver)(const char* serviceName);

/* raises the named exception in the host; never returns to the library */
typedef void (*rerez_AbortFn)(const char* exceptionType, const char* message);
/* true: [*begin, *end) is a batch no other call receives; false: this worker's share is exhausted */
typedef uint8_t (*rerez_GetWorkStealingRangeFn)(void* ranges, int32_t jobIndex, int32_t* begin, int32_t* end);
typedef void* (*rerez_MallocTrackedFn)(int64_t size, int32_t alignment, int32_t allocatorLabel, int32_t callstacksToSkip);
typedef void (*rerez_FreeTrackedFn)(void* memory, int32_t allocatorLabel);
typedef int32_t* (*rerez_GetSortedToUserIndexFn)(void* transformAccessArray);
typedef TransformAccess* (*rerez_GetSortedTransformAccessFn)(void* transformAccessArray);
typedef void (*rerez_GetQuaternionFn)(TransformAccess* access, quaternion* out);
typedef void (*rerez_GetFloat3Fn)(TransformAccess* access, float3* out);
typedef void (*rerez_GetMatrixFn)(TransformAccess* access, float4x4* out);
typedef void (*rerez_SetRotationFn)(TransformAccess* access, const quaternion* rotation);

/* the exception types and messages the library raises through rerez_abort */
#define REREZ_EXCEPTION_INVALID_OPERATION "System.InvalidOperationException"
#define REREZ_MESSAGE_INVALID_ALLOCATOR \
  "The NativeArray can not be Disposed because it was not allocated with a valid allocator."
#define REREZ_EXCEPTION_NOT_IMPLEMENTED "System.NotImplementedException"
#define REREZ_EXCEPTION_ARGUMENT "System.ArgumentException"
#define REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT "unknown joint.anglelimitType: Avatrix.SpringBoneJobs.AnglelimitTypes"

/* every job kernel of kinds A, B and C has this signature */
typedef void (*rerez_JobKernel)(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex);

/* ---- lip-sync --------------------------------------------------------------------------------- */

/* CompareMethod: int32 in LipSyncJob.compareMethod; any other value scores 0 */
#define REREZ_COMPARE_L1_NORM 0
#define REREZ_COMPARE_L2_NORM 1
#define REREZ_COMPARE_COSINE_SIMILARITY 2

typedef struct LipSyncResult {
  float volume;             /* root mean square of the raw block */
  int32_t bestPhonemeIndex; /* -1 when there are no phonemes */
} LipSyncResult;
REREZ_ABI_SIZE(LipSyncResult, 8);
REREZ_ABI_OFFSET(LipSyncResult, volume, 0);
REREZ_ABI_OFFSET(LipSyncResult, bestPhonemeIndex, 4);

/* One analysis of the newest block. The job reads only buffer and length of each view (the
 * lengths of means, standardDeviations and phonemeProfiles not even those). The host keeps:
 * L = mfcc.length <= melDiv - 1; means and standardDeviations hold L values; phonemeProfiles holds
 * P * L values, P = scores.length; 0 <= startIndex and startIndex + n - 1 < 2^31. */
typedef struct LipSyncJob {
  NativeArray input;      /* float ring buffer at sampleRate; n = its length */
  int32_t startIndex;     /* position of the oldest sample */
  int32_t sampleRate;     /* Hz */
  int32_t targetSampleRate; /* analysis rate, Hz */
  int32_t melDiv;         /* mel channel count M */
  int32_t compareMethod;  /* REREZ_COMPARE_* */
  int32_t pad;
  NativeArray means;              /* float, L values */
  NativeArray standardDeviations; /* float, L values */
  NativeArray phonemeProfiles;    /* float, profile p at p * L .. p * L + L - 1 */
  NativeArray mfcc;               /* output: L coefficients */
  NativeArray scores;             /* output: one normalised score per phoneme */
  LipSyncResult* result;          /* output: one record */
} LipSyncJob;
REREZ_ABI_SIZE(LipSyncJob, 128);
REREZ_ABI_OFFSET(LipSyncJob, input, 0);
REREZ_ABI_OFFSET(LipSyncJob, startIndex, 16);
REREZ_ABI_OFFSET(LipSyncJob, sampleRate, 20);
REREZ_ABI_OFFSET(LipSyncJob, targetSampleRate, 24);
REREZ_ABI_OFFSET(LipSyncJob, melDiv, 28);
REREZ_ABI_OFFSET(LipSyncJob, compareMethod, 32);
REREZ_ABI_OFFSET(LipSyncJob, means, 40);
REREZ_ABI_OFFSET(LipSyncJob, standardDeviations, 56);
REREZ_ABI_OFFSET(LipSyncJob, phonemeProfiles, 72);
REREZ_ABI_OFFSET(LipSyncJob, mfcc, 88);
REREZ_ABI_OFFSET(LipSyncJob, scores, 104);
REREZ_ABI_OFFSET(LipSyncJob, result, 120);

/* one pixel: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (bytes r, g, b, a in memory) */
typedef uint32_t PixelRgba32;

typedef struct PaletteColor { float red, green, blue, alpha; } PaletteColor; /* alpha is not read */
REREZ_ABI_SIZE(PaletteColor, 16);

/* The host keeps: width, height and phonemeCount >= 0; pixels hold width * height, weights
 * width * phonemeCount and volumes width values; colors holds at least one colour whenever
 * phonemeCount > 0 (weight k takes colour k mod colors.length, so fewer colours repeat); pixels
 * overlaps none of the inputs. */
typedef struct PhonemeStripTextureJob {
  NativeArray pixels;   /* PixelRgba32, width * height, row 0 first */
  NativeArray colors;   /* PaletteColor, at least one; its length is read */
  NativeArray weights;  /* float, weight k of column x at x * phonemeCount + k */
  NativeArray volumes;  /* float, one level per column */
  int32_t width;
  int32_t height;
  int32_t phonemeCount;
  float blendRate;      /* 1 = no smoothing */
} PhonemeStripTextureJob;
REREZ_ABI_SIZE(PhonemeStripTextureJob, 80);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, pixels, 0);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, colors, 16);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, weights, 32);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, volumes, 48);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, width, 64);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, height, 68);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, phonemeCount, 72);
REREZ_ABI_OFFSET(PhonemeStripTextureJob, blendRate, 76);

/* The host keeps: width and height >= 0; pixels and values hold width * height each. */
typedef struct HeatmapTextureJob {
  NativeArray pixels; /* PixelRgba32, width * height */
  NativeArray values; /* float, same indexing as the pixels */
  int32_t width;
  int32_t height;
  float minValue;     /* start of the ramp */
  float maxValue;     /* end of the ramp */
} HeatmapTextureJob;
REREZ_ABI_SIZE(HeatmapTextureJob, 48);
REREZ_ABI_OFFSET(HeatmapTextureJob, pixels, 0);
REREZ_ABI_OFFSET(HeatmapTextureJob, values, 16);
REREZ_ABI_OFFSET(HeatmapTextureJob, width, 32);
REREZ_ABI_OFFSET(HeatmapTextureJob, height, 36);
REREZ_ABI_OFFSET(HeatmapTextureJob, minValue, 40);
REREZ_ABI_OFFSET(HeatmapTextureJob, maxValue, 44);

/* ---- spring bones ------------------------------------------------------------------------------
 * Index and kind fields of the Blittable* records are floats holding whole numbers, read by
 * truncation toward zero. Transform indices in joints, colliders and centerTransformIndex are
 * relative to the owning spring's transformIndexOffset. Reserved floats are never read and are
 * written as 0. */

/* AnglelimitTypes, held in BlittableJointMutable.anglelimitType */
#define REREZ_ANGLELIMIT_NONE 0
#define REREZ_ANGLELIMIT_CONE 1
#define REREZ_ANGLELIMIT_HINGE 2
#define REREZ_ANGLELIMIT_SPHERICAL 3

/* BlittableColliderType, held in BlittableCollider.colliderType */
#define REREZ_COLLIDER_SPHERE 0
#define REREZ_COLLIDER_CAPSULE 1
#define REREZ_COLLIDER_PLANE 2
#define REREZ_COLLIDER_SPHERE_INSIDE 3
#define REREZ_COLLIDER_CAPSULE_INSIDE 4

/* BlittableModelFlags, held in BlittableModel.flags as a whole number */
#define REREZ_MODEL_SKIP_TRANSFORM_WRITE 1
#define REREZ_MODEL_SCALE_FORCES 2

/* One engine transform. Rows 0-2 of localToWorld are the engine's; row 3 holds the world
 * rotation instead: c0.w = x, c1.w = y, c2.w = z, c3.w = w. */
typedef struct BlittableTransform {
  float3 localPosition;
  float reserved0;
  quaternion localRotation;
  float3 localScale;
  float reserved1;
  float4x4 localToWorld;
} BlittableTransform;
REREZ_ABI_SIZE(BlittableTransform, 112);
REREZ_ABI_OFFSET(BlittableTransform, localPosition, 0);
REREZ_ABI_OFFSET(BlittableTransform, reserved0, 12);
REREZ_ABI_OFFSET(BlittableTransform, localRotation, 16);
REREZ_ABI_OFFSET(BlittableTransform, localScale, 32);
REREZ_ABI_OFFSET(BlittableTransform, reserved1, 44);
REREZ_ABI_OFFSET(BlittableTransform, localToWorld, 48);

/* rest pose and topology of one joint */
typedef struct BlittableJointImmutable {
  quaternion localRotation;   /* rest rotation of the head relative to its parent */
  float3 boneAxis;            /* unit head-to-tail direction in the head's rest frame */
  float reserved;
  float parentTransformIndex; /* negative: no parent */
  float headTransformIndex;
  float tailTransformIndex;   /* -1: none, the head's position seeds the tail */
  float length;               /* head to tail, world units */
} BlittableJointImmutable;
REREZ_ABI_SIZE(BlittableJointImmutable, 48);
REREZ_ABI_OFFSET(BlittableJointImmutable, localRotation, 0);
REREZ_ABI_OFFSET(BlittableJointImmutable, boneAxis, 16);
REREZ_ABI_OFFSET(BlittableJointImmutable, reserved, 28);
REREZ_ABI_OFFSET(BlittableJointImmutable, parentTransformIndex, 32);
REREZ_ABI_OFFSET(BlittableJointImmutable, headTransformIndex, 36);
REREZ_ABI_OFFSET(BlittableJointImmutable, tailTransformIndex, 40);
REREZ_ABI_OFFSET(BlittableJointImmutable, length, 44);

/* tunable settings of one joint */
typedef struct BlittableJointMutable {
  float stiffnessForce;
  float gravityPower;
  float dragForce;       /* 0 = none, 1 = all inertia removed */
  float radius;          /* tail sphere against colliders */
  float3 gravityDir;     /* world space */
  float reserved0;
  float anglelimitType;  /* REREZ_ANGLELIMIT_* */
  float anglelimitAngle1; /* radians */
  float anglelimitAngle2; /* radians */
  float reserved1;
  quaternion anglelimitSpaceOffset;
} BlittableJointMutable;
REREZ_ABI_SIZE(BlittableJointMutable, 64);
REREZ_ABI_OFFSET(BlittableJointMutable, stiffnessForce, 0);
REREZ_ABI_OFFSET(BlittableJointMutable, gravityPower, 4);
REREZ_ABI_OFFSET(BlittableJointMutable, dragForce, 8);
REREZ_ABI_OFFSET(BlittableJointMutable, radius, 12);
REREZ_ABI_OFFSET(BlittableJointMutable, gravityDir, 16);
REREZ_ABI_OFFSET(BlittableJointMutable, reserved0, 28);
REREZ_ABI_OFFSET(BlittableJointMutable, anglelimitType, 32);
REREZ_ABI_OFFSET(BlittableJointMutable, anglelimitAngle1, 36);
REREZ_ABI_OFFSET(BlittableJointMutable, anglelimitAngle2, 40);
REREZ_ABI_OFFSET(BlittableJointMutable, reserved1, 44);
REREZ_ABI_OFFSET(BlittableJointMutable, anglelimitSpaceOffset, 48);

/* one collider shape in the local frame of its transform */
typedef struct BlittableCollider {
  float3 offset;        /* sphere centre, capsule start, or a point on the plane */
  float3 tail;          /* capsule end; for a plane its normal */
  float radius;
  float colliderType;   /* REREZ_COLLIDER_* */
  float transformIndex;
} BlittableCollider;
REREZ_ABI_SIZE(BlittableCollider, 36);
REREZ_ABI_OFFSET(BlittableCollider, offset, 0);
REREZ_ABI_OFFSET(BlittableCollider, tail, 12);
REREZ_ABI_OFFSET(BlittableCollider, radius, 24);
REREZ_ABI_OFFSET(BlittableCollider, colliderType, 28);
REREZ_ABI_OFFSET(BlittableCollider, transformIndex, 32);

/* records startIndex .. startIndex + count - 1; count <= 0 selects nothing */
typedef struct BlittableSpan { int32_t startIndex; int32_t count; } BlittableSpan;
REREZ_ABI_SIZE(BlittableSpan, 8);
REREZ_ABI_OFFSET(BlittableSpan, startIndex, 0);
REREZ_ABI_OFFSET(BlittableSpan, count, 4);

/* one chain of joints with its colliders */
typedef struct BlittableSpring {
  BlittableSpan colliderSpan;
  BlittableSpan logicSpan;      /* same range in the joint, logic and tail arrays; parents first */
  int32_t centerTransformIndex; /* negative: no centre, tails in world space */
  int32_t transformIndexOffset;
  int32_t modelIndex;
  int32_t reserved;
} BlittableSpring;
REREZ_ABI_SIZE(BlittableSpring, 32);
REREZ_ABI_OFFSET(BlittableSpring, colliderSpan, 0);
REREZ_ABI_OFFSET(BlittableSpring, logicSpan, 8);
REREZ_ABI_OFFSET(BlittableSpring, centerTransformIndex, 16);
REREZ_ABI_OFFSET(BlittableSpring, transformIndexOffset, 20);
REREZ_ABI_OFFSET(BlittableSpring, modelIndex, 24);
REREZ_ABI_OFFSET(BlittableSpring, reserved, 28);

typedef struct BlittableModel {
  float3 externalForce; /* world space, added to every joint's gravity term */
  float flags;          /* REREZ_MODEL_* bits, held as a whole number */
} BlittableModel;
REREZ_ABI_SIZE(BlittableModel, 16);
REREZ_ABI_OFFSET(BlittableModel, externalForce, 0);
REREZ_ABI_OFFSET(BlittableModel, flags, 12);

/* Parallel-for over spring indices. Springs are stepped side by side, several at a time, so the host
 * keeps: no spring reads a transform that another spring writes (the heads of a spring whose model
 * does not skip the write are no other spring's head, joint parent, collider transform or centre);
 * every index reaches inside its array; nextTails and transforms overlap none of the other arrays.
 * A spring's results are then the same however the springs are split into batches. */
typedef struct SpringBoneUpdateJob {
  NativeArray joints;       /* BlittableJointMutable */
  NativeArray logics;       /* BlittableJointImmutable */
  NativeArray prevTails;    /* float3 */
  NativeArray currentTails; /* float3 */
  NativeArray nextTails;    /* float3, written */
  NativeArray springs;      /* BlittableSpring */
  NativeArray models;       /* BlittableModel */
  NativeArray colliders;    /* BlittableCollider */
  NativeArray transforms;   /* BlittableTransform, head records written */
  float deltaTime;
  int32_t pad;
} SpringBoneUpdateJob;
REREZ_ABI_SIZE(SpringBoneUpdateJob, 152);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, joints, 0);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, logics, 16);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, prevTails, 32);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, currentTails, 48);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, nextTails, 64);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, springs, 80);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, models, 96);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, colliders, 112);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, transforms, 128);
REREZ_ABI_OFFSET(SpringBoneUpdateJob, deltaTime, 144);

/* transform-access jobs: the record written (snapshot) or read (write-back) for user index i */
typedef struct TransformSnapshotJob { NativeArray transforms; } TransformSnapshotJob;
REREZ_ABI_SIZE(TransformSnapshotJob, 16);
REREZ_ABI_OFFSET(TransformSnapshotJob, transforms, 0);

typedef struct RotationWriteBackJob { NativeArray transforms; } RotationWriteBackJob;
REREZ_ABI_SIZE(RotationWriteBackJob, 16);
REREZ_ABI_OFFSET(RotationWriteBackJob, transforms, 0);

/* parallel-for over spring indices; tails indexed by joint index */
typedef struct TailInitJob {
  NativeArray springs;      /* BlittableSpring */
  NativeArray logics;       /* BlittableJointImmutable */
  NativeArray transforms;   /* BlittableTransform */
  StridedView currentTails; /* float3: x read, all written */
  StridedView prevTails;    /* float3, written */
  StridedView nextTails;    /* float3, written */
} TailInitJob;
REREZ_ABI_SIZE(TailInitJob, 96);
REREZ_ABI_OFFSET(TailInitJob, springs, 0);
REREZ_ABI_OFFSET(TailInitJob, logics, 16);
REREZ_ABI_OFFSET(TailInitJob, transforms, 32);
REREZ_ABI_OFFSET(TailInitJob, currentTails, 48);
REREZ_ABI_OFFSET(TailInitJob, prevTails, 64);
REREZ_ABI_OFFSET(TailInitJob, nextTails, 80);

typedef struct CombineSpringsJob {
  NativeArray sourceSprings;      /* BlittableSpring */
  StridedView destinationSprings; /* BlittableSpring */
  int32_t modelIndex;
  int32_t colliderOffset;
  int32_t logicOffset;
  int32_t transformIndexOffset;
} CombineSpringsJob;
REREZ_ABI_SIZE(CombineSpringsJob, 48);
REREZ_ABI_OFFSET(CombineSpringsJob, sourceSprings, 0);
REREZ_ABI_OFFSET(CombineSpringsJob, destinationSprings, 16);
REREZ_ABI_OFFSET(CombineSpringsJob, modelIndex, 32);
REREZ_ABI_OFFSET(CombineSpringsJob, colliderOffset, 36);
REREZ_ABI_OFFSET(CombineSpringsJob, logicOffset, 40);
REREZ_ABI_OFFSET(CombineSpringsJob, transformIndexOffset, 44);

typedef struct CombineJointsJob {
  StridedView sourceLogics;      /* BlittableJointImmutable */
  StridedView sourceJoints;      /* BlittableJointMutable */
  StridedView destinationLogics; /* BlittableJointImmutable */
  StridedView destinationJoints; /* BlittableJointMutable */
} CombineJointsJob;
REREZ_ABI_SIZE(CombineJointsJob, 64);
REREZ_ABI_OFFSET(CombineJointsJob, sourceLogics, 0);
REREZ_ABI_OFFSET(CombineJointsJob, sourceJoints, 16);
REREZ_ABI_OFFSET(CombineJointsJob, destinationLogics, 32);
REREZ_ABI_OFFSET(CombineJointsJob, destinationJoints, 48);

typedef struct CombineCollidersJob {
  NativeArray sourceColliders;      /* BlittableCollider */
  StridedView destinationColliders; /* BlittableCollider */
} CombineCollidersJob;
REREZ_ABI_SIZE(CombineCollidersJob, 32);
REREZ_ABI_OFFSET(CombineCollidersJob, sourceColliders, 0);
REREZ_ABI_OFFSET(CombineCollidersJob, destinationColliders, 16);

/* ---- mesh ---------------------------------------------------------------------------------------
 * An optional input of VertexInterleaveJob is present when its view's length is not 0. The host
 * keeps: every output and every present input holds at least the vertex count's elements; no input
 * shares a byte with an output (the job reads several vertices ahead of what it writes). Outputs
 * may overlap one another: each vertex's stream 0, 1 and 2 are written in that order, vertex after
 * vertex. */

typedef struct VertexInterleaveJob {
  StridedView stream0;     /* output: position xyz, normal xyz (24 bytes) */
  StridedView stream1;     /* output: colour rgba, u, v (24 bytes) */
  StridedView stream2;     /* output: attribute16 bytes, attribute8 bytes (24 bytes) */
  StridedView positions;   /* float3, required */
  StridedView normals;     /* float3, default (0, 0, 0) */
  StridedView texCoords;   /* two floats, default (0, 0) */
  StridedView colors;      /* four floats, default (1, 1, 1, 1) */
  StridedView attribute16; /* 16 raw bytes, default zeros */
  StridedView attribute8;  /* 8 raw bytes, default zeros */
} VertexInterleaveJob;
REREZ_ABI_SIZE(VertexInterleaveJob, 144);
REREZ_ABI_OFFSET(VertexInterleaveJob, stream0, 0);
REREZ_ABI_OFFSET(VertexInterleaveJob, stream1, 16);
REREZ_ABI_OFFSET(VertexInterleaveJob, stream2, 32);
REREZ_ABI_OFFSET(VertexInterleaveJob, positions, 48);
REREZ_ABI_OFFSET(VertexInterleaveJob, normals, 64);
REREZ_ABI_OFFSET(VertexInterleaveJob, texCoords, 80);
REREZ_ABI_OFFSET(VertexInterleaveJob, colors, 96);
REREZ_ABI_OFFSET(VertexInterleaveJob, attribute16, 112);
REREZ_ABI_OFFSET(VertexInterleaveJob, attribute8, 128);

/* destination[i] = source[i] + baseVertex, wrapping at 16 bits */
typedef struct IndexRebase16Job {
  uint16_t baseVertex;
  uint8_t unused[6];
  StridedView source;      /* uint16 */
  StridedView destination; /* uint16 */
} IndexRebase16Job;
REREZ_ABI_SIZE(IndexRebase16Job, 40);
REREZ_ABI_OFFSET(IndexRebase16Job, baseVertex, 0);
REREZ_ABI_OFFSET(IndexRebase16Job, source, 8);
REREZ_ABI_OFFSET(IndexRebase16Job, destination, 24);

/* destination[i] = zero-extended source[i] + baseVertex, wrapping at 32 bits */
typedef struct IndexRebase16To32Job {
  uint32_t baseVertex;
  uint8_t unused[4];
  StridedView source;      /* uint16 */
  StridedView destination; /* uint32 */
} IndexRebase16To32Job;
REREZ_ABI_SIZE(IndexRebase16To32Job, 40);
REREZ_ABI_OFFSET(IndexRebase16To32Job, baseVertex, 0);
REREZ_ABI_OFFSET(IndexRebase16To32Job, source, 8);
REREZ_ABI_OFFSET(IndexRebase16To32Job, destination, 24);

/* destination[i] = source[i] + baseVertex, wrapping at 32 bits */
typedef struct IndexRebase32Job {
  uint32_t baseVertex;
  uint8_t unused[4];
  StridedView source;      /* uint32 */
  StridedView destination; /* uint32 */
} IndexRebase32Job;
REREZ_ABI_SIZE(IndexRebase32Job, 40);
REREZ_ABI_OFFSET(IndexRebase32Job, baseVertex, 0);
REREZ_ABI_OFFSET(IndexRebase32Job, source, 8);
REREZ_ABI_OFFSET(IndexRebase32Job, destination, 24);

#ifdef __cplusplus
} /* extern "C" */

#include <type_traits>
#define REREZ_ABI_PLAIN(T) \
  static_assert(std::is_trivially_copyable<T>::value && std::is_standard_layout<T>::value, #T " must stay plain data")
REREZ_ABI_PLAIN(NativeArray);
REREZ_ABI_PLAIN(StridedView);
REREZ_ABI_PLAIN(TransformAccessHeader);
REREZ_ABI_PLAIN(LipSyncJob);
REREZ_ABI_PLAIN(PhonemeStripTextureJob);
REREZ_ABI_PLAIN(HeatmapTextureJob);
REREZ_ABI_PLAIN(BlittableTransform);
REREZ_ABI_PLAIN(BlittableJointImmutable);
REREZ_ABI_PLAIN(BlittableJointMutable);
REREZ_ABI_PLAIN(BlittableCollider);
REREZ_ABI_PLAIN(BlittableSpring);
REREZ_ABI_PLAIN(BlittableModel);
REREZ_ABI_PLAIN(SpringBoneUpdateJob);
REREZ_ABI_PLAIN(TailInitJob);
REREZ_ABI_PLAIN(CombineSpringsJob);
REREZ_ABI_PLAIN(CombineJointsJob);
REREZ_ABI_PLAIN(CombineCollidersJob);
REREZ_ABI_PLAIN(VertexInterleaveJob);
REREZ_ABI_PLAIN(IndexRebase16Job);
REREZ_ABI_PLAIN(IndexRebase16To32Job);
REREZ_ABI_PLAIN(IndexRebase32Job);
#undef REREZ_ABI_PLAIN
#endif

#endif /* REREZ_REREZ_H */
