/* rerez_entries.h: the one table of the library's 35 entries and 12 host services.
 *
 * The library expands it into its exports, binders, static initialisers and entry table; hosts
 * expand it to name and call entries. Adding a kernel means adding one line to REREZ_ENTRIES. */
#ifndef REREZ_REREZ_ENTRIES_H
#define REREZ_REREZ_ENTRIES_H

/* X(Name, "lookup name"): the host services, in the order of the exported *_Ptr slots */
#define REREZ_SERVICES(X)                                                                  \
  X(Abort, "rerez_abort")                                                                                       \
  X(GetWorkStealingRange, "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange")                       \
  X(MallocTracked, "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked")                            \
  X(FreeTracked, "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked")                                \
  X(GetSortedToUserIndex, "UnityEngine.Jobs.TransformAccessArray::GetSortedToUserIndex")                        \
  X(GetSortedTransformAccess, "UnityEngine.Jobs.TransformAccessArray::GetSortedTransformAccess")                \
  X(GetRotation, "UnityEngine.Jobs.TransformAccess::GetRotation")                                               \
  X(GetLocalPosition, "UnityEngine.Jobs.TransformAccess::GetLocalPosition")                                     \
  X(GetLocalRotation, "UnityEngine.Jobs.TransformAccess::GetLocalRotation")                                     \
  X(GetLocalScale, "UnityEngine.Jobs.TransformAccess::GetLocalScale")                                           \
  X(GetLocalToWorldMatrix, "UnityEngine.Jobs.TransformAccess::GetLocalToWorldMatrix")                           \
  X(SetRotation, "UnityEngine.Jobs.TransformAccess::SetRotation")

/* the service sets, each in the order its binder looks the services up */
#define REREZ_SERVICES_S1(X) X(Abort)
#define REREZ_SERVICES_S2(X) X(Abort) X(GetWorkStealingRange)
#define REREZ_SERVICES_S3(X) X(Abort) X(FreeTracked) X(MallocTracked)
#define REREZ_SERVICES_S4(X)                                                              \
  X(Abort) X(GetWorkStealingRange) X(GetSortedToUserIndex) X(GetSortedTransformAccess)                          \
  X(GetRotation) X(GetLocalPosition) X(GetLocalRotation) X(GetLocalScale) X(GetLocalToWorldMatrix)
#define REREZ_SERVICES_S5(X) \
  X(Abort) X(GetWorkStealingRange) X(GetSortedToUserIndex) X(GetSortedTransformAccess) X(SetRotation)

/* The entries in initialisation order.
 *   JOB(number, "id", Name, Kernel, kind, services)    kinds A (single), B (parallel-for),
 *                                                      C (transform-access parallel-for)
 *   FN(number, "id", Kernel, services, result, params) kind D, a direct-call function
 * Job kernels share the signature rerez_JobKernel; two entries may share one kernel.
 *
 * What the direct-call functions rely on (a job's record says its own in rerez.h): every pointer
 * holds the counts its function reads or writes; FFT's spectrumRe and spectrumIm do not overlap;
 * CosineTransform's input and output are distinct; MelFilterBank's spectrum and melSpectrum do not
 * overlap and its sampleRate is above 0. ResampleLinear, ApplyPreEmphasis, CopyStrided,
 * UnwrapRingBuffer, SincLowPassFilter and MagnitudeSpectrum take overlapping buffers and give the
 * result of their definition's element order. */
