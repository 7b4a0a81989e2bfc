// fft.cpp: FFT (recursive radix-2 decimation in time) and MagnitudeSpectrum.
#include "lipsync/fft.h"

#include <string.h>

#include "frame/kernels.h"
#include "frame/scratch.h"
#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

namespace {

constexpr float kMinusTwoPi = -6.2831855f;

// Every node at one depth of the recursion has the same length (each level halves its own), so
// the twiddles of a depth are the same in all of its 2^depth nodes. The deepest levels have the
// most nodes and the fewest twiddles: their cosines and sines are evaluated once per transform,
// by the same code and from the same angles as the butterflies would, and looked up in every
// node. The table is filled by ForLanes over [0, half), as the butterflies run, so every k gets
// the same SLEEF form (a vector lane or the one-lane remainder, which can differ in the last bit).
// The values are therefore exactly those of evaluating them afresh; only the repeats go.
constexpr int32_t kTableFloats = 256;  // per component: 2 KiB on the stack covers lengths <= 512
constexpr int32_t kMaxDepth = 32;

struct TwiddleTable {
  float cosines[kTableFloats];
  float sines[kTableFloats];
  int32_t offset[kMaxDepth];  // where a depth's twiddles start, -1 when it evaluates its own
};

// c = cos θ and s = sin θ with θ = ((float)k * -2π) / (float)length, per lane, each evaluated
// on its own (no combined sine-cosine, no recurrence from other twiddles): stored profiles were
// made with these values
template <class V>
inline void Twiddle(int32_t k, float length, V* c, V* s) {
  const V theta = Div(Mul(IndexAsFloat<V>(k), Set<V>(kMinusTwoPi)), Set<V>(length));
  *c = Cos(theta);
  *s = Sin(theta);
}

// one butterfly: low = even + odd * w, high = even - odd * w with w = c + i s; each product
// rounded, then the difference or sum: no fusion here in either build
template <class V>
inline void Butterfly(V eRe, V eIm, V oRe, V oIm, V c, V s, float* lowRe, float* lowIm, float* highRe, float* highIm) {
  const V tr = Sub(Mul(oRe, c), Mul(oIm, s));
  const V ti = Add(Mul(oRe, s), Mul(oIm, c));
  Store(lowRe, Add(eRe, tr));
  Store(lowIm, Add(eIm, ti));
  Store(highRe, Sub(eRe, tr));
  Store(highIm, Sub(eIm, ti));
}

// the twiddles of a level of this length, k in [0, length / 2), over the lanes its combine loop uses
void StoreTwiddles(int32_t length, float* cosines, float* sines) {
  ForLanes(0, length >> 1, [&](auto lanes, int32_t k) {
    using V = decltype(lanes);
    V c, s;
    Twiddle<V>(k, static_cast<float>(length), &c, &s);
    Store(cosines + k, c);
    Store(sines + k, s);
  });
}

// fills the table from the deepest level up, as far as it goes
void FillTwiddleTable(int32_t n, TwiddleTable* table) {
  int32_t depths = 0;
  for (int32_t length = n; length >= 2; length >>= 1) table->offset[depths++] = -1;
  int32_t used = 0;
  for (int32_t depth = depths - 1; depth >= 0; --depth) {
    const int32_t length = n >> depth;
    const int32_t half = length >> 1;
    if (used + half > kTableFloats) break;
    table->offset[depth] = used;
    float* cosines = table->cosines + used;
    float* sines = table->sines + used;
    StoreTwiddles(length, cosines, sines);
    used += half;
  }
}

// The halves of every level down one path of the recursion, taken from the host as one block:
// depth d's four halves (evenRe, evenIm, oddRe, oddIm) sit one after the other at floats +
// offset[d], each half the length of a node of that depth. Sibling nodes of a depth run one after
// the other, so they share their depth's slice: the block is what the recursion holds at its
// deepest point, at most 16 * N bytes.
struct HalvesBlock {
  float* floats;
  int64_t offset[kMaxDepth];
};

// floats of the block for a transform of length n, filling offsets depth by depth
int64_t LayOutHalves(int32_t n, HalvesBlock* block) {
  int64_t used = 0;
  for (int32_t depth = 0, length = n; length >= 2; length >>= 1, ++depth) {
    block->offset[depth] = used;
    used += int64_t{4} * (length >> 1);
  }
  return used;
}

void Transform(float* re, float* im, int32_t n, int32_t depth, const TwiddleTable& table, const HalvesBlock& block) {
  if (n < 2) return;
  const int32_t half = n >> 1;
  // the split below writes every element of the four halves before anything reads them
  float* evenRe = block.floats + block.offset[depth];
  float* evenIm = evenRe + half;
  float* oddRe = evenIm + half;
  float* oddIm = oddRe + half;

  // split; for an odd n element n - 1 goes into neither half and keeps its value
  ForLanes(0, half, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    V even, odd;
    LoadDeinterleaved(re + 2 * i, &even, &odd);
    Store(evenRe + i, even);
    Store(oddRe + i, odd);
    LoadDeinterleaved(im + 2 * i, &even, &odd);
    Store(evenIm + i, even);
    Store(oddIm + i, odd);
  });

