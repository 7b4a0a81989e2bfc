// simd.h: the build's float vectors, written once for both builds.
//
// simd_ints.h adds lanes of integers (indices, packed pixels) and simd_shuffles.h the moves of
// floats between lanes (transposes, 128-bit quads), so that kernels hold no code of one build
// alone (SSE2 intrinsics on single 128-bit registers serve both). Masks have all bits set in a
// lane where true.
//
// Vec is the build's full register (4 lanes in sse2, 8 in avx2); One is a single lane with the same
// operations. A kernel writes its element loop once, as a generic body over a lane type, and
// ForLanes runs it on full vectors and then one lane at a time for the remainder, so the tail is the
// same code with the scalar forms of the same functions (SLEEF's purec variants in sse2, purecfma in
// avx2) and not a second copy of the algorithm.
//
// MulAdd(a, b, c) = a * b + c is one fused operation in avx2 (in both lane types) and a rounded
// product then a rounded sum in sse2; everything else rounds after every operation, as the scalar
// definitions do (kernels are compiled with -ffp-contract=off).
#pragma once

#include <immintrin.h>
#include <math.h>
#include <sleef.h>
#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS {

#if REREZ_BUILD_AVX2
using NativeVec = __m256;
#else
using NativeVec = __m128;
#endif

struct Vec {
  NativeVec v;
};
struct One {
  float v;
};

// lane masks: all bits set in a lane where true
struct VecMask {
  NativeVec m;
};
struct OneMask {
  bool m;
};

template <class V>
struct LaneTraits;
template <>
struct LaneTraits<Vec> {
  static constexpr int kLanes = sizeof(NativeVec) / sizeof(float);
  using Mask = VecMask;
};
template <>
struct LaneTraits<One> {
  static constexpr int kLanes = 1;
  using Mask = OneMask;
};
template <class V>
inline constexpr int kLanesOf = LaneTraits<V>::kLanes;
inline constexpr int kLanes = kLanesOf<Vec>;

// Set<Vec> from memory is one load in avx2 (vbroadcastss); sse2 needs a shuffle beside the load,
// on the ports its arithmetic uses, so kernels that broadcast in their inner loop may lay the
// values out one vector each beforehand
#if REREZ_BUILD_AVX2
inline constexpr bool kBroadcastIsOneLoad = true;
#else
inline constexpr bool kBroadcastIsOneLoad = false;
#endif

// body(Vec{}, i) for each full vector from begin, then body(One{}, i) for each remaining index
template <class Body>
inline void ForLanes(int32_t begin, int32_t end, Body&& body) {
  int32_t i = begin;
  for (; end - i >= kLanes; i += kLanes) body(Vec{}, i);
  for (; i < end; ++i) body(One{}, i);
}

// ---- loads, stores, constants -------------------------------------------------------------------

template <class V>
inline V Load(const float* p);
template <class V>
inline V Set(float x);
// lanes (float)(i), (float)(i + 1), ...: the same conversion as the scalar (float)i
template <class V>
inline V IndexAsFloat(int32_t i);

template <>
inline One Load<One>(const float* p) {
  return One{*p};
}
template <>
inline One Set<One>(float x) {
  return One{x};
}
template <>
inline One IndexAsFloat<One>(int32_t i) {
  return One{static_cast<float>(i)};
}
inline void Store(float* p, One a) { *p = a.v; }

#if REREZ_BUILD_AVX2
template <>
inline Vec Load<Vec>(const float* p) {
  return Vec{_mm256_loadu_ps(p)};
}
template <>
inline Vec Set<Vec>(float x) {
  return Vec{_mm256_set1_ps(x)};
}
template <>
inline Vec IndexAsFloat<Vec>(int32_t i) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return Vec{_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), lanes))};
}
inline void Store(float* p, Vec a) { _mm256_storeu_ps(p, a.v); }
#else
template <>
inline Vec Load<Vec>(const float* p) {
  return Vec{_mm_loadu_ps(p)};
}
template <>
inline Vec Set<Vec>(float x) {
  return Vec{_mm_set1_ps(x)};
}
template <>
inline Vec IndexAsFloat<Vec>(int32_t i) {
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  return Vec{_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i), lanes))};
}
inline void Store(float* p, Vec a) { _mm_storeu_ps(p, a.v); }
#endif

