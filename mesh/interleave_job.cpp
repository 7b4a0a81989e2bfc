// interleave_job.cpp: VertexInterleaveJob, separate vertex attributes into three 24-byte streams.
//
// Every record is two inputs side by side: stream 0 is position (12 bytes) then normal (12),
// stream 1 colour (16) then texture coordinate (8), stream 2 attribute16 (16) then attribute8 (8).
// Everything moves as raw bits (loads, shuffles and stores only), so NaN payloads, infinities and
// negative zeros arrive as they left.
//
// Per batch the record is read once, and the route depends on how the three streams meet:
// - apart (the three spans do not touch): one pass per stream, each packed or strided;
// - interleaved: one stride for all three, each vertex's records within one stride (the single
//   72-byte vertex, or wider ones with gaps), with packed inputs: the three networks per group of
//   vertices;
// - otherwise: every vertex writes stream 0, 1 and 2 in turn, so where streams overlap, the last
//   write to a byte is the one the per-vertex order defines.
// A stream is packed when its inputs lie at their own width (or are absent) and its records do not
// overlap (stride 24 or more): ForLanes runs a shuffle network over four vertices per 128-bit
// group (two groups per register in avx2), then the remainder one vertex at a time. Records back
// to back (stride 24) are stored as whole registers; spaced records (larger strides) as one
// 16-byte and one 8-byte store each, so the bytes between them stay untouched. Strided streams
// copy one vertex at a time.
#include <string.h>

#include <utility>

#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/simd_shuffles.h"
#include "frame/strided_view.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

constexpr int64_t kRecordBytes = 24;

// The defaults of absent inputs, read through a stride of 0. The shuffle networks read a group's
// 48 bytes of normals or 32 bytes of texture coordinates or attribute8 from one address, so the
// zeros are long enough for that.
alignas(16) constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) constexpr unsigned char kZeros[48] = {};

// one input as a stream reads it: absent inputs point at their default with stride 0
struct Input {
  const unsigned char* base;
  int64_t stride;
  bool present;
};

Input ReadInput(const StridedView& view, const void* fallback) {
  if (view.length == 0) return Input{static_cast<const unsigned char*>(fallback), 0, false};
  return Input{static_cast<const unsigned char*>(view.base), view.stride, true};
}

// one output stream: its record is kFirst bytes of the first input then kSecond of the second
template <int kFirst, int kSecond>
struct Stream {
  static_assert(kFirst + kSecond == kRecordBytes);
  unsigned char* base;
  int64_t stride;
  Input first;
  Input second;

  void WriteVertex(int32_t i) const {
    unsigned char* out = base + i * stride;
    memcpy(out, first.base + i * first.stride, kFirst);
    memcpy(out + kFirst, second.base + i * second.stride, kSecond);
  }
  bool InputsPacked() const {
    return (!first.present || first.stride == kFirst) && (!second.present || second.stride == kSecond);
  }
  // the bytes this batch writes, as [low, high)
  void Span(int32_t begin, int32_t end, uintptr_t* low, uintptr_t* high) const {
    const int64_t a = begin * stride;
    const int64_t b = (end - 1) * stride;
    *low = reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(a < b ? a : b);
    *high = reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(a < b ? b : a) + kRecordBytes;
  }
};

using Stream0 = Stream<12, 12>;
using Stream1 = Stream<16, 8>;
using Stream2 = Stream<16, 8>;

// ---- four vertices per 128-bit group --------------------------------------------------------------

constexpr int64_t kGroup = 4;  // vertices per 128-bit group: one quad of each output register