  Transform(evenRe, evenIm, half, depth + 1, table, block);
  Transform(oddRe, oddIm, half, depth + 1, table, block);

  // combine; θ divides by this level's own n, odd or not
  const float length = static_cast<float>(n);
  const int32_t offset = table.offset[depth];
  const float* cosines = offset >= 0 ? table.cosines + offset : nullptr;
  const float* sines = offset >= 0 ? table.sines + offset : nullptr;
  ForLanes(0, half, [&](auto lanes, int32_t k) {
    using V = decltype(lanes);
    V c, s;
    if (cosines != nullptr) {
      c = Load<V>(cosines + k);
      s = Load<V>(sines + k);
    } else {
      Twiddle<V>(k, length, &c, &s);
    }
    Butterfly(Load<V>(evenRe + k), Load<V>(evenIm + k), Load<V>(oddRe + k), Load<V>(oddIm + k), c, s, re + k,
              im + k, re + k + half, im + k + half);
  });
}

// ---- short transforms, level by level ------------------------------------------------------------
//
// The recursion's values do not depend on where its levels keep them. For a short transform the
// arithmetic therefore runs one depth at a time over every node of the depth in two stack buffers,
// taking nothing from the host, so that the deep levels, whose nodes hold one, two or five butterflies, fill whole vectors. Every
// butterfly computes exactly the recursion's expressions from the same operands with the same
// twiddles (filled per depth by ForLanes over [0, half), as the recursion's combine loop runs),
// so the result is the recursion's, bit for bit.
//
// Layout: all nodes of a depth d have the same length L (each level halves its own). With P = 2^d
// nodes, element k of node j sits at k * P + j. The children of node j are 2j and 2j + 1 of depth
// d + 1, so element k of both sits at 2(k * P + j) and one after it: a butterfly's even and odd
// operands are a deinterleaved pair, and its two results land at q and q + half * P for
// q = k * P + j. Before its node transforms, element i of node j holds input[i * P + rev_d(j)]
// (rev_d reverses the d low bits): the split's even/odd choices, read from the top. That is where
// the leaves (length 1) and the last element of an odd node (which no split passes down) come
// from.

constexpr int32_t kLevelsMaxDepth = 10;  // 2^9 leaves for N <= 512

