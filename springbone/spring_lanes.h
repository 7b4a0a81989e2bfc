// spring_lanes.h: the spring-bone step's maths with one spring per lane: vectors, quaternions and matrices whose components are registers.
//
// L is the build's register (4 lanes in sse2, 8 in avx2); a V3 holds x, y and z of one vector per
// lane, a Q one quaternion per lane, an Affine one world matrix per lane (rows 0 to 2 of its four
// columns; row 3 is (0, 0, 0, 1)). Every lane computes exactly what it would compute in any other
// lane or pack: nothing here mixes lanes except the loads and stores that move records in and out.
// Every product and sum rounds in the order written; the inverses of affine matrices use the
// cofactors of the upper 3×3 block (the others vanish), and the products that fuse in the avx2
// build are the matrix applications only. A zero vector or quaternion passed to a normalisation or
// an inverse gives non-finite values, which the step's contract allows.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/simd_ints.h"
#include "frame/simd_shuffles.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::lanes {

using L = Vec;
using M = VecMask;

struct V3 {
  L x, y, z;
};
struct Q {
  L x, y, z, w;
};
struct Affine {
  V3 c0, c1, c2, c3;
};

inline L S(float x) { return Set<Vec>(x); }

// ---- kinds --------------------------------------------------------------------------------------

// lanes whose float-held kind truncates to value
inline M TruncatesTo(L a, int32_t value) { return Equal(TruncateToInts(a), SplatInts(value)); }

// the lanes of each kind of a float-held kind 0 .. count - 1 (count at most 5)
struct KindMasks {
  M is[5];
  int any;  // bit k: some lane has kind k
};
inline KindMasks KindsOf(L kinds, int count) {
  KindMasks out{};
  for (int kind = 0; kind < count; ++kind) {
    out.is[kind] = TruncatesTo(kinds, kind);
    if (Any(out.is[kind])) out.any |= 1 << kind;
  }
  return out;
}

inline V3 Select(M m, const V3& a, const V3& b) {
  return V3{rerez::REREZ_BUILD_NS::Select(m, a.x, b.x), rerez::REREZ_BUILD_NS::Select(m, a.y, b.y),
            rerez::REREZ_BUILD_NS::Select(m, a.z, b.z)};
}
inline Q Select(M m, const Q& a, const Q& b) {
  return Q{rerez::REREZ_BUILD_NS::Select(m, a.x, b.x), rerez::REREZ_BUILD_NS::Select(m, a.y, b.y),
           rerez::REREZ_BUILD_NS::Select(m, a.z, b.z), rerez::REREZ_BUILD_NS::Select(m, a.w, b.w)};
}
using rerez::REREZ_BUILD_NS::Select;

// ---- records in and out -------------------------------------------------------------------------

// the four floats at p[l] + offset of each lane, one register per float; they must lie inside
// the lane's record
template <class Record>
inline void Gather4(const Record* const* p, int offset, L* out) {
  __m128 rows[kLanes];
  for (int l = 0; l < kLanes; ++l) rows[l] = _mm_loadu_ps(reinterpret_cast<const float*>(p[l]) + offset);
  FromQuads(rows, out);
}

// exactly the 12 bytes of a float3 per lane (a tail at the end of its array is never read past)
inline __m128 Load3Exact(const float* p) {
  const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
  return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}
inline V3 Gather3(const float3* const* p) {
  __m128 rows[kLanes];
  for (int l = 0; l < kLanes; ++l) rows[l] = Load3Exact(&p[l]->x);
  L out[4];
  FromQuads(rows, out);
  return V3{out[0], out[1], out[2]};
}

// the inverse of Gather4 for the lanes whose bit is set in write
inline void Scatter4(float* const* p, int offset, const L* in, int write) {
  __m128 lane[kLanes];
  ToQuads(in, lane);
  if (write == kAllLanes) {
    for (int i = 0; i < kLanes; ++i) _mm_storeu_ps(p[i] + offset, lane[i]);
    return;
  }
  for (int i = 0; i < kLanes; ++i)
    if (write & (1 << i)) _mm_storeu_ps(p[i] + offset, lane[i]);
}
// eight floats per written lane at p[l] + offset, from in[0..7]
inline void Scatter8(float* const* p, int offset, const L* in, int write) {
  Octet lane[kLanes];
  ToOctets(in, lane);
  if (write == kAllLanes) {
    for (int i = 0; i < kLanes; ++i) StoreOctet(p[i] + offset, lane[i]);
    return;
  }
  for (int i = 0; i < kLanes; ++i)
    if (write & (1 << i)) StoreOctet(p[i] + offset, lane[i]);
}