// o[k] holds bytes 16k to 16k + 15 of each group's four records (96 bytes), written back to back
// from `out`, or (kBackToBack false) each record at its own place `stride` bytes after the last
template <bool kBackToBack>
inline void StoreRecords(unsigned char* out, int64_t stride, const Vec (&o)[6]) {
  if constexpr (kBackToBack) {
    StoreQuadsInOrder(reinterpret_cast<float*>(out), o);
  } else {
    for (int g = 0; g < kQuads; ++g) {
      __m128 q[6];
      for (int k = 0; k < 6; ++k) q[k] = QuadOf(o[k], g);
      // records 1 and 3 begin in the middle of q[1] and q[4]
      unsigned char* r = out + kGroup * g * stride;
      _mm_storeu_ps(reinterpret_cast<float*>(r), q[0]);
      _mm_storel_pi(reinterpret_cast<__m64*>(r + 16), q[1]);
      _mm_storeh_pi(reinterpret_cast<__m64*>(r + stride), q[1]);
      _mm_storeu_ps(reinterpret_cast<float*>(r + stride + 8), q[2]);
      _mm_storeu_ps(reinterpret_cast<float*>(r + 2 * stride), q[3]);
      _mm_storel_pi(reinterpret_cast<__m64*>(r + 2 * stride + 16), q[4]);
      _mm_storeh_pi(reinterpret_cast<__m64*>(r + 3 * stride), q[4]);
      _mm_storeu_ps(reinterpret_cast<float*>(r + 3 * stride + 8), q[5]);
    }
  }
}

// Each network reads its inputs at their stride: the element width when present, 0 when absent
// (every vertex then reads the default), so presence costs no branch and no second network.

// Each network gives one half of a group's records at a time, vertices 0 and 1 (kHalf 0) or 2 and
// 3 (kHalf 1): output quads 3 * kHalf to 3 * kHalf + 2, from the inputs those vertices use.

// stream 0: 12-byte position and normal, P = [p0x p0y p0z p1x] [p1y p1z p2x p2y] [p2z p3x p3y p3z]
template <int kHalf>
[[gnu::always_inline]] inline void PositionNormalHalf(const Stream0& s, int32_t i, Vec* o) {
  const unsigned char* p = s.first.base + i * s.first.stride;
  const unsigned char* n = s.second.base + i * s.second.stride;
  const int64_t pg = kGroup * s.first.stride, ng = kGroup * s.second.stride;
  if constexpr (kHalf == 0) {
    const Vec p0 = LoadQuads(p, pg), p1 = LoadQuads(p + 16, pg);
    const Vec n0 = LoadQuads(n, ng), n1 = LoadQuads(n + 16, ng);
    o[0] = ShuffleQuads<0, 1, 0, 2>(p0, ShuffleQuads<2, 2, 0, 0>(p0, n0));  // p0x p0y p0z n0x
    o[1] = ShuffleQuads<1, 2, 0, 2>(n0, ShuffleQuads<3, 3, 0, 0>(p0, p1));  // n0y n0z p1x p1y
    o[2] = ShuffleQuads<0, 2, 0, 1>(ShuffleQuads<1, 1, 3, 3>(p1, n0), n1);  // p1z n1x n1y n1z
  } else {
    const Vec p1 = LoadQuads(p + 16, pg), p2 = LoadQuads(p + 32, pg);
    const Vec n1 = LoadQuads(n + 16, ng), n2 = LoadQuads(n + 32, ng);
    o[0] = ShuffleQuads<2, 3, 0, 2>(p1, ShuffleQuads<0, 0, 2, 2>(p2, n1));  // p2x p2y p2z n2x
    o[1] = ShuffleQuads<0, 2, 1, 2>(ShuffleQuads<3, 3, 0, 0>(n1, n2), p2);  // n2y n2z p3x p3y
    o[2] = ShuffleQuads<0, 2, 2, 3>(ShuffleQuads<3, 3, 1, 1>(p2, n2), n2);  // p3z n3x n3y n3z
  }
}

