// simd_ints.h: lanes of integers beside the build's float vectors: indices, conversions, gathers, packed pixels.
//
// Ints holds one int32 per lane of Vec (4 in sse2, 8 in avx2), OneInt a single one; Index16 holds
// unsigned 16-bit indices, twice as many per register. Conversions name their rounding: truncation
// toward zero, floor, or the MXCSR's current mode (round to nearest even by default).
#pragma once

#include <immintrin.h>
#include <math.h>
#include <stdint.h>

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {

#if REREZ_BUILD_AVX2
using NativeInts = __m256i;
#else
using NativeInts = __m128i;
#endif

struct Ints {
  NativeInts v;
};
struct OneInt {
  int32_t v;
};
// the integer lanes of a float lane type
template <class V>
struct IntLanes;
template <>
struct IntLanes<Vec> {
  using Type = Ints;
};
template <>
struct IntLanes<One> {
  using Type = OneInt;
};
template <class V>
using IntsOf = typename IntLanes<V>::Type;

// ---- one lane -----------------------------------------------------------------------------------

inline OneInt FloorToInts(One x) { return OneInt{static_cast<int32_t>(floorf(x.v))}; }
inline One ToFloat(OneInt i) { return One{static_cast<float>(i.v)}; }
inline OneInt Add(OneInt a, OneInt b) { return OneInt{a.v + b.v}; }
inline OneInt Min(OneInt a, OneInt b) { return OneInt{a.v < b.v ? a.v : b.v}; }
inline OneInt SplatInts(int32_t x, OneInt) { return OneInt{x}; }
inline One Gather(const float* base, OneInt i) { return One{base[i.v]}; }

// ---- full registers -----------------------------------------------------------------------------

#if REREZ_BUILD_AVX2
inline Ints LoadInts(const int32_t* p) { return Ints{_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p))}; }
inline void StoreInts(int32_t* p, Ints a) { _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(p), a.v); }
inline void StoreInts(uint32_t* p, Ints a) { _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(p), a.v); }
inline Ints SplatInts(int32_t x) { return Ints{_mm256_set1_epi32(x)}; }
inline Ints Add(Ints a, Ints b) { return Ints{_mm256_add_epi32(a.v, b.v)}; }
inline Ints Min(Ints a, Ints b) { return Ints{_mm256_min_epi32(a.v, b.v)}; }
inline Ints And(Ints a, Ints b) { return Ints{_mm256_and_si256(a.v, b.v)}; }
inline Ints Or(Ints a, Ints b) { return Ints{_mm256_or_si256(a.v, b.v)}; }
inline Ints Sub(Ints a, Ints b) { return Ints{_mm256_sub_epi32(a.v, b.v)}; }
template <int bits>
inline Ints ShiftLeft(Ints a) {
  return Ints{_mm256_slli_epi32(a.v, bits)};
}
// shifts in copies of the sign bit
template <int bits>
inline Ints ShiftRight(Ints a) {
  return Ints{_mm256_srai_epi32(a.v, bits)};
}
// the same bits as floats, and back
inline Vec AsFloats(Ints a) { return Vec{_mm256_castsi256_ps(a.v)}; }
inline Ints AsInts(Vec a) { return Ints{_mm256_castps_si256(a.v)}; }
inline VecMask Equal(Ints a, Ints b) { return VecMask{_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))}; }
inline VecMask Greater(Ints a, Ints b) { return VecMask{_mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v))}; }
inline Ints Select(VecMask m, Ints a, Ints b) {
  return Ints{_mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), m.m))};
}
// truncation toward zero; NaN and values outside int32 give INT32_MIN
inline Ints TruncateToInts(Vec a) { return Ints{_mm256_cvttps_epi32(a.v)}; }
// the MXCSR's rounding (to nearest, ties to even, by default); NaN and overflow give INT32_MIN
inline Ints RoundToInts(Vec a) { return Ints{_mm256_cvtps_epi32(a.v)}; }
inline Ints FloorToInts(Vec x) { return Ints{_mm256_cvttps_epi32(_mm256_floor_ps(x.v))}; }
inline Vec ToFloat(Ints i) { return Vec{_mm256_cvtepi32_ps(i.v)}; }
inline Vec Gather(const float* base, Ints i) { return Vec{_mm256_i32gather_ps(base, i.v, 4)}; }
#else
inline Ints LoadInts(const int32_t* p) { return Ints{_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(p))}; }
inline void StoreInts(int32_t* p, Ints a) { _mm_storeu_si128(reinterpret_cast<__m128i_u*>(p), a.v); }
inline void StoreInts(uint32_t* p, Ints a) { _mm_storeu_si128(reinterpret_cast<__m128i_u*>(p), a.v); }
inline Ints SplatInts(int32_t x) { return Ints{_mm_set1_epi32(x)}; }
inline Ints Add(Ints a, Ints b) { return Ints{_mm_add_epi32(a.v, b.v)}; }
// SSE2 has no 32-bit minimum: a comparison and a blend
inline Ints Min(Ints a, Ints b) {
  const __m128i over = _mm_cmpgt_epi32(a.v, b.v);
  return Ints{_mm_or_si128(_mm_and_si128(over, b.v), _mm_andnot_si128(over, a.v))};
}
inline Ints And(Ints a, Ints b) { return Ints{_mm_and_si128(a.v, b.v)}; }
inline Ints Or(Ints a, Ints b) { return Ints{_mm_or_si128(a.v, b.v)}; }
inline Ints Sub(Ints a, Ints b) { return Ints{_mm_sub_epi32(a.v, b.v)}; }
template <int bits>
inline Ints ShiftLeft(Ints a) {
  return Ints{_mm_slli_epi32(a.v, bits)};
}
template <int bits>
inline Ints ShiftRight(Ints a) {
  return Ints{_mm_srai_epi32(a.v, bits)};
}
inline Vec AsFloats(Ints a) { return Vec{_mm_castsi128_ps(a.v)}; }
inline Ints AsInts(Vec a) { return Ints{_mm_castps_si128(a.v)}; }
inline VecMask Equal(Ints a, Ints b) { return VecMask{_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))}; }
inline VecMask Greater(Ints a, Ints b) { return VecMask{_mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v))}; }
inline Ints Select(VecMask m, Ints a, Ints b) {
  return Ints{_mm_or_si128(_mm_and_si128(_mm_castps_si128(m.m), a.v), _mm_andnot_si128(_mm_castps_si128(m.m), b.v))};
}
inline Ints TruncateToInts(Vec a) { return Ints{_mm_cvttps_epi32(a.v)}; }
inline Ints RoundToInts(Vec a) { return Ints{_mm_cvtps_epi32(a.v)}; }
// truncation, then one less where that rounded up (negative x); SSE2 has no floor instruction
inline Ints FloorToInts(Vec x) {
  const __m128i truncated = _mm_cvttps_epi32(x.v);
  const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), x.v);
  return Ints{_mm_add_epi32(truncated, _mm_castps_si128(above))};
}
inline Vec ToFloat(Ints i) { return Vec{_mm_cvtepi32_ps(i.v)}; }
inline Vec Gather(const float* base, Ints i) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), i.v);
  return Vec{_mm_setr_ps(base[lanes[0]], base[lanes[1]], base[lanes[2]], base[lanes[3]])};
}
#endif
inline Ints SplatInts(int32_t x, Ints) { return SplatInts(x); }