// exactly 12 bytes per written lane
inline void Scatter3(float3* const* p, const V3& v, int write) {
  const L in[4] = {v.x, v.y, v.z, v.z};
  __m128 lane[kLanes];
  ToQuads(in, lane);
  auto store = [&](int i) {
    _mm_storel_epi64(reinterpret_cast<__m128i_u*>(&p[i]->x), _mm_castps_si128(lane[i]));
    _mm_store_ss(&p[i]->z, _mm_movehl_ps(lane[i], lane[i]));
  };
  if (write == kAllLanes) {
    for (int i = 0; i < kLanes; ++i) store(i);
    return;
  }
  for (int i = 0; i < kLanes; ++i)
    if (write & (1 << i)) store(i);
}

// ---- vectors ------------------------------------------------------------------------------------

inline V3 Add(const V3& a, const V3& b) { return V3{Add(a.x, b.x), Add(a.y, b.y), Add(a.z, b.z)}; }
inline V3 Sub(const V3& a, const V3& b) { return V3{Sub(a.x, b.x), Sub(a.y, b.y), Sub(a.z, b.z)}; }
inline V3 Mul(const V3& a, L s) { return V3{Mul(a.x, s), Mul(a.y, s), Mul(a.z, s)}; }
inline V3 Div(const V3& a, L s) { return V3{Div(a.x, s), Div(a.y, s), Div(a.z, s)}; }
using rerez::REREZ_BUILD_NS::Add;
using rerez::REREZ_BUILD_NS::Div;
using rerez::REREZ_BUILD_NS::Mul;
using rerez::REREZ_BUILD_NS::Sub;

// (x·x' + y·y') + z·z', each product and sum rounded
inline L Dot(const V3& a, const V3& b) { return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z)); }
inline L Length(const V3& v) { return Sqrt(Dot(v, v)); }
inline V3 Cross(const V3& a, const V3& b) {
  return V3{Sub(Mul(a.y, b.z), Mul(a.z, b.y)), Sub(Mul(a.z, b.x), Mul(a.x, b.z)), Sub(Mul(a.x, b.y), Mul(a.y, b.x))};
}
// v · (1 / |v|): collisions and angle limits
inline V3 NormalizeByReciprocal(const V3& v) { return Mul(v, Div(S(1.0f), Length(v))); }
// v / |v|: the length constraint and FromTo
inline V3 Normalize(const V3& v) { return Div(v, Length(v)); }

// max(|x|, |y|, |z|); a comparison that meets a NaN yields the other operand
inline L MaxAbs(const V3& v) {
  auto max = [](L p, L q) { return Select(IsNaN(q), p, Max(p, q)); };
  return max(max(Abs(v.x), Abs(v.y)), Abs(v.z));
}

// ---- quaternions --------------------------------------------------------------------------------

inline Q Identity() { return Q{S(0.0f), S(0.0f), S(0.0f), S(1.0f)}; }

// Hamilton product a × b, summed as w·b + x·(...) + y·(...) + z·(...)
inline Q QuatMul(const Q& a, const Q& b) {
  return Q{Sub(Add(Add(Mul(a.w, b.x), Mul(a.x, b.w)), Mul(a.y, b.z)), Mul(a.z, b.y)),
           Add(Add(Sub(Mul(a.w, b.y), Mul(a.x, b.z)), Mul(a.y, b.w)), Mul(a.z, b.x)),
           Add(Sub(Add(Mul(a.w, b.z), Mul(a.x, b.y)), Mul(a.y, b.x)), Mul(a.z, b.w)),
           Sub(Sub(Sub(Mul(a.w, b.w), Mul(a.x, b.x)), Mul(a.y, b.y)), Mul(a.z, b.z))};
}

// v + q.w · t + cross(q.xyz, t) with t = 2 · cross(q.xyz, v)
inline V3 Rotate(const Q& q, const V3& v) {
  const V3 u{q.x, q.y, q.z};
  const V3 t = Mul(Cross(u, v), S(2.0f));
  return Add(Add(v, Mul(t, q.w)), Cross(u, t));
}

inline L Dot4(const Q& q) {
  return Add(Add(Add(Mul(q.x, q.x), Mul(q.y, q.y)), Mul(q.z, q.z)), Mul(q.w, q.w));
}
// (-x, -y, -z, w) / (x² + y² + z² + w²)
inline Q QuatInverse(const Q& q) {
  const L n = Dot4(q);
  return Q{Div(Negate(q.x), n), Div(Negate(q.y), n), Div(Negate(q.z), n), Div(q.w, n)};
}
inline Q QuatNormalize(const Q& q) {
  const L n = Sqrt(Dot4(q));
  return Q{Div(q.x, n), Div(q.y, n), Div(q.z, n), Div(q.w, n)};
}

// ---- matrices -----------------------------------------------------------------------------------