// streams 1 and 2: a 16-byte element then an 8-byte one, B = [b0 b1] [b2 b3]
template <int kHalf>
[[gnu::always_inline]] inline void WideNarrowHalf(const Stream1& s, int32_t i, Vec* o) {
  const int64_t as = s.first.stride;
  const unsigned char* a = s.first.base + i * as + 2 * kHalf * as;
  const unsigned char* b = s.second.base + i * s.second.stride + 16 * kHalf;
  const int64_t ag = kGroup * as, bg = kGroup * s.second.stride;
  const Vec a0 = LoadQuads(a, ag), a1 = LoadQuads(a + as, ag), b0 = LoadQuads(b, bg);
  o[0] = a0;
  o[1] = ShuffleQuads<0, 1, 0, 1>(b0, a1);
  o[2] = ShuffleQuads<2, 3, 2, 3>(a1, b0);
}

// a group's whole records, o[k] holding bytes 16k to 16k + 15 of them
[[gnu::always_inline]] inline void PositionNormalRecords(const Stream0& s, int32_t i, Vec (&o)[6]) {
  PositionNormalHalf<0>(s, i, o);
  PositionNormalHalf<1>(s, i, o + 3);
}

[[gnu::always_inline]] inline void WideNarrowRecords(const Stream1& s, int32_t i, Vec (&o)[6]) {
  WideNarrowHalf<0>(s, i, o);
  WideNarrowHalf<1>(s, i, o + 3);
}

template <bool kBackToBack>
void PackPositionNormal(const Stream0& s, int32_t i) {
  Vec o[6];
  PositionNormalRecords(s, i, o);
  StoreRecords<kBackToBack>(s.base + i * s.stride, s.stride, o);
}

template <bool kBackToBack>
void PackWideNarrow(const Stream1& s, int32_t i) {
  Vec o[6];
  WideNarrowRecords(s, i, o);
  StoreRecords<kBackToBack>(s.base + i * s.stride, s.stride, o);
}

// kPack is a template argument so that it inlines into the loop
template <class S, void (*kPack)(const S&, int32_t)>
void PackedRun(const S& s, int32_t begin, int32_t end) {
  ForLanes(begin, end, [&](auto lanes, int32_t i) {
    if constexpr (kLanesOf<decltype(lanes)> == 1) {
      s.WriteVertex(i);
    } else {
      kPack(s, i);
    }
  });
}

template <class S>
void StridedRun(const S& s, int32_t begin, int32_t end) {
  for (int32_t i = begin; i < end; ++i) s.WriteVertex(i);
}

template <bool kBackToBack>
void WritePacked(const Stream0& s, int32_t begin, int32_t end) {
  PackedRun<Stream0, PackPositionNormal<kBackToBack>>(s, begin, end);
}

template <bool kBackToBack>
void WritePacked(const Stream1& s, int32_t begin, int32_t end) {
  PackedRun<Stream1, PackWideNarrow<kBackToBack>>(s, begin, end);
}

// packed inputs take the shuffle networks whenever the stream's records do not overlap each other
template <class S>
void WriteStream(const S& s, int32_t begin, int32_t end) {
  if (!s.InputsPacked() || s.stride < kRecordBytes) return StridedRun(s, begin, end);
  if (s.stride == kRecordBytes) return WritePacked<true>(s, begin, end);
  WritePacked<false>(s, begin, end);
}

bool Disjoint(uintptr_t lowA, uintptr_t highA, uintptr_t lowB, uintptr_t highB) {
  return highA <= lowB || highB <= lowA;
}

// How the three streams' bytes in a batch meet: not at all (each span apart from the others);
// interleaved, with one positive stride for all three and each vertex's records inside one
// stride, so that no two vertices write the same byte (the streams share cache lines, and may
// share bytes within a vertex); or overlapping. Interleaved streams can be written a group of
// vertices at a time, stream by stream: a byte then ends with the last stream of its own vertex
// that covers it, as it does in the per-vertex order.
enum class StreamLayout { kApart, kInterleaved, kOverlapping };

