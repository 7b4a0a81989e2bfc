// spring_math.h: the vector, quaternion and matrix maths of the spring-bone jobs, on 4-wide registers.
//
// Everything is __m128 in both builds (a float3 is (x, y, z, 0), a quaternion (x, y, z, w), a
// matrix four columns). Loads and stores of float3 touch exactly 12 bytes, so a float3 at the end
// of a host array is never read past. The products that fuse in the avx2 build are the matrix
// applications (point, Transform, Mul); everything else rounds after every operation.
//
// Nothing here guards against zero: a zero vector or quaternion passed to a normalisation or an
// inverse gives non-finite values, which the callers' contracts allow.
#pragma once

#include <immintrin.h>
#include <math.h>

#include "frame/simd.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::spring {

using V4 = __m128;

struct Mat4 {
  V4 c0, c1, c2, c3;
};

// ---- lanes --------------------------------------------------------------------------------------

#define REREZ_SPRING_SHUFFLE(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE((d), (c), (b), (a)))

inline V4 Splat(float x) { return _mm_set1_ps(x); }
inline V4 SplatX(V4 v) { return REREZ_SPRING_SHUFFLE(v, 0, 0, 0, 0); }
inline V4 SplatY(V4 v) { return REREZ_SPRING_SHUFFLE(v, 1, 1, 1, 1); }
inline V4 SplatZ(V4 v) { return REREZ_SPRING_SHUFFLE(v, 2, 2, 2, 2); }
inline V4 SplatW(V4 v) { return REREZ_SPRING_SHUFFLE(v, 3, 3, 3, 3); }
inline float X(V4 v) { return _mm_cvtss_f32(v); }
inline float Y(V4 v) { return _mm_cvtss_f32(SplatY(v)); }
inline float Z(V4 v) { return _mm_cvtss_f32(SplatZ(v)); }
inline float W(V4 v) { return _mm_cvtss_f32(SplatW(v)); }
inline V4 Make(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }

// lanes x, y, z of v with w set to 0
inline V4 KeepXyz(V4 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))); }
// lanes x, y, z of xyz with lane w taken from w
inline V4 WithW(V4 xyz, float w) {
  const V4 zw = _mm_unpacklo_ps(SplatZ(xyz), _mm_set_ss(w));  // (z, w, z, 0)
  return _mm_movelh_ps(xyz, zw);
}

// a * b + c: one fused operation in the avx2 build, a product then a sum in the sse2 build
inline V4 MulAdd4(V4 a, V4 b, V4 c) {
#if REREZ_BUILD_AVX2
  return _mm_fmadd_ps(a, b, c);
#else
  return _mm_add_ps(_mm_mul_ps(a, b), c);
#endif
}

// A float-held index or kind read by truncation toward zero. NaN and values outside int32 read as
// INT32_MIN (the processor's answer), which no valid index or kind equals.
inline int32_t Truncate(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }

// ---- loads and stores ---------------------------------------------------------------------------

// (x, y, z, 0), reading exactly the 12 bytes at p; float3 is only 4-byte aligned, so the pair
// (x, y) moves as an unaligned 64-bit integer load, never as a double
inline V4 Load3(const float* p) {
  const V4 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
  return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}
inline V4 Load3(const float3& p) { return Load3(&p.x); }
inline void Store3(float3& out, V4 v) {
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(&out.x), _mm_castps_si128(v));
  _mm_store_ss(&out.z, SplatZ(v));
}
inline float3 ToFloat3(V4 v) {
  float3 r;
  Store3(r, v);
  return r;
}
inline V4 LoadQuat(const quaternion& q) { return _mm_loadu_ps(&q.x); }
inline void StoreQuat(quaternion& out, V4 q) { _mm_storeu_ps(&out.x, q); }
inline quaternion ToQuaternion(V4 q) {
  quaternion r;
  StoreQuat(r, q);
  return r;
}

