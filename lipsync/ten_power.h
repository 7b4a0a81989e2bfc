// ten_power.h: 10^e for a register of exponents, SLEEF's pow(10, e) operation for operation.
//
// SLEEF's single-precision pow(x, y) takes log(x) as a pair of floats whose sum carries about twice
// a float's precision, multiplies the pair by y and raises e to the product, in the same pairs.
// With x = 10 that logarithm is the same pair every time, kLogTenHigh and kLogTenLow below (the
// one pair whose powers match SLEEF's for every exponent; its own steps from 10 round differently
// in the last bits of the low half). What follows repeats SLEEF's exponential as each build's
// SLEEF computes it: products of pairs by a fused multiply-subtract in avx2 and by Dekker's split
// in sse2, multiply-adds fused in avx2 and rounded twice in sse2. For every float exponent from
// kZeroExponent to 0 that gives SLEEF's bits in both builds (all 1.11 billion were compared once;
// a test sweeps every 13th), without the logarithm or the special cases of other bases.
#pragma once

#include "frame/simd.h"
#include "frame/simd_ints.h"

namespace rerez::REREZ_BUILD_NS {

// SLEEF's pow gives +0 for 10 to any exponent below kZeroExponent (from -infinity on), and so
// does PowerOfTen.
inline constexpr float kZeroExponent = -0x1.693c6ap+5f;  // -45.1544991

namespace ten_power {

// x + y, with y a correction far smaller than x
struct Pair {
  Vec x, y;
};

inline constexpr float kLogTenHigh = 0x1.26bb1cp+1f, kLogTenLow = -0x1.12a82p-25f;

#if REREZ_BUILD_AVX2
inline Vec MulSub(Vec a, Vec b, Vec c) { return Vec{_mm256_fmsub_ps(a.v, b.v, c.v)}; }
inline Pair Product(Pair a, Vec b) {
  const Vec s = Mul(a.x, b);
  return {s, MulAdd(a.y, b, MulSub(a.x, b, s))};
}
inline Pair Square(Pair a) {
  const Vec s = Mul(a.x, a.x);
  return {s, MulAdd(Add(a.x, a.x), a.y, MulSub(a.x, a.x, s))};
}
#else
// a with the low 12 bits of its significand cleared: products of two such halves are exact
inline Vec Upper(Vec a) { return AsFloats(And(AsInts(a), SplatInts(static_cast<int32_t>(0xfffff000)))); }
inline Pair Product(Pair a, Vec b) {
  const Vec ah = Upper(a.x), al = Sub(a.x, ah), bh = Upper(b), bl = Sub(b, bh);
  const Vec s = Mul(a.x, b);
  Vec t = MulAdd(ah, bh, Negate(s));
  t = MulAdd(al, bh, t);
  t = MulAdd(ah, bl, t);
  t = MulAdd(al, bl, t);
  return {s, MulAdd(a.y, b, t)};
}
inline Pair Square(Pair a) {
  const Vec h = Upper(a.x), l = Sub(a.x, h);
  const Vec s = Mul(a.x, a.x);
  Vec t = MulAdd(h, h, Negate(s));
  t = MulAdd(Add(h, h), l, t);
  t = MulAdd(l, l, t);
  return {s, MulAdd(a.x, Add(a.y, a.y), t)};
}
#endif

inline Pair Sum(Pair a, Vec b) {
  const Vec s = Add(a.x, b), v = Sub(s, a.x);
  return {s, Add(Add(Sub(a.x, Sub(s, v)), Sub(b, v)), a.y)};
}
inline Pair Sum(Pair a, Pair b) {
  const Vec s = Add(a.x, b.x);
  return {s, Add(Add(Add(Sub(a.x, s), b.x), a.y), b.y)};
}
inline Pair Sum(Vec a, Pair b) {
  const Vec s = Add(a, b.x);
  return {s, Add(Add(Sub(a, s), b.x), b.y)};
}
inline Pair Normalized(Pair a) {
  const Vec s = Add(a.x, a.y);
  return {s, Add(Sub(a.x, s), a.y)};
}

// x * 2^q in SLEEF's five steps (four by one power of two, then the rest), each rounded
inline Vec TimesPowerOfTwo(Vec x, Ints q) {
  const Ints sign = ShiftRight<31>(q);
  Ints m = ShiftLeft<4>(Sub(ShiftRight<6>(Add(sign, q)), sign));
  q = Sub(q, ShiftLeft<2>(m));
  m = Add(m, SplatInts(127));
  m = Min(Select(Greater(m, SplatInts(0)), m, SplatInts(0)), SplatInts(255));
  const Vec step = AsFloats(ShiftLeft<23>(m));
  x = Mul(Mul(Mul(Mul(x, step), step), step), step);
  return Mul(x, AsFloats(ShiftLeft<23>(Add(q, SplatInts(127)))));
}

// e^d: d = q ln 2 + s, e^s by a polynomial in pairs, scaled by 2^q
inline Vec Exp(Pair d) {
  const Ints q = RoundToInts(Mul(Add(d.x, d.y), Set<Vec>(0x1.715476p+0f)));
  const Vec qf = ToFloat(q);
  Pair s = Sum(d, Mul(qf, Set<Vec>(-0x1.62e4p-1f)));
  s = Normalized(Sum(s, Mul(qf, Set<Vec>(-0x1.7f7d1cp-20f))));
  Vec u = Set<Vec>(0x1.655decp-10f);
  u = MulAdd(u, s.x, Set<Vec>(0x1.1222d6p-7f));
  u = MulAdd(u, s.x, Set<Vec>(0x1.555e98p-5f));
  u = MulAdd(u, s.x, Set<Vec>(0x1.5554bcp-3f));
  u = MulAdd(u, s.x, Set<Vec>(0x1.fffff6p-2f));
  const Pair t = Sum(Set<Vec>(1.0f), Sum(s, Product(Square(s), u)));
  const Vec power = TimesPowerOfTwo(Add(t.x, t.y), q);
  return Select(Less(d.x, Set<Vec>(-104.0f)), Set<Vec>(0.0f), power);
}

}  // namespace ten_power

// 10^exponent, lane for lane SLEEF's Pow(10, exponent) of this build
inline Vec PowerOfTen(Vec exponent) {
  using namespace ten_power;
  Vec power = Exp(Product(Pair{Set<Vec>(kLogTenHigh), Set<Vec>(kLogTenLow)}, exponent));
  // NaN and exponents above 0, which no score has, are SLEEF's to answer
  const VecMask other = NotLess(exponent, Set<Vec>(0x1p-149f));
  if (Any(other)) power = Select(other, Pow(Set<Vec>(10.0f), exponent), power);
  return Select(Less(exponent, Set<Vec>(kZeroExponent)), Set<Vec>(0.0f), power);
}

}  // namespace rerez::REREZ_BUILD_NS