// R(q) by the unit-quaternion formula, without normalising q
inline void RotationColumns(const Q& q, V3& c0, V3& c1, V3& c2) {
  const L two = S(2.0f), one = S(1.0f);
  const L xx = Mul(q.x, q.x), yy = Mul(q.y, q.y), zz = Mul(q.z, q.z);
  const L xy = Mul(q.x, q.y), yz = Mul(q.y, q.z), zx = Mul(q.z, q.x);
  const L wz = Mul(q.w, q.z), wx = Mul(q.w, q.x), wy = Mul(q.w, q.y);
  c0 = V3{Sub(one, Mul(two, Add(yy, zz))), Mul(two, Add(xy, wz)), Mul(two, Sub(zx, wy))};
  c1 = V3{Mul(two, Sub(xy, wz)), Sub(one, Mul(two, Add(zz, xx))), Mul(two, Add(yz, wx))};
  c2 = V3{Mul(two, Add(zx, wy)), Mul(two, Sub(yz, wx)), Sub(one, Mul(two, Add(xx, yy)))};
}

// c0 · d.x + c1 · d.y + c2 · d.z
inline V3 Direction(const Affine& m, const V3& d) {
  return V3{MulAdd(m.c2.x, d.z, MulAdd(m.c1.x, d.y, Mul(m.c0.x, d.x))),
            MulAdd(m.c2.y, d.z, MulAdd(m.c1.y, d.y, Mul(m.c0.y, d.x))),
            MulAdd(m.c2.z, d.z, MulAdd(m.c1.z, d.y, Mul(m.c0.z, d.x)))};
}
// point(M, p) = c0 · p.x + c1 · p.y + c2 · p.z + c3
inline V3 Point(const Affine& m, const V3& p) { return Add(Direction(m, p), m.c3); }

// the columns c0 to c2 of M(parent) × TRS(t, q, s); c3 is Point(parent, t)
inline void RotationBelow(const Affine& parent, const Q& q, const V3& s, V3& c0, V3& c1, V3& c2) {
  RotationColumns(q, c0, c1, c2);
  c0 = Direction(parent, Mul(c0, s.x));
  c1 = Direction(parent, Mul(c1, s.y));
  c2 = Direction(parent, Mul(c2, s.z));
}

// The 4×4 inverse of an affine matrix by cofactors and the determinant: the cofactors of the
// upper 3×3 block are the cross products of its columns, those of the translation the products of
// those with the translation.
inline Affine Inverse(const Affine& m) {
  const V3 k0 = Cross(m.c1, m.c2), k1 = Cross(m.c2, m.c0), k2 = Cross(m.c0, m.c1);
  const L reciprocal = Div(S(1.0f), Dot(m.c0, k0));
  const V3 r0 = Mul(k0, reciprocal), r1 = Mul(k1, reciprocal), r2 = Mul(k2, reciprocal);
  return Affine{V3{r0.x, r1.x, r2.x}, V3{r0.y, r1.y, r2.y}, V3{r0.z, r1.z, r2.z},
                V3{Negate(Dot(r0, m.c3)), Negate(Dot(r1, m.c3)), Negate(Dot(r2, m.c3))}};
}

// maxScale: the largest absolute component of the diagonal of inverse(TRS(c3, rotation, 1)) × world
inline L MaxScale(const Affine& world, const Q& rotation) {
  V3 a, b, c;
  RotationColumns(rotation, a, b, c);
  const V3 k0 = Cross(b, c), k1 = Cross(c, a), k2 = Cross(a, b);
  const L reciprocal = Div(S(1.0f), Dot(a, k0));
  return MaxAbs(V3{Dot(Mul(k0, reciprocal), world.c0), Dot(Mul(k1, reciprocal), world.c1),
                   Dot(Mul(k2, reciprocal), world.c2)});
}

// ---- shortest arc -------------------------------------------------------------------------------

// FromTo(from, to): exact identity for zero vectors and parallel directions, the fixed half turn
// for opposite ones, else the rotation by arccos(f · t) about f × t.
inline Q FromTo(const V3& from, const V3& to) {
  const L fromSquared = Dot(from, from), toSquared = Dot(to, to);
  const V3 f = Div(from, Sqrt(fromSquared)), t = Div(to, Sqrt(toSquared));
  const L d = Dot(f, t);
  const V3 axis = Normalize(Cross(f, t));
  L s, c;
  SinCos(Mul(Acos(d), S(0.5f)), &s, &c);
  Q q{Mul(axis.x, s), Mul(axis.y, s), Mul(axis.z, s), c};
  const M opposite = LessEqual(d, S(-1.0f));
  if (Any(opposite)) {
    const V3 zero{S(0.0f), S(0.0f), S(0.0f)};
    V3 half = Cross(f, V3{S(1.0f), zero.y, zero.z});
    half = Select(Less(Dot(half, half), S(0.0001f)), Cross(f, V3{zero.x, S(1.0f), zero.z}), half);
    half = Normalize(half);
    // the single-precision cosine of pi/2: a half turn
    q = Select(opposite, Q{half.x, half.y, half.z, S(-4.371139e-08f)}, q);
  }
  const M identity = Or(Or(Equal(fromSquared, S(0.0f)), Equal(toSquared, S(0.0f))), GreaterEqual(d, S(1.0f)));
  return Select(identity, Identity(), q);
}

}  // namespace rerez::REREZ_BUILD_NS::lanes