inline Mat4 LoadMatrix(const float4x4& m) {
  return Mat4{_mm_loadu_ps(&m.c0.x), _mm_loadu_ps(&m.c1.x), _mm_loadu_ps(&m.c2.x), _mm_loadu_ps(&m.c3.x)};
}
inline void StoreMatrix(float4x4& out, const Mat4& m) {
  _mm_storeu_ps(&out.c0.x, m.c0);
  _mm_storeu_ps(&out.c1.x, m.c1);
  _mm_storeu_ps(&out.c2.x, m.c2);
  _mm_storeu_ps(&out.c3.x, m.c3);
}

// M(B): a transform record's localToWorld with its row 3 (the stored world rotation) read as (0, 0, 0, 1)
inline Mat4 WorldMatrix(const BlittableTransform& b) {
  const Mat4 m = LoadMatrix(b.localToWorld);
  return Mat4{KeepXyz(m.c0), KeepXyz(m.c1), KeepXyz(m.c2), WithW(m.c3, 1.0f)};
}
// the world rotation a transform record keeps in row 3 of localToWorld (c0.w, c1.w, c2.w, c3.w)
inline V4 WorldRotation(const BlittableTransform& b) {
  const float4x4& m = b.localToWorld;
  return Make(m.c0.w, m.c1.w, m.c2.w, m.c3.w);
}
// the world position, column c3 of localToWorld, as (x, y, z, 0)
inline V4 WorldPosition(const BlittableTransform& b) { return Load3(&b.localToWorld.c3.x); }

// ---- vectors ------------------------------------------------------------------------------------

inline V4 Add(V4 a, V4 b) { return _mm_add_ps(a, b); }
inline V4 Sub(V4 a, V4 b) { return _mm_sub_ps(a, b); }
inline V4 Mul(V4 a, V4 b) { return _mm_mul_ps(a, b); }
inline V4 Mul(V4 a, float s) { return _mm_mul_ps(a, _mm_set1_ps(s)); }
inline V4 Div(V4 a, float s) { return _mm_div_ps(a, _mm_set1_ps(s)); }

// x·x' + y·y' + z·z', summed in that order (the avx2 build's dot-product instruction adds the
// same way, (x + y) + z, in one instruction)
inline float Dot3(V4 a, V4 b) {
#if REREZ_BUILD_AVX2
  return _mm_cvtss_f32(_mm_dp_ps(a, b, 0x71));
#else
  const V4 m = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(m, SplatY(m)), SplatZ(m)));
#endif
}
inline float Dot4(V4 a, V4 b) {
  const V4 m = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(_mm_add_ss(m, SplatY(m)), SplatZ(m)), SplatW(m)));
}
inline float Length3(V4 v) { return sqrtf(Dot3(v, v)); }

// (y·z' - z·y', z·x' - x·z', x·y' - y·x', 0) for w lanes of 0
inline V4 Cross(V4 a, V4 b) {
  const V4 aYzx = REREZ_SPRING_SHUFFLE(a, 1, 2, 0, 3);
  const V4 bYzx = REREZ_SPRING_SHUFFLE(b, 1, 2, 0, 3);
  const V4 c = _mm_sub_ps(_mm_mul_ps(a, bYzx), _mm_mul_ps(aYzx, b));
  return REREZ_SPRING_SHUFFLE(c, 1, 2, 0, 3);
}

// v · (1 / |v|): the normalisation of the collision and angle-limit steps
inline V4 NormalizeByReciprocal(V4 v) { return Mul(v, 1.0f / Length3(v)); }
// v / |v|: the normalisation of the length constraint and FromTo
inline V4 Normalize3(V4 v) { return Div(v, Length3(v)); }

