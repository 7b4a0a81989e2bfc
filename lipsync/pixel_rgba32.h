// pixel_rgba32.h: the texture jobs' channel conversion and pixel packing, for one lane or a full vector.
#pragma once

#include <stdint.h>

#include "frame/simd_ints.h"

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

inline void StorePixels(uint32_t* pixels, Vec red, Vec green, Vec blue, uint32_t alpha) {
  const Ints low = SplatInts(0xFF);
  const Ints r = And(RoundToInts(ScaledChannel(red)), low);
  const Ints g = And(RoundToInts(ScaledChannel(green)), low);
  const Ints b = And(RoundToInts(ScaledChannel(blue)), low);
  StoreInts(pixels, Or(Or(r, ShiftLeft<8>(g)), Or(ShiftLeft<16>(b), SplatInts(static_cast<int32_t>(alpha << 24)))));
}

}  // namespace rerez::REREZ_BUILD_NS