StreamLayout Layout(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t begin, int32_t end) {
  uintptr_t low0, high0, low1, high1, low2, high2;
  s0.Span(begin, end, &low0, &high0);
  s1.Span(begin, end, &low1, &high1);
  s2.Span(begin, end, &low2, &high2);
  if (Disjoint(low0, high0, low1, high1) && Disjoint(low0, high0, low2, high2) && Disjoint(low1, high1, low2, high2)) {
    return StreamLayout::kApart;
  }
  if (s0.stride != s1.stride || s0.stride != s2.stride || s0.stride <= 0) return StreamLayout::kOverlapping;
  const uintptr_t bases[3] = {reinterpret_cast<uintptr_t>(s0.base), reinterpret_cast<uintptr_t>(s1.base),
                              reinterpret_cast<uintptr_t>(s2.base)};
  uintptr_t lowest = bases[0], highest = bases[0];
  for (int k = 1; k < 3; ++k) {
    if (bases[k] < lowest) lowest = bases[k];
    if (bases[k] > highest) highest = bases[k];
  }
  return highest - lowest + kRecordBytes <= static_cast<uintptr_t>(s0.stride) ? StreamLayout::kInterleaved
                                                                               : StreamLayout::kOverlapping;
}

// every vertex writes stream 0, 1 and 2 in turn
void VertexRun(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t begin, int32_t end) {
  for (int32_t i = begin; i < end; ++i) {
    s0.WriteVertex(i);
    s1.WriteVertex(i);
    s2.WriteVertex(i);
  }
}

// ---- the 72-byte vertex ---------------------------------------------------------------------------
//
// With stream 1 at 24 bytes and stream 2 at 48 bytes of stream 0, stride 72, a group's four
// vertices are 288 contiguous bytes: 36 eight-byte halves, vertex v's being stream 0's record v,
// then stream 1's, then stream 2's, three halves each. They are stored as 18 whole 16-byte chunks,
// each put together from two halves of the streams' records by one shuffle, instead of a 16-byte
// and an 8-byte store per record.

// chunk c of each group's vertices from its half of the records' quads h[stream][quad - 3 * half]
template <int kChunk>
inline Vec VertexChunk(const Vec (&h)[3][3]) {
  // output half x: vertex x / 9, stream (x % 9) / 3, half 3 * vertex + x % 3 of that stream's records
  constexpr int kLow = 2 * kChunk, kHigh = kLow + 1, kFirstQuad = 3 * (kChunk / 9);
  constexpr int kLowStream = kLow % 9 / 3, kLowHalf = 3 * (kLow / 9) + kLow % 3;
  constexpr int kHighStream = kHigh % 9 / 3, kHighHalf = 3 * (kHigh / 9) + kHigh % 3;
  return ShuffleHalves<kLowHalf % 2, kHighHalf % 2>(h[kLowStream][kLowHalf / 2 - kFirstQuad],
                                                    h[kHighStream][kHighHalf / 2 - kFirstQuad]);
}

// chunks c and c + 1 of each group, the groups 288 bytes (72 floats) apart
template <int kChunk>
inline void StoreChunkPair(unsigned char* out, Vec a, Vec b) {
  StoreQuadPair(reinterpret_cast<float*>(out + 16 * kChunk), 72, a, b);
}

// the pairs from chunk kFirst on
template <int kFirst, int... kPair>
inline void StoreChunkPairs(unsigned char* out, const Vec (&h)[3][3], std::integer_sequence<int, kPair...>) {
  (StoreChunkPair<kFirst + 2 * kPair>(out, VertexChunk<kFirst + 2 * kPair>(h), VertexChunk<kFirst + 2 * kPair + 1>(h)),
   ...);
}