// the butterflies of depth d: P = 2^d nodes of length, reading the children's values from src and
// writing the nodes' values to dst (both in the layout above); the last element of an odd node
// is left to the caller
void CombineDepth(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t d, int32_t length,
                  const float* cosines, const float* sines) {
  const int32_t nodes = int32_t{1} << d;
  const int32_t half = length >> 1;
  const int32_t count = half * nodes;
  ForLanes(0, count, [&](auto lanes, int32_t q) {
    using V = decltype(lanes);
    constexpr int32_t kWidth = kLanesOf<V>;
    V c, s;
    if (nodes == 1) {
      // the top level: lane l is k = q + l
      c = Load<V>(cosines + q);
      s = Load<V>(sines + q);
    } else if (nodes >= kWidth) {
      // all lanes in one k = q / nodes: q is a multiple of kWidth, and so is nodes
      c = Set<V>(cosines[q >> d]);
      s = Set<V>(sines[q >> d]);
    } else {
      float laneCos[kWidth], laneSin[kWidth];
      for (int32_t l = 0; l < kWidth; ++l) {
        laneCos[l] = cosines[(q + l) >> d];
        laneSin[l] = sines[(q + l) >> d];
      }
      c = Load<V>(laneCos);
      s = Load<V>(laneSin);
    }
    V eRe, oRe, eIm, oIm;
    LoadDeinterleaved(srcRe + 2 * q, &eRe, &oRe);
    LoadDeinterleaved(srcIm + 2 * q, &eIm, &oIm);
    Butterfly(eRe, eIm, oRe, oIm, c, s, dstRe + q, dstIm + q, dstRe + q + count, dstIm + q + count);
  });
}

// The twiddles of every depth, top first, depth d's from offset[d]. Where a depth's parent has an
// even length L, the depth's own length is L / 2 and its angle for k, (k * -2π) / (L / 2), is the
// parent's for 2k, ((2k) * -2π) / L, exactly (doubling and halving round nothing), so the value
// is the parent's wherever both take the same SLEEF form (a vector lane, or the one-lane
// remainder of ForLanes); elsewhere it is evaluated.
void StoreDepthTwiddles(const int32_t* lengths, int32_t depths, float* cosines, float* sines, int32_t* offset) {
  int32_t used = 0;
  for (int32_t d = 0; d < depths; ++d) {
    offset[d] = used;
    const int32_t length = lengths[d];
    const int32_t half = length >> 1;
    float* c = cosines + used;
    float* s = sines + used;
    used += half;
    if (d == 0 || (lengths[d - 1] & 1) != 0) {
      StoreTwiddles(length, c, s);
      continue;
    }
    const float* parentC = cosines + offset[d - 1];
    const float* parentS = sines + offset[d - 1];
    const int32_t parentVectorEnd = (lengths[d - 1] >> 1) / kLanes * kLanes;
    ForLanes(0, half, [&](auto lanes, int32_t k) {
      using V = decltype(lanes);
      constexpr int32_t kWidth = kLanesOf<V>;
      V cv, sv;
      if constexpr (kWidth > 1) {
        if (2 * (k + kWidth - 1) < parentVectorEnd) {
          V odd;
          LoadDeinterleaved(parentC + 2 * k, &cv, &odd);
          LoadDeinterleaved(parentS + 2 * k, &sv, &odd);
        } else {
          Twiddle<V>(k, static_cast<float>(length), &cv, &sv);
        }
      } else if (2 * k >= parentVectorEnd) {
        cv = One{parentC[2 * k]};
        sv = One{parentS[2 * k]};
      } else {
        Twiddle<V>(k, static_cast<float>(length), &cv, &sv);
      }
      Store(c + k, cv);
      Store(s + k, sv);
    });
  }
}