// ---- unsigned indices of 16 and 32 bits -----------------------------------------------------------

// a register of unsigned 16-bit indices and one of unsigned 32-bit indices, and their lane counts
struct Index16 {
  static constexpr int32_t kLanes = sizeof(NativeInts) / 2;
  NativeInts v;
};
struct Index32 {
  static constexpr int32_t kLanes = sizeof(NativeInts) / 4;
  NativeInts v;
};

#if REREZ_BUILD_AVX2
inline Index16 LoadIndices(const uint16_t* p, Index16) {
  return Index16{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
inline Index32 LoadIndices(const uint32_t* p, Index32) {
  return Index32{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
// zero-extends: one 16-bit index per 32-bit lane, reading only the register's own elements
inline Index32 LoadWidened(const uint16_t* p, Index32) {
  return Index32{_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
}
inline void Store(uint16_t* p, Index16 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
inline void Store(uint32_t* p, Index32 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
// wrapping at the lane's width
inline Index16 Add(Index16 a, uint16_t b) {
  return Index16{_mm256_add_epi16(a.v, _mm256_set1_epi16(static_cast<short>(b)))};
}
inline Index32 Add(Index32 a, uint32_t b) {
  return Index32{_mm256_add_epi32(a.v, _mm256_set1_epi32(static_cast<int>(b)))};
}
#else
inline Index16 LoadIndices(const uint16_t* p, Index16) {
  return Index16{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline Index32 LoadIndices(const uint32_t* p, Index32) {
  return Index32{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline Index32 LoadWidened(const uint16_t* p, Index32) {
  // four indices (8 bytes), so nothing past the register's own elements is read
  return Index32{_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
inline void Store(uint16_t* p, Index16 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline void Store(uint32_t* p, Index32 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline Index16 Add(Index16 a, uint16_t b) {
  return Index16{_mm_add_epi16(a.v, _mm_set1_epi16(static_cast<short>(b)))};
}
inline Index32 Add(Index32 a, uint32_t b) { return Index32{_mm_add_epi32(a.v, _mm_set1_epi32(static_cast<int>(b)))}; }
#endif

}  // namespace rerez::REREZ_BUILD_NS