// Marks the end of 256-bit work before code that may call a function of this library. GCC 12 may
// leave out the vzeroupper before such a call when it knows which registers the callee uses, and
// then count the upper halves as clean after it, so that a kernel returns with them dirty and
// every legacy SSE instruction the engine runs afterwards pays for it.
inline void EndWideRegisters() {
#if REREZ_BUILD_AVX2
  _mm256_zeroupper();
#endif
}

// ---- arithmetic ---------------------------------------------------------------------------------

inline One Add(One a, One b) { return One{a.v + b.v}; }
inline One Sub(One a, One b) { return One{a.v - b.v}; }
inline One Mul(One a, One b) { return One{a.v * b.v}; }
inline One Div(One a, One b) { return One{a.v / b.v}; }
inline One Sqrt(One a) { return One{sqrtf(a.v)}; }
inline One Abs(One a) { return One{fabsf(a.v)}; }
#if REREZ_BUILD_AVX2
inline One MulAdd(One a, One b, One c) { return One{__builtin_fmaf(a.v, b.v, c.v)}; }
#else
inline One MulAdd(One a, One b, One c) { return One{a.v * b.v + c.v}; }
#endif

#if REREZ_BUILD_AVX2
inline Vec Add(Vec a, Vec b) { return Vec{_mm256_add_ps(a.v, b.v)}; }
inline Vec Sub(Vec a, Vec b) { return Vec{_mm256_sub_ps(a.v, b.v)}; }
inline Vec Mul(Vec a, Vec b) { return Vec{_mm256_mul_ps(a.v, b.v)}; }
inline Vec Div(Vec a, Vec b) { return Vec{_mm256_div_ps(a.v, b.v)}; }
inline Vec Sqrt(Vec a) { return Vec{_mm256_sqrt_ps(a.v)}; }
inline Vec Abs(Vec a) { return Vec{_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
inline Vec MulAdd(Vec a, Vec b, Vec c) { return Vec{_mm256_fmadd_ps(a.v, b.v, c.v)}; }
#else
inline Vec Add(Vec a, Vec b) { return Vec{_mm_add_ps(a.v, b.v)}; }
inline Vec Sub(Vec a, Vec b) { return Vec{_mm_sub_ps(a.v, b.v)}; }
inline Vec Mul(Vec a, Vec b) { return Vec{_mm_mul_ps(a.v, b.v)}; }
inline Vec Div(Vec a, Vec b) { return Vec{_mm_div_ps(a.v, b.v)}; }
inline Vec Sqrt(Vec a) { return Vec{_mm_sqrt_ps(a.v)}; }
inline Vec Abs(Vec a) { return Vec{_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline Vec MulAdd(Vec a, Vec b, Vec c) { return Vec{_mm_add_ps(_mm_mul_ps(a.v, b.v), c.v)}; }
#endif

// ---- comparisons and selection (a NaN operand compares false) -----------------------------------

inline OneMask Less(One a, One b) { return OneMask{a.v < b.v}; }
inline OneMask LessEqual(One a, One b) { return OneMask{a.v <= b.v}; }
inline OneMask Greater(One a, One b) { return OneMask{a.v > b.v}; }
inline OneMask IsNaN(One a) { return OneMask{a.v != a.v}; }
inline One Select(OneMask m, One ifTrue, One ifFalse) { return m.m ? ifTrue : ifFalse; }

#if REREZ_BUILD_AVX2
inline VecMask Less(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
inline VecMask LessEqual(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
inline VecMask Greater(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
inline VecMask IsNaN(Vec a) { return VecMask{_mm256_cmp_ps(a.v, a.v, _CMP_UNORD_Q)}; }
inline Vec Select(VecMask m, Vec ifTrue, Vec ifFalse) { return Vec{_mm256_blendv_ps(ifFalse.v, ifTrue.v, m.m)}; }
#else
inline VecMask Less(Vec a, Vec b) { return VecMask{_mm_cmplt_ps(a.v, b.v)}; }
inline VecMask LessEqual(Vec a, Vec b) { return VecMask{_mm_cmple_ps(a.v, b.v)}; }
inline VecMask Greater(Vec a, Vec b) { return VecMask{_mm_cmpgt_ps(a.v, b.v)}; }
inline VecMask IsNaN(Vec a) { return VecMask{_mm_cmpunord_ps(a.v, a.v)}; }
inline Vec Select(VecMask m, Vec ifTrue, Vec ifFalse) {
  return Vec{_mm_or_ps(_mm_and_ps(m.m, ifTrue.v), _mm_andnot_ps(m.m, ifFalse.v))};
}
#endif

// ---- more comparisons, and masks as values ---------------------------------------------------------

#if REREZ_BUILD_AVX2
inline VecMask Equal(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
inline VecMask GreaterEqual(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
inline VecMask NotLess(Vec a, Vec b) { return VecMask{_mm256_cmp_ps(a.v, b.v, _CMP_NLT_UQ)}; }  // true for a NaN operand
inline Vec Max(Vec a, Vec b) { return Vec{_mm256_max_ps(a.v, b.v)}; }  // b when either is NaN
inline Vec Negate(Vec a) { return Vec{_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }
inline VecMask And(VecMask a, VecMask b) { return VecMask{_mm256_and_ps(a.m, b.m)}; }
inline VecMask Or(VecMask a, VecMask b) { return VecMask{_mm256_or_ps(a.m, b.m)}; }
// bit l set where lane l is
inline int Bits(VecMask a) { return _mm256_movemask_ps(a.m); }
// lane l set where bit l of bits is
inline VecMask MaskOfBits(int bits) {
  const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return VecMask{_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lane), lane))};
}
#else
inline VecMask Equal(Vec a, Vec b) { return VecMask{_mm_cmpeq_ps(a.v, b.v)}; }
inline VecMask GreaterEqual(Vec a, Vec b) { return VecMask{_mm_cmpge_ps(a.v, b.v)}; }
inline VecMask NotLess(Vec a, Vec b) { return VecMask{_mm_cmpnlt_ps(a.v, b.v)}; }
inline Vec Max(Vec a, Vec b) { return Vec{_mm_max_ps(a.v, b.v)}; }
inline Vec Negate(Vec a) { return Vec{_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline VecMask And(VecMask a, VecMask b) { return VecMask{_mm_and_ps(a.m, b.m)}; }
inline VecMask Or(VecMask a, VecMask b) { return VecMask{_mm_or_ps(a.m, b.m)}; }
inline int Bits(VecMask a) { return _mm_movemask_ps(a.m); }
inline VecMask MaskOfBits(int bits) {
  const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
  return VecMask{_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane))};
}
#endif
inline bool Any(VecMask a) { return Bits(a) != 0; }
inline constexpr int kAllLanes = (1 << kLanes) - 1;

// a * b + c on one 128-bit register in either build: fused in avx2, a product then a sum in sse2
inline __m128 MulAdd4(__m128 a, __m128 b, __m128 c) {
#if REREZ_BUILD_AVX2
  return _mm_fmadd_ps(a, b, c);
#else
  return _mm_add_ps(_mm_mul_ps(a, b), c);
#endif
}

// ---- elementary functions: SLEEF at the accuracy each use names ---------------------------------

#if REREZ_BUILD_AVX2
inline One Sin(One a) { return One{Sleef_sinf1_u35purecfma(a.v)}; }
inline One Cos(One a) { return One{Sleef_cosf1_u35purecfma(a.v)}; }
inline One Log10(One a) { return One{Sleef_log10f1_u10purecfma(a.v)}; }
inline One Pow(One a, One b) { return One{Sleef_powf1_u10purecfma(a.v, b.v)}; }
inline void SinCos(One a, One* s, One* c) {
  const Sleef_float_2 r = Sleef_sincosf1_u35purecfma(a.v);
  s->v = r.x;
  c->v = r.y;
}
inline Vec Sin(Vec a) { return Vec{Sleef_sinf8_u35avx2(a.v)}; }
inline Vec Cos(Vec a) { return Vec{Sleef_cosf8_u35avx2(a.v)}; }
inline Vec Log10(Vec a) { return Vec{Sleef_log10f8_u10avx2(a.v)}; }
inline Vec Pow(Vec a, Vec b) { return Vec{Sleef_powf8_u10avx2(a.v, b.v)}; }
inline void SinCos(Vec a, Vec* s, Vec* c) {
  const Sleef___m256_2 r = Sleef_sincosf8_u35avx2(a.v);
  s->v = r.x;
  c->v = r.y;
}
#else
inline One Sin(One a) { return One{Sleef_sinf1_u35purec(a.v)}; }
inline One Cos(One a) { return One{Sleef_cosf1_u35purec(a.v)}; }
inline One Log10(One a) { return One{Sleef_log10f1_u10purec(a.v)}; }
inline One Pow(One a, One b) { return One{Sleef_powf1_u10purec(a.v, b.v)}; }
inline void SinCos(One a, One* s, One* c) {
  const Sleef_float_2 r = Sleef_sincosf1_u35purec(a.v);
  s->v = r.x;
  c->v = r.y;
}
inline Vec Sin(Vec a) { return Vec{Sleef_sinf4_u35sse2(a.v)}; }
inline Vec Cos(Vec a) { return Vec{Sleef_cosf4_u35sse2(a.v)}; }
inline Vec Log10(Vec a) { return Vec{Sleef_log10f4_u10sse2(a.v)}; }
inline Vec Pow(Vec a, Vec b) { return Vec{Sleef_powf4_u10sse2(a.v, b.v)}; }
inline void SinCos(Vec a, Vec* s, Vec* c) {
  const Sleef___m128_2 r = Sleef_sincosf4_u35sse2(a.v);
  s->v = r.x;
  c->v = r.y;
}
#endif

// scalar conveniences for code that is not an element loop
inline float SinScalar(float x) { return Sin(One{x}).v; }
inline float CosScalar(float x) { return Cos(One{x}).v; }
inline float PowScalar(float x, float y) { return Pow(One{x}, One{y}).v; }

// ---- pairs and in-order sums --------------------------------------------------------------------

// even lanes p[0], p[2], ... and odd lanes p[1], p[3], ...: reads 2 * lanes floats from p
inline void LoadDeinterleaved(const float* p, One* even, One* odd) {
  even->v = p[0];
  odd->v = p[1];
}
#if REREZ_BUILD_AVX2
inline void LoadDeinterleaved(const float* p, Vec* even, Vec* odd) {
  const __m256 a = _mm256_loadu_ps(p);
  const __m256 b = _mm256_loadu_ps(p + 8);
  // per 128-bit half: a0 a2 b0 b2 | a4 a6 b4 b6; then the 64-bit quarters into index order
  const __m256 e = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 o = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  even->v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), _MM_SHUFFLE(3, 1, 2, 0)));
  odd->v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), _MM_SHUFFLE(3, 1, 2, 0)));
}
#else
inline void LoadDeinterleaved(const float* p, Vec* even, Vec* odd) {
  const __m128 a = _mm_loadu_ps(p);
  const __m128 b = _mm_loadu_ps(p + 4);
  even->v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  odd->v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
#endif

// sum + lane 0 + lane 1 + ..., rounded after every addition: an index-order sum over terms that
// were computed a vector at a time
inline float AddLanesInOrder(float sum, One terms) { return sum + terms.v; }
inline float AddLanesInOrder(float sum, Vec terms) {
  float lanes[kLanes];
  Store(lanes, terms);
  for (int i = 0; i < kLanes; ++i) sum = sum + lanes[i];
  return sum;
}

// ---- inverse trigonometry: SLEEF at 3.5 ULP ------------------------------------------------------

#if REREZ_BUILD_AVX2
inline One Acos(One a) { return One{Sleef_acosf1_u35purecfma(a.v)}; }
inline One Asin(One a) { return One{Sleef_asinf1_u35purecfma(a.v)}; }
inline One Atan2(One y, One x) { return One{Sleef_atan2f1_u35purecfma(y.v, x.v)}; }
inline Vec Acos(Vec a) { return Vec{Sleef_acosf8_u35avx2(a.v)}; }
inline Vec Asin(Vec a) { return Vec{Sleef_asinf8_u35avx2(a.v)}; }
inline Vec Atan2(Vec y, Vec x) { return Vec{Sleef_atan2f8_u35avx2(y.v, x.v)}; }
#else
inline One Acos(One a) { return One{Sleef_acosf1_u35purec(a.v)}; }
inline One Asin(One a) { return One{Sleef_asinf1_u35purec(a.v)}; }
inline One Atan2(One y, One x) { return One{Sleef_atan2f1_u35purec(y.v, x.v)}; }
inline Vec Acos(Vec a) { return Vec{Sleef_acosf4_u35sse2(a.v)}; }
inline Vec Asin(Vec a) { return Vec{Sleef_asinf4_u35sse2(a.v)}; }
inline Vec Atan2(Vec y, Vec x) { return Vec{Sleef_atan2f4_u35sse2(y.v, x.v)}; }
#endif

}  // namespace rerez::REREZ_BUILD_NS