void TransformByLevels(float* re, float* im, int32_t n) {
  int32_t lengths[kLevelsMaxDepth + 1];
  int32_t leafDepth = 0;
  for (int32_t length = n; length >= 2; length >>= 1) lengths[leafDepth++] = length;
  lengths[leafDepth] = 1;
  const int32_t leaves = int32_t{1} << leafDepth;

  // reversed[j] = rev_D(j) for the leaf depth D; rev_d(j) = reversed[j << (D - d)]
  int16_t reversed[int32_t{1} << (kLevelsMaxDepth - 1)];
  reversed[0] = 0;
  for (int32_t d = 0; d < leafDepth; ++d) {
    const int32_t nodes = int32_t{1} << d;
    for (int32_t j = nodes - 1; j >= 0; --j) {
      reversed[2 * j + 1] = static_cast<int16_t>(reversed[j] + nodes);
      reversed[2 * j] = reversed[j];
    }
  }

  float bufferRe[2][kFftByLevelsMax], bufferIm[2][kFftByLevelsMax];
  float cosines[kFftByLevelsMax], sines[kFftByLevelsMax];
  int32_t twiddlesAt[kLevelsMaxDepth];
  StoreDepthTwiddles(lengths, leafDepth, cosines, sines, twiddlesAt);
  int32_t current = 0;
  for (int32_t j = 0; j < leaves; ++j) {
    bufferRe[0][j] = re[reversed[j]];
    bufferIm[0][j] = im[reversed[j]];
  }
  for (int32_t d = leafDepth - 1; d >= 0; --d) {
    const int32_t length = lengths[d];
    const int32_t nodes = int32_t{1} << d;
    const bool last = d == 0;
    float* dstRe = last ? re : bufferRe[1 - current];
    float* dstIm = last ? im : bufferIm[1 - current];
    CombineDepth(bufferRe[current], bufferIm[current], dstRe, dstIm, d, length, cosines + twiddlesAt[d],
                 sines + twiddlesAt[d]);
    // an odd node's last element keeps the value its parent's split gave it; at the top that is
    // the input's own last element, which stays where it is
    if ((length & 1) != 0 && !last) {
      const int32_t at = (length - 1) * nodes;
      for (int32_t j = 0; j < nodes; ++j) {
        const int32_t from = at + reversed[j << (leafDepth - d)];
        dstRe[at + j] = re[from];
        dstIm[at + j] = im[from];
      }
    }
    current = 1 - current;
  }
}

}  // namespace

void FFTByRecursion(float* spectrumRe, float* spectrumIm, int32_t N) {
  if (N < 2) return;
  TwiddleTable table;
  FillTwiddleTable(N, &table);
  HalvesBlock block;
  const int64_t floats = LayOutHalves(N, &block);
  void* buffer = CreateScratchToOverwrite(floats * int64_t{sizeof(float)});
  block.floats = static_cast<float*>(buffer);
  Transform(spectrumRe, spectrumIm, N, 0, table, block);
  FreeScratch(buffer);
}

void FFTByLevels(float* spectrumRe, float* spectrumIm, int32_t N) {
  if (N < 2) return;
  TransformByLevels(spectrumRe, spectrumIm, N);
}

void FFT(float* spectrumRe, float* spectrumIm, int32_t N) {
  if (N <= kFftByLevelsMax) {
    FFTByLevels(spectrumRe, spectrumIm, N);
  } else {
    FFTByRecursion(spectrumRe, spectrumIm, N);
  }
}

void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N) {
  // re and im in one block of two floats per element, re a copy of the data and im zeros; nothing
  // is taken for an empty block, and a negative count is an empty block as well
  if (N <= 0) return;
  const int32_t count = N;
  NativeArray pair = CreateArrayToOverwrite(count, 2 * static_cast<int32_t>(sizeof(float)));
  float* re = ElementsOf<float>(pair);
  float* im = re + count;
  // data is read completely here, so spectrum may be the same array
  memcpy(re, data, static_cast<size_t>(count) * sizeof(float));
  memset(im, 0, static_cast<size_t>(count) * sizeof(float));
  FFT(re, im, count);
  ForLanes(0, count, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    const V r = Load<V>(re + i);
    const V m = Load<V>(im + i);
    Store(spectrum + i, Sqrt(Add(Mul(m, m), Mul(r, r))));
  });
  FreeScratch(pair.buffer);
}

}  // namespace algorithm

void FFT(float* spectrumRe, float* spectrumIm, int32_t N) { algorithm::FFT(spectrumRe, spectrumIm, N); }

void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N) {
  algorithm::MagnitudeSpectrum(data, spectrum, N);
}

}  // namespace rerez::REREZ_BUILD_NS