// Chunks 0 to 8 come from vertices 0 and 1, chunks 9 to 17 from 2 and 3: one half of the records at
// a time keeps fewer registers live.
void PackVertices(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t i) {
  unsigned char* out = s0.base + i * s0.stride;
  Vec h[3][3];
  PositionNormalHalf<0>(s0, i, h[0]);
  WideNarrowHalf<0>(s1, i, h[1]);
  WideNarrowHalf<0>(s2, i, h[2]);
  StoreChunkPairs<0>(out, h, std::make_integer_sequence<int, 4>());
  const Vec chunk8 = VertexChunk<8>(h);
  PositionNormalHalf<1>(s0, i, h[0]);
  WideNarrowHalf<1>(s1, i, h[1]);
  WideNarrowHalf<1>(s2, i, h[2]);
  StoreChunkPair<8>(out, chunk8, VertexChunk<9>(h));
  StoreChunkPairs<10>(out, h, std::make_integer_sequence<int, 4>());
}

// In avx2 this measured 24.1-24.6 us for 16K vertices against 28.7-31.7 for the records' own 16-
// and 8-byte stores, and 24.6-24.8 for the same chunks put together and stored one quad at a time.
bool VertexContiguous(const Stream0& s0, const Stream1& s1, const Stream2& s2) {
  return s0.stride == 3 * kRecordBytes && s1.base == s0.base + kRecordBytes && s2.base == s0.base + 2 * kRecordBytes;
}

// each vertex's records at their own places, stream by stream
void PackRecords(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t i) {
  PackPositionNormal<false>(s0, i);
  PackWideNarrow<false>(s1, i);
  PackWideNarrow<false>(s2, i);
}

// kPack is a template argument so that it inlines into the loop
template <void (*kPack)(const Stream0&, const Stream1&, const Stream2&, int32_t)>
void GroupRun(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t begin, int32_t end) {
  ForLanes(begin, end, [&](auto lanes, int32_t i) {
    if constexpr (kLanesOf<decltype(lanes)> == 1) {
      EndWideRegisters();
      VertexRun(s0, s1, s2, i, i + 1);
    } else {
      kPack(s0, s1, s2, i);
    }
  });
}

// interleaved streams: the three networks per group, so that each vertex's records are written
// together (one pass per stream would fetch and write back every cache line three times)
void InterleavedRun(const Stream0& s0, const Stream1& s1, const Stream2& s2, int32_t begin, int32_t end) {
  if (VertexContiguous(s0, s1, s2)) return GroupRun<PackVertices>(s0, s1, s2, begin, end);
  GroupRun<PackRecords>(s0, s1, s2, begin, end);
}

}  // namespace

void RunVertexInterleaveJob(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  const VertexInterleaveJob& job = *static_cast<const VertexInterleaveJob*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    const Input positions{static_cast<const unsigned char*>(job.positions.base), job.positions.stride, true};
    const Stream0 s0{static_cast<unsigned char*>(job.stream0.base), job.stream0.stride, positions,
                     ReadInput(job.normals, kZeros)};
    const Stream1 s1{static_cast<unsigned char*>(job.stream1.base), job.stream1.stride, ReadInput(job.colors, kOnes),
                     ReadInput(job.texCoords, kZeros)};
    const Stream2 s2{static_cast<unsigned char*>(job.stream2.base), job.stream2.stride,
                     ReadInput(job.attribute16, kZeros), ReadInput(job.attribute8, kZeros)};
    const StreamLayout layout = Layout(s0, s1, s2, begin, end);
    if (layout == StreamLayout::kApart) {
      WriteStream(s0, begin, end);
      WriteStream(s1, begin, end);
      WriteStream(s2, begin, end);
      return;
    }
    const bool packed = s0.InputsPacked() && s1.InputsPacked() && s2.InputsPacked();
    if (layout == StreamLayout::kInterleaved && packed) return InterleavedRun(s0, s1, s2, begin, end);
    VertexRun(s0, s1, s2, begin, end);
  });
}

}  // namespace rerez::REREZ_BUILD_NS
