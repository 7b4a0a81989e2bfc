// resample_linear.cpp: ResampleLinear, linear interpolation at the positions i * step.
#include <math.h>

#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

namespace {

// int32 sample indices, one per lane of V, with the index steps the resampler needs
struct OneIndex {
  int32_t v;
};
#if REREZ_BUILD_AVX2
struct VecIndex {
  __m256i v;
};
#else
struct VecIndex {
  __m128i v;
};
#endif
template <class V>
struct IndexLanes;
template <>
struct IndexLanes<One> {
  using Type = OneIndex;
};
template <>
struct IndexLanes<Vec> {
  using Type = VecIndex;
};
template <class V>
using IndexOf = typename IndexLanes<V>::Type;

inline OneIndex FloorToIndex(One x) { return OneIndex{static_cast<int32_t>(floorf(x.v))}; }
inline One IndexToFloat(OneIndex i) { return One{static_cast<float>(i.v)}; }
// min(i + 1, last), formed in 32 bits as the scalar definition does
inline OneIndex NextIndex(OneIndex i, int32_t last) { return OneIndex{i.v + 1 < last ? i.v + 1 : last}; }
inline One Gather(const float* base, OneIndex i) { return One{base[i.v]}; }

#if REREZ_BUILD_AVX2
inline VecIndex FloorToIndex(Vec x) { return VecIndex{_mm256_cvttps_epi32(_mm256_floor_ps(x.v))}; }
inline Vec IndexToFloat(VecIndex i) { return Vec{_mm256_cvtepi32_ps(i.v)}; }
inline VecIndex NextIndex(VecIndex i, int32_t last) {
  return VecIndex{_mm256_min_epi32(_mm256_add_epi32(i.v, _mm256_set1_epi32(1)), _mm256_set1_epi32(last))};
}
inline Vec Gather(const float* base, VecIndex i) { return Vec{_mm256_i32gather_ps(base, i.v, 4)}; }
#else
// truncation, then one less where that rounded up (negative x); SSE2 has no floor instruction
inline VecIndex FloorToIndex(Vec x) {
  const __m128i truncated = _mm_cvttps_epi32(x.v);
  const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), x.v);
  return VecIndex{_mm_add_epi32(truncated, _mm_castps_si128(above))};
}
inline Vec IndexToFloat(VecIndex i) { return Vec{_mm_cvtepi32_ps(i.v)}; }
inline VecIndex NextIndex(VecIndex i, int32_t last) {
  const __m128i next = _mm_add_epi32(i.v, _mm_set1_epi32(1));
  const __m128i limit = _mm_set1_epi32(last);
  const __m128i over = _mm_cmpgt_epi32(next, limit);
  return VecIndex{_mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, next))};
}
inline Vec Gather(const float* base, VecIndex i) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), i.v);
  return Vec{_mm_setr_ps(base[lanes[0]], base[lanes[1]], base[lanes[2]], base[lanes[3]])};
}
#endif

}  // namespace

void ResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength,
                    float step) {
  const int32_t last = inputLength - 1;
  const auto interpolate = [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    const V x = Mul(IndexAsFloat<V>(i), Set<V>(step));
    const IndexOf<V> i0 = FloorToIndex(x);
    const V t = Sub(x, IndexToFloat(i0));
    const V a = Gather(input, i0);
    const V b = Gather(input, NextIndex(i0, last));
    // a + (b - a) * t rather than (1 - t) * a + t * b: stored profiles were made with this form
    Store(output + i, Add(a, Mul(Sub(b, a), t)));
  };
  if (Overlaps(output, outputLength, input, inputLength)) {
    // a later output may read a sample an earlier one overwrote: one output at a time
    for (int32_t i = 0; i < outputLength; ++i) interpolate(One{}, i);
    return;
  }
  ForLanes(0, outputLength, interpolate);
}

}  // namespace algorithm

void ResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength, float step) {
  algorithm::ResampleLinear(input, inputLength, output, outputLength, step);
}

}  // namespace rerez::REREZ_BUILD_NS