// max(|x|, |y|, |z|); a comparison that meets a NaN yields the other operand
inline float MaxAbs3(V4 v) {
  const V4 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  auto max = [](V4 p, V4 q) {
    const V4 qIsNaN = _mm_cmpunord_ps(q, q);
    return _mm_or_ps(_mm_and_ps(qIsNaN, p), _mm_andnot_ps(qIsNaN, _mm_max_ps(p, q)));
  };
  return _mm_cvtss_f32(max(max(a, SplatY(a)), SplatZ(a)));
}

// ---- quaternions --------------------------------------------------------------------------------

inline V4 Identity() { return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f); }

// Hamilton product a × b
inline V4 QuatMul(V4 a, V4 b) {
  // w·b + x·(bw, -bz, by, -bx) + y·(bz, bw, -bx, -by) + z·(-by, bx, bw, -bz)
  const V4 tx = Mul(REREZ_SPRING_SHUFFLE(b, 3, 2, 1, 0), _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f));
  const V4 ty = Mul(REREZ_SPRING_SHUFFLE(b, 2, 3, 0, 1), _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f));
  const V4 tz = Mul(REREZ_SPRING_SHUFFLE(b, 1, 0, 3, 2), _mm_setr_ps(-1.0f, 1.0f, 1.0f, -1.0f));
  V4 r = Mul(SplatW(a), b);
  r = Add(r, Mul(SplatX(a), tx));
  r = Add(r, Mul(SplatY(a), ty));
  return Add(r, Mul(SplatZ(a), tz));
}

// v + q.w · t + cross(q.xyz, t) with t = 2 · cross(q.xyz, v)
inline V4 Rotate(V4 q, V4 v) {
  const V4 u = KeepXyz(q);
  const V4 t = Mul(Cross(u, v), 2.0f);
  return Add(Add(v, Mul(SplatW(q), t)), Cross(u, t));
}

// (-x, -y, -z, w) / (x² + y² + z² + w²)
inline V4 QuatInverse(V4 q) {
  const V4 conjugate = _mm_xor_ps(q, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f));
  return Div(conjugate, Dot4(q, q));
}
// q / |q| over all four components
inline V4 QuatNormalize(V4 q) { return Div(q, sqrtf(Dot4(q, q))); }

// ---- matrices -----------------------------------------------------------------------------------

// m · v over all four rows
inline V4 Transform(const Mat4& m, V4 v) {
  V4 r = Mul(m.c0, SplatX(v));
  r = MulAdd4(m.c1, SplatY(v), r);
  r = MulAdd4(m.c2, SplatZ(v), r);
  return MulAdd4(m.c3, SplatW(v), r);
}
inline Mat4 MatMul(const Mat4& a, const Mat4& b) {
  return Mat4{Transform(a, b.c0), Transform(a, b.c1), Transform(a, b.c2), Transform(a, b.c3)};
}
// point(M, p) = c0 · p.x + c1 · p.y + c2 · p.z + c3, keeping x, y, z
inline V4 Point(const Mat4& m, V4 p) {
  V4 r = MulAdd4(m.c1, SplatY(p), Mul(m.c0, SplatX(p)));
  r = MulAdd4(m.c2, SplatZ(p), r);
  return KeepXyz(Add(r, m.c3));
}
// c0 · d.x + c1 · d.y + c2 · d.z: a direction, without the translation
inline V4 Direction(const Mat4& m, V4 d) {
  V4 r = Mul(m.c0, SplatX(d));
  r = MulAdd4(m.c1, SplatY(d), r);
  return KeepXyz(MulAdd4(m.c2, SplatZ(d), r));
}