#define REREZ_ENTRIES(JOB, FN)                                                                                  \
  FN(1, "8c2be93e18276203cbd918daa2748a10", NativeProbe, S1, int32_t, (void))                                   \
  JOB(2, "3e81cd1cbf1ba0089b8ac7e68a37ce75", TailInitJob, RunTailInitJob, B, S2)                                \
  FN(3, "98ac2cfd507eec0954d57b50347eb0b5", ResampleLinear, S1, void,                                           \
     (const float* input, int32_t inputLength, float* output, int32_t outputLength, float step))                \
  JOB(4, "66ce1dc03be5c70a6261ca7e5731da21", HeatmapTextureJob, RunHeatmapTextureJob, A, S1)                    \
  JOB(5, "4a59e80e6754bd1224c7ad944b0108f5", IndexRebase16Job, RunIndexRebase16Job, B, S2)                      \
  FN(6, "c0aac24009351f2fd703980e06a91fe5", CosineTransform, S1, void,                                          \
     (const float* input, float* output, int32_t length))                                                       \
  FN(7, "8f0138e7140625344e44e939bbcdc7d9", MelFilterBank, S1, void,                                            \
     (const float* spectrum, float* melSpectrum, int32_t length, int32_t melDiv, float sampleRate))             \
  JOB(8, "49ea92e012af973755e06d12ae59f202", CombineCollidersJob, RunCombineCollidersJob, B, S2)                \
  FN(9, "1f185357d8f7184329fa69e18e086449", FFT, S3, void,                                                      \
     (float* spectrumRe, float* spectrumIm, int32_t N))                                                         \
  JOB(10, "69ea20310e64894e0cb485328e2f4324", TransformSnapshotJob, RunTransformSnapshotJob, C, S4)             \
  FN(11, "da352d92cabf024fc9986011d52a4537", WriteMxcsr, S1, void, (int32_t value))                             \
  FN(12, "aa83f1cff52adb6154731fa964bf261c", ApplyPreEmphasis, S1, void,                                        \
     (float* output, const float* input, int32_t length, float coefficient))                                    \
  JOB(13, "7cb6dd04b3cee062f2578b9c3edcb4c4", IndexRebase16JobSecond, RunIndexRebase16Job, B, S2)               \
  JOB(14, "3261dc9881c52c6a1a7ebb42768a767c", VertexInterleaveJob, RunVertexInterleaveJob, B, S2)               \
  JOB(15, "745593658aa442760d35fd94cd6a1a1e", RotationWriteBackJob, RunRotationWriteBackJob, C, S5)             \
  FN(16, "0570e1f81685bb7aa99359006d8f7516", ApplyHammingWindow, S1, void,                                      \
     (float* data, int32_t length))                                                                             \
  JOB(17, "2f1f01e4c6fe827d681978fab847a101", IndexRebase16To32Job, RunIndexRebase16To32Job, B, S2)             \
  JOB(18, "c5a316b7c86bb17f6511d5c3a58d2180", LipSyncJob, RunLipSyncJob, A, S3)                                 \
  JOB(19, "80462efd680a3f88da77c8ba9fb3724a", IndexRebase32Job, RunIndexRebase32Job, B, S2)                     \
  JOB(20, "4c97191faf9d42931c4f80b331995ba8", CombineSpringsJob, RunCombineSpringsJob, B, S2)                   \
  JOB(21, "555c521bf09951a4b69fda34ca5ca261", PhonemeStripTextureJob, RunPhonemeStripTextureJob, A, S1)         \
  FN(22, "8632364a433195a5066eb606a849fb4b", MaxAbsolute, S1, float,                                            \
     (const float* data, int32_t length))                                                                       \
  FN(23, "8ce16e31562290bef990263d92a73051", RootMeanSquare, S1, float,                                         \
     (const float* data, int32_t length))                                                                       \
  FN(24, "85693707a63104c1dbc30ff71b42a9ef", MelToHz, S1, float, (float mel, uint8_t use2595))                  \
  FN(25, "bb38cdaa033c6ec2f495e91c143f15c3", EuclideanNorm, S1, float,                                          \
     (const float* data, int32_t length))                                                                       \
  FN(26, "d2b195d97a724ecc1124c75a0db4da7c", CopyStrided, S1, void,                                             \
     (const float* input, float* output, int32_t outputLength, int32_t stride))                                 \
  FN(27, "50dd115dae5a86d1aa01d8fc1b60dbb0", SincLowPassFilter, S1, void,                                       \
     (float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,                   \
      float cutoff))                                                                                            \
  FN(28, "f33689f09ebffcd5ffd83dbdb40ae4e9", HzToMel, S1, float, (float hz, uint8_t use2595))                   \
  JOB(29, "1ad3e215509f79d7c66ed991af2a7002", SpringBoneUpdateJob, RunSpringBoneUpdateJob, B, S2)               \
  JOB(30, "c65e221aab9c5ddb223fdd51293a5115", CombineJointsJob, RunCombineJointsJob, B, S2)                     \
  FN(31, "3769af9721f0b3f0001f17d7e8d8334d", MagnitudeSpectrum, S3, void,                                       \
     (const float* data, float* spectrum, int32_t N))                                                           \
  FN(32, "ba2154a5d816f1f1f3f450d1d303ab73", PowerToDecibels, S1, void,                                         \
     (float* data, int32_t length))                                                                             \
  FN(33, "92df5bc693208af8734a92516c934e75", NormalizeToPeak, S1, void,                                         \
     (float* data, int32_t length, float value))                                                                \
  FN(34, "89425a97f3f500fa810ad03f0c382542", ReadMxcsr, S1, int32_t, (void))                                    \
  FN(35, "6123c2bc7ac3b1fa374a19863bb2e708", UnwrapRingBuffer, S1, void,                                        \
     (const float* input, float* output, int32_t length, int32_t startIndex))

#define REREZ_ENTRY_COUNT 35
#define REREZ_SERVICE_COUNT 12

/* the exported symbol of the initialisation entry; a kernel's is "<id>" + REREZ_SUFFIX_SSE2 or
 * REREZ_SUFFIX_AVX2, its binder's "rerez.initialize.externals.<id>" + suffix, its static
 * initialiser's "rerez.initialize.statics.<id>" + suffix; a service slot's "<lookup name>_Ptr" */
#define REREZ_INITIALIZE_SYMBOL "rerez.initialize"
#define REREZ_SUFFIX_SSE2 "_x64_sse2"
#define REREZ_SUFFIX_AVX2 "_avx2"

#endif /* REREZ_REREZ_ENTRIES_H */
