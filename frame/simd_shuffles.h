// simd_shuffles.h: moving floats between the lanes of the build's vectors: transposes of per-lane records, and 128-bit quads.
//
// A quad is four floats in 128 bits; Vec holds kQuads of them (1 in sse2, 2 in avx2). Shuffles
// act within each quad, as the 256-bit instructions do.
#pragma once

#include <immintrin.h>

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {

inline constexpr int kQuads = kLanes / 4;

// ---- transposes: one record per lane ------------------------------------------------------------

// out[c] holds float c of rows[l] in lane l, for c = 0..3: kLanes rows of four floats in, four
// registers out
inline void FromQuads(const __m128* rows, Vec* out) {
#if REREZ_BUILD_AVX2
  __m256 t[4];
  for (int i = 0; i < 4; ++i) t[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(rows[i]), rows[i + 4], 1);
  const __m256 u0 = _mm256_unpacklo_ps(t[0], t[1]), u1 = _mm256_unpackhi_ps(t[0], t[1]);
  const __m256 u2 = _mm256_unpacklo_ps(t[2], t[3]), u3 = _mm256_unpackhi_ps(t[2], t[3]);
  out[0].v = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
  out[1].v = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
  out[2].v = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
  out[3].v = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2));
#else
  __m128 a = rows[0], b = rows[1], c = rows[2], d = rows[3];
  _MM_TRANSPOSE4_PS(a, b, c, d);
  out[0].v = a;
  out[1].v = b;
  out[2].v = c;
  out[3].v = d;
#endif
}

// the inverse: lane[l] holds lane l of in[0..3], one quad per lane in lane order
inline void ToQuads(const Vec* in, __m128* lane) {
#if REREZ_BUILD_AVX2
  const __m256 u0 = _mm256_unpacklo_ps(in[0].v, in[1].v), u1 = _mm256_unpackhi_ps(in[0].v, in[1].v);
  const __m256 u2 = _mm256_unpacklo_ps(in[2].v, in[3].v), u3 = _mm256_unpackhi_ps(in[2].v, in[3].v);
  const __m256 r[4] = {_mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2)),
                       _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2))};
  for (int i = 0; i < 4; ++i) {
    lane[i] = _mm256_castps256_ps128(r[i]);
    lane[i + 4] = _mm256_extractf128_ps(r[i], 1);
  }
#else
  __m128 a = in[0].v, b = in[1].v, c = in[2].v, d = in[3].v;
  _MM_TRANSPOSE4_PS(a, b, c, d);
  lane[0] = a;
  lane[1] = b;
  lane[2] = c;
  lane[3] = d;
#endif
}

// eight floats of one lane: lane l of in[0..7]
struct Octet {
#if REREZ_BUILD_AVX2
  __m256 v;
#else
  __m128 low, high;
#endif
};
inline void StoreOctet(float* p, const Octet& o) {
#if REREZ_BUILD_AVX2
  _mm256_storeu_ps(p, o.v);
#else
  _mm_storeu_ps(p, o.low);
  _mm_storeu_ps(p + 4, o.high);
#endif
}

// lane[l] holds lane l of in[0..7]
inline void ToOctets(const Vec* in, Octet* lane) {
#if REREZ_BUILD_AVX2
  __m256 t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_ps(in[2 * i].v, in[2 * i + 1].v);
    t[2 * i + 1] = _mm256_unpackhi_ps(in[2 * i].v, in[2 * i + 1].v);
  }
  for (int h = 0; h < 2; ++h) {  // floats 0-3, then 4-7 of each lane
    u[4 * h + 0] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    lane[i].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    lane[i + 4].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
#else
  __m128 low[4], high[4];
  ToQuads(in, low);
  ToQuads(in + 4, high);
  for (int i = 0; i < 4; ++i) lane[i] = Octet{low[i], high[i]};
#endif
}

// ---- quads --------------------------------------------------------------------------------------

// quad q from the 16 bytes at p + q * quadBytes
inline Vec LoadQuads(const unsigned char* p, int64_t quadBytes) {
#if REREZ_BUILD_AVX2
  return Vec{_mm256_loadu2_m128(reinterpret_cast<const float*>(p + quadBytes), reinterpret_cast<const float*>(p))};
#else
  (void)quadBytes;
  return Vec{_mm_loadu_ps(reinterpret_cast<const float*>(p))};
#endif
}

// [a[i0], a[i1], b[i2], b[i3]] within each quad
template <int i0, int i1, int i2, int i3>
inline Vec ShuffleQuads(Vec a, Vec b) {
#if REREZ_BUILD_AVX2
  return Vec{_mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(i3, i2, i1, i0))};
#else
  return Vec{_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(i3, i2, i1, i0))};
#endif
}

// [8-byte half kLow of a, half kHigh of b] within each quad
template <int kLow, int kHigh>
inline Vec ShuffleHalves(Vec a, Vec b) {
  static_assert((kLow | kHigh) >> 1 == 0);
  constexpr int kPerQuad = kLow | (kHigh << 1);
#if REREZ_BUILD_AVX2
  const __m256d halves = _mm256_shuffle_pd(_mm256_castps_pd(a.v), _mm256_castps_pd(b.v), kPerQuad | (kPerQuad << 2));
  return Vec{_mm256_castpd_ps(halves)};
#else
  return Vec{_mm_castpd_ps(_mm_shuffle_pd(_mm_castps_pd(a.v), _mm_castps_pd(b.v), kPerQuad))};
#endif
}

// quad q of v
inline __m128 QuadOf(Vec v, int q) {
#if REREZ_BUILD_AVX2
  return q == 0 ? _mm256_castps256_ps128(v.v) : _mm256_extractf128_ps(v.v, 1);
#else
  (void)q;
  return v.v;
#endif
}

// quad 0 of a then quad 0 of b at p, quad 1 of each likewise at p + quadStride floats, ...
inline void StoreQuadPair(float* p, int64_t quadStride, Vec a, Vec b) {
#if REREZ_BUILD_AVX2
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(a.v, b.v, 0x20));
  _mm256_storeu_ps(p + quadStride, _mm256_permute2f128_ps(a.v, b.v, 0x31));
#else
  (void)quadStride;
  _mm_storeu_ps(p, a.v);
  _mm_storeu_ps(p + 4, b.v);
#endif
}

// Quad 0 of o[0], o[1], ... o[count - 1], then quad 1 of each, and so on, back to back from p
// (count even: two registers at a time).
template <int count>
inline void StoreQuadsInOrder(float* p, const Vec (&o)[count]) {
  static_assert(count % 2 == 0);
  for (int k = 0; k < count; k += 2) StoreQuadPair(p + 4 * k, 4 * count, o[k], o[k + 1]);
}

}  // namespace rerez::REREZ_BUILD_NS