// R(q) by the unit-quaternion formula, without normalising q: columns c0, c1, c2 (w lanes 0)
inline void RotationColumns(V4 q, V4& c0, V4& c1, V4& c2) {
  const V4 yzx = REREZ_SPRING_SHUFFLE(q, 1, 2, 0, 3);
  const V4 zxy = REREZ_SPRING_SHUFFLE(q, 2, 0, 1, 3);
  const V4 two = _mm_set1_ps(2.0f);
  // (1 - 2(y² + z²), 1 - 2(z² + x²), 1 - 2(x² + y²))
  const V4 diag = Sub(_mm_set1_ps(1.0f), Mul(two, Add(Mul(yzx, yzx), Mul(zxy, zxy))));
  const V4 products = Mul(q, yzx);               // (xy, yz, zx)
  const V4 wq = Mul(SplatW(q), zxy);             // (wz, wx, wy)
  const V4 plus = Mul(two, Add(products, wq));   // 2(xy + wz), 2(yz + wx), 2(zx + wy)
  const V4 minus = Mul(two, Sub(products, wq));  // 2(xy - wz), 2(yz - wx), 2(zx - wy)
  // c0 = (d0, p0, m2, 0), c1 = (m0, d1, p1, 0), c2 = (p2, m1, d2, 0), by shuffles alone
  const V4 zero = _mm_setzero_ps();
  c0 = _mm_shuffle_ps(_mm_unpacklo_ps(diag, plus), _mm_unpackhi_ps(minus, zero), _MM_SHUFFLE(1, 0, 1, 0));
  c1 = _mm_shuffle_ps(_mm_unpacklo_ps(minus, diag), _mm_unpacklo_ps(plus, zero), _MM_SHUFFLE(3, 2, 3, 0));
  c2 = _mm_shuffle_ps(_mm_shuffle_ps(plus, minus, _MM_SHUFFLE(1, 1, 2, 2)), _mm_unpackhi_ps(diag, zero),
                      _MM_SHUFFLE(1, 0, 2, 0));
}

// TRS(t, q, s): columns R(q).c0 · s.x, R(q).c1 · s.y, R(q).c2 · s.z and (t, 1)
inline Mat4 Trs(V4 t, V4 q, V4 s) {
  V4 c0, c1, c2;
  RotationColumns(q, c0, c1, c2);
  return Mat4{Mul(c0, SplatX(s)), Mul(c1, SplatY(s)), Mul(c2, SplatZ(s)), WithW(t, 1.0f)};
}

// The cofactors of column 0 of the matrix [e, u, v, w]: the vector X with X · t = det[t, u, v, w].
// From the six 2×2 minors p_kl = v_k·w_l - v_l·w_k of v and w:
//   X = ( u1·p23 - u2·p13 + u3·p12, -u0·p23 + u2·p03 - u3·p02, u0·p13 - u1·p03 + u3·p01, -u0·p12 + u1·p02 - u2·p01)
inline V4 Cofactors(V4 u, V4 v, V4 w) {
  const V4 v2211 = REREZ_SPRING_SHUFFLE(v, 2, 2, 1, 1), w2211 = REREZ_SPRING_SHUFFLE(w, 2, 2, 1, 1);
  const V4 v3332 = REREZ_SPRING_SHUFFLE(v, 3, 3, 3, 2), w3332 = REREZ_SPRING_SHUFFLE(w, 3, 3, 3, 2);
  const V4 v1000 = REREZ_SPRING_SHUFFLE(v, 1, 0, 0, 0), w1000 = REREZ_SPRING_SHUFFLE(w, 1, 0, 0, 0);
  const V4 pa = Sub(Mul(v2211, w3332), Mul(v3332, w2211));  // p23, p23, p13, p12
  const V4 pb = Sub(Mul(v1000, w3332), Mul(v3332, w1000));  // p13, p03, p03, p02
  const V4 pc = Sub(Mul(v1000, w2211), Mul(v2211, w1000));  // p12, p02, p01, p01
  const V4 plusMinus = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
  const V4 minusPlus = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  V4 x = Mul(REREZ_SPRING_SHUFFLE(u, 1, 0, 0, 0), _mm_xor_ps(pa, plusMinus));
  x = Add(x, Mul(REREZ_SPRING_SHUFFLE(u, 2, 2, 1, 1), _mm_xor_ps(pb, minusPlus)));
  return Add(x, Mul(REREZ_SPRING_SHUFFLE(u, 3, 3, 3, 2), _mm_xor_ps(pc, plusMinus)));
}

