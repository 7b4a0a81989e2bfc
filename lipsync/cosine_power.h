// cosine_power.h: c^100 for a register of cosines, with SLEEF's bits but SLEEF called only for
// some registers.
//
// SLEEF's single-precision pow(c, 100) rounds an approximation of the true power that lies at
// most 0.092 units in the last place from it (a scan of every float base from 0.35 to 2.5
// measured so, in the scalar and vector forms of both builds). So wherever the true power lies
// more than 0.1 units from a midpoint between two floats, SLEEF's result is the true power
// correctly rounded. The power is computed in double precision here, within 2e-7 units of the
// true value, close enough to tell those 80 % of lanes apart and round them. The rest (powers near
// a midpoint, denormal powers, which SLEEF's scaling rounds twice, and bases outside the scanned
// range) take SLEEF's vector pow, once for the register when any lane needs it.
#pragma once

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {

// SLEEF's pow gives +0 for a base in [0, kZeroCosine) to the power 100, and so does CosinePower.
inline constexpr float kZeroCosine = 0x1.6a09e8p-2f;  // 0.353553414

namespace cosine_power {

// bases from here on may overflow the float range or the squaring's accuracy budget
inline constexpr float kLargestBase = 2.0f;
// a lane is rounded here when its power lies at most this many units in the last place from a
// float (the other side of the band around the midpoint between two floats)
inline constexpr double kSureDistance = 0.4;
inline constexpr double kSmallestNormal = 0x1p-126;
// Each lane needs SLEEF one time in five, so a register of many lanes that are not +0 is likely
// to need it anyway and goes to it directly. Rounding a 4-lane register costs a small part of
// SLEEF's sse2 pow and pays for any count of live lanes; rounding an 8-lane one costs about half
// of SLEEF's avx2 pow, so from 4 live lanes on (a 59 % chance of needing SLEEF too) it goes there
// at once (with the same rounding of powers of ten, five live lanes in avx2 took 75 ns rounded
// first and 63 ns sent straight to SLEEF).
inline constexpr int kMostRoundedLanes = kLanes == 4 ? 4 : 3;

#if REREZ_BUILD_AVX2
using Doubles = __m256d;
inline Doubles Mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
inline Doubles Sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
inline Doubles Set(double x) { return _mm256_set1_pd(x); }
inline Doubles And(Doubles a, Doubles b) { return _mm256_and_pd(a, b); }
inline Doubles AbsOf(Doubles a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
inline Doubles Widen(__m128 x) { return _mm256_cvtps_pd(x); }
inline __m128 Narrow(Doubles x) { return _mm256_cvtpd_ps(x); }
// a bit per lane where a > b does not hold (NaN included)
inline int NotGreater(Doubles a, Doubles b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_NGT_UQ)); }
inline int Less(Doubles a, Doubles b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
inline Doubles ExponentField() { return _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000)); }
// a register in two halves of double lanes, and back
inline constexpr int kHalfLanes = 4;
inline __m128 HalfOf(Vec v, int half) { return half == 0 ? _mm256_castps256_ps128(v.v) : _mm256_extractf128_ps(v.v, 1); }
inline Vec FromHalves(__m128 low, __m128 high) { return Vec{_mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1)}; }
#else
using Doubles = __m128d;
inline Doubles Mul(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
inline Doubles Sub(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
inline Doubles Set(double x) { return _mm_set1_pd(x); }
inline Doubles And(Doubles a, Doubles b) { return _mm_and_pd(a, b); }
inline Doubles AbsOf(Doubles a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
inline Doubles Widen(__m128 x) { return _mm_cvtps_pd(x); }
inline __m128 Narrow(Doubles x) { return _mm_cvtpd_ps(x); }
inline int NotGreater(Doubles a, Doubles b) { return _mm_movemask_pd(_mm_cmpngt_pd(a, b)); }
inline int Less(Doubles a, Doubles b) { return _mm_movemask_pd(_mm_cmplt_pd(a, b)); }
inline Doubles ExponentField() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7ff0000000000000)); }
// the low two lanes widen; the high two are moved down first
inline constexpr int kHalfLanes = 2;
inline __m128 HalfOf(Vec v, int half) { return half == 0 ? v.v : _mm_movehl_ps(v.v, v.v); }
inline Vec FromHalves(__m128 low, __m128 high) { return Vec{_mm_movelh_ps(low, high)}; }
#endif

// x^100 = x^64 * x^32 * x^4: eight roundings, about 100 * 2^-53 relative
inline Doubles Hundredth(Doubles x) {
  const Doubles x2 = Mul(x, x), x4 = Mul(x2, x2), x8 = Mul(x4, x4), x16 = Mul(x8, x8);
  const Doubles x32 = Mul(x16, x16), x64 = Mul(x32, x32);
  return Mul(Mul(x64, x32), x4);
}

// power rounded to floats, and a bit per lane where that rounding may not be SLEEF's: within the
// band around a midpoint, or denormal
inline __m128 RoundedOrDoubtful(Doubles power, int* doubtful) {
  const __m128 rounded = Narrow(power);
  const Doubles distance = AbsOf(Sub(power, Widen(rounded)));
  // 2^floor(log2 p) times kSureDistance * 2^-23: kSureDistance units of p's float in the last place
  const Doubles binade = And(power, ExponentField());
  *doubtful = NotGreater(Mul(binade, Set(kSureDistance * 0x1p-23)), distance) | Less(power, Set(kSmallestNormal));
  return rounded;
}

// base^100 in double precision rounded, with a bit per doubtful lane
inline Vec RoundedPowers(Vec base, int* doubtful) {
  int low, high;
  const __m128 a = RoundedOrDoubtful(Hundredth(Widen(HalfOf(base, 0))), &low);
  const __m128 b = RoundedOrDoubtful(Hundredth(Widen(HalfOf(base, 1))), &high);
  *doubtful = low | high << kHalfLanes;
  return FromHalves(a, b);
}

}  // namespace cosine_power

// base^100 for bases from +0 on (no NaN), lane for lane SLEEF's Pow(base, 100) of this build
inline Vec CosinePower(Vec base) {
  const VecMask live = GreaterEqual(base, Set<Vec>(kZeroCosine));
  if (__builtin_popcount(Bits(live)) > cosine_power::kMostRoundedLanes) return Pow(base, Set<Vec>(100.0f));
  int doubtful;
  Vec power = cosine_power::RoundedPowers(base, &doubtful);
  doubtful |= Bits(GreaterEqual(base, Set<Vec>(cosine_power::kLargestBase)));
  doubtful &= Bits(live);
  if (doubtful != 0) power = Select(MaskOfBits(doubtful), Pow(base, Set<Vec>(100.0f)), power);
  return Select(live, power, Set<Vec>(0.0f));
}

}  // namespace rerez::REREZ_BUILD_NS
