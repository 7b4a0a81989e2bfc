// pixel_rgba32.h: the texture jobs' channel conversion and pixel packing, for one lane or a full vector.
#pragma once

#include <stdint.h>

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {

// The first half of byte(v): min(1, v) * 255, replaced by 0 where v < 0. A NaN channel stays NaN
// here and packs as 0, since the conversion below turns it into 0x80000000.
template <class V>
inline V ScaledChannel(V v) {
  const V one = Set<V>(1.0f);
  const V clamped = Select(Greater(v, one), one, v);
  return Select(Less(v, Set<V>(0.0f)), Set<V>(0.0f), Mul(clamped, Set<V>(255.0f)));
}

// The second half: round to the nearest integer, ties to even (the MXCSR default that rintf uses
// too), and keep the low 8 bits.
inline uint32_t RoundedByte(float scaled) {
  return static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(scaled))) & 0xFFu;
}

inline uint32_t PackPixel(float red, float green, float blue, uint32_t alpha) {
  return RoundedByte(ScaledChannel(One{red}).v) | RoundedByte(ScaledChannel(One{green}).v) << 8 |
         RoundedByte(ScaledChannel(One{blue}).v) << 16 | alpha << 24;
}

// pixels[0 .. lanes) = byte(red) | byte(green) << 8 | byte(blue) << 16 | alpha << 24
inline void StorePixels(uint32_t* pixels, One red, One green, One blue, uint32_t alpha) {
  *pixels = PackPixel(red.v, green.v, blue.v, alpha);
}

#if REREZ_BUILD_AVX2
inline void StorePixels(uint32_t* pixels, Vec red, Vec green, Vec blue, uint32_t alpha) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i r = _mm256_and_si256(_mm256_cvtps_epi32(ScaledChannel(red).v), low);
  const __m256i g = _mm256_and_si256(_mm256_cvtps_epi32(ScaledChannel(green).v), low);
  const __m256i b = _mm256_and_si256(_mm256_cvtps_epi32(ScaledChannel(blue).v), low);
  const __m256i packed = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                         _mm256_or_si256(_mm256_slli_epi32(b, 16),
                                                         _mm256_set1_epi32(static_cast<int32_t>(alpha << 24))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), packed);
}
#else
inline void StorePixels(uint32_t* pixels, Vec red, Vec green, Vec blue, uint32_t alpha) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i r = _mm_and_si128(_mm_cvtps_epi32(ScaledChannel(red).v), low);
  const __m128i g = _mm_and_si128(_mm_cvtps_epi32(ScaledChannel(green).v), low);
  const __m128i b = _mm_and_si128(_mm_cvtps_epi32(ScaledChannel(blue).v), low);
  const __m128i packed = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)),
                                      _mm_or_si128(_mm_slli_epi32(b, 16),
                                                   _mm_set1_epi32(static_cast<int32_t>(alpha << 24))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), packed);
}
#endif

}  // namespace rerez::REREZ_BUILD_NS
