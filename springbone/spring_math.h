// spring_math.h: the records of the spring-bone jobs on 4-wide registers: float-held indices, float3 loads and stores, world matrices and their inverse.
//
// Everything is __m128 in both builds (a float3 is (x, y, z, 0), a matrix four columns). Loads and
// stores of float3 touch exactly 12 bytes, so a float3 at the end of a host array is never read
// past. The products that fuse in the avx2 build are those of Point; everything else rounds after
// every operation. The update step's maths, one spring per lane, is in spring_lanes.h.
#pragma once

#include <immintrin.h>

#include "frame/simd.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::spring {

using V4 = __m128;

struct Mat4 {
  V4 c0, c1, c2, c3;
};

// ---- lanes --------------------------------------------------------------------------------------

#define REREZ_SPRING_SHUFFLE(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE((d), (c), (b), (a)))

inline V4 SplatX(V4 v) { return REREZ_SPRING_SHUFFLE(v, 0, 0, 0, 0); }
inline V4 SplatY(V4 v) { return REREZ_SPRING_SHUFFLE(v, 1, 1, 1, 1); }
inline V4 SplatZ(V4 v) { return REREZ_SPRING_SHUFFLE(v, 2, 2, 2, 2); }
inline V4 SplatW(V4 v) { return REREZ_SPRING_SHUFFLE(v, 3, 3, 3, 3); }
// lanes x, y, z of v with w set to 0
inline V4 KeepXyz(V4 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))); }
// lanes x, y, z of xyz with lane w taken from w
inline V4 WithW(V4 xyz, float w) {
  const V4 zw = _mm_unpacklo_ps(SplatZ(xyz), _mm_set_ss(w));  // (z, w, z, 0)
  return _mm_movelh_ps(xyz, zw);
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
// the world position, column c3 of localToWorld, as (x, y, z, 0)
inline V4 WorldPosition(const BlittableTransform& b) { return Load3(&b.localToWorld.c3.x); }

// ---- vectors ------------------------------------------------------------------------------------

inline V4 Add(V4 a, V4 b) { return _mm_add_ps(a, b); }
inline V4 Sub(V4 a, V4 b) { return _mm_sub_ps(a, b); }
inline V4 Mul(V4 a, V4 b) { return _mm_mul_ps(a, b); }

inline float Dot4(V4 a, V4 b) {
  const V4 m = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(_mm_add_ss(m, SplatY(m)), SplatZ(m)), SplatW(m)));
}
// ---- matrices -----------------------------------------------------------------------------------

// point(M, p) = c0 · p.x + c1 · p.y + c2 · p.z + c3, keeping x, y, z
inline V4 Point(const Mat4& m, V4 p) {
  V4 r = MulAdd4(m.c1, SplatY(p), Mul(m.c0, SplatX(p)));
  r = MulAdd4(m.c2, SplatZ(p), r);
  return KeepXyz(Add(r, m.c3));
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

}  // namespace rerez::REREZ_BUILD_NS::spring