// Rows 0 to 2 of the inverse of m (adjugate times the reciprocal of the determinant), as row
// vectors: enough for a diagonal of a product; Inverse adds row 3.
struct InverseRows {
  V4 r0, r1, r2;
  float reciprocalDet;
};
inline InverseRows InverseTopRows(const Mat4& m) {
  const V4 x0 = Cofactors(m.c1, m.c2, m.c3);
  const float reciprocal = 1.0f / Dot4(m.c0, x0);
  const V4 s = _mm_set1_ps(reciprocal);
  const V4 negated = _mm_set1_ps(-reciprocal);
  // det[B, A, C, D] = -det and det[C, A, B, D] = det give the signs of rows 1 and 2
  return InverseRows{Mul(x0, s), Mul(Cofactors(m.c0, m.c2, m.c3), negated), Mul(Cofactors(m.c0, m.c1, m.c3), s),
                     reciprocal};
}

// The full 4×4 inverse by cofactors and the determinant. A singular matrix gives non-finite values.
inline Mat4 Inverse(const Mat4& m) {
  const InverseRows top = InverseTopRows(m);
  // det[D, A, B, C] = -det
  V4 r0 = top.r0, r1 = top.r1, r2 = top.r2;
  V4 r3 = Mul(Cofactors(m.c0, m.c1, m.c2), _mm_set1_ps(-top.reciprocalDet));
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  return Mat4{r0, r1, r2, r3};
}

// lossyScale: the diagonal of inverse(TRS(c3 of world, rotation, 1)) × world, (x, y, z, 0), for a
// world matrix M(B) and the world rotation B keeps in row 3. The translation leaves the diagonal alone.
inline V4 LossyScale(const Mat4& world, V4 rotation) {
  const Mat4 rigid = Trs(world.c3, rotation, _mm_set1_ps(1.0f));
  const InverseRows inv = InverseTopRows(rigid);
  return Make(Dot4(inv.r0, world.c0), Dot4(inv.r1, world.c1), Dot4(inv.r2, world.c2), 0.0f);
}
inline V4 LossyScale(const BlittableTransform& b) { return LossyScale(WorldMatrix(b), WorldRotation(b)); }
// maxScale: the largest absolute component of the lossy scale
inline float MaxScale(const Mat4& world, V4 rotation) { return MaxAbs3(LossyScale(world, rotation)); }
inline float MaxScale(const BlittableTransform& b) { return MaxAbs3(LossyScale(b)); }

// ---- shortest arc -------------------------------------------------------------------------------

// FromTo(from, to): the shortest-arc rotation taking from's direction to to's, with an exact
// identity for zero vectors and parallel directions and a fixed half turn for opposite ones.
inline V4 FromTo(V4 from, V4 to) {
  const float fromSquared = Dot3(from, from);
  if (fromSquared == 0.0f) return Identity();
  const float toSquared = Dot3(to, to);
  if (toSquared == 0.0f) return Identity();
  const V4 f = Div(from, sqrtf(fromSquared));
  const V4 t = Div(to, sqrtf(toSquared));
  const float d = Dot3(f, t);
  if (d >= 1.0f) return Identity();
  if (d <= -1.0f) {
    V4 axis = Cross(f, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f));
    if (Dot3(axis, axis) < 0.0001f) axis = Cross(f, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
    // the single-precision cosine of pi/2: a half turn
    return WithW(Normalize3(axis), -4.371139e-08f);
  }
  const V4 axis = Normalize3(Cross(f, t));
  One s, c;
  SinCos(One{acosf(d) * 0.5f}, &s, &c);
  return WithW(Mul(axis, s.v), c.v);
}

}  // namespace rerez::REREZ_BUILD_NS::spring
