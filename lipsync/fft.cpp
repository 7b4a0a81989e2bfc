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
    ForLanes(0, half, [&](auto lanes, int32_t k) {
      using V = decltype(lanes);
      V c, s;
      Twiddle<V>(k, static_cast<float>(length), &c, &s);
      Store(cosines + k, c);
      Store(sines + k, s);
    });
    used += half;
  }
}

void Transform(float* re, float* im, int32_t n, int32_t depth, const TwiddleTable& table) {
  if (n < 2) return;
  const int32_t half = n >> 1;
  // four halves per level, in this order and released in the same order: the host sees exactly
  // these calls. They are not zero-filled: the split below writes every element of all four
  // before anything reads them.
  NativeArray evenReArray = CreateFloatsToOverwrite(half);
  NativeArray evenImArray = CreateFloatsToOverwrite(half);
  NativeArray oddReArray = CreateFloatsToOverwrite(half);
  NativeArray oddImArray = CreateFloatsToOverwrite(half);
  float* evenRe = ElementsOf<float>(evenReArray);
  float* evenIm = ElementsOf<float>(evenImArray);
  float* oddRe = ElementsOf<float>(oddReArray);
  float* oddIm = ElementsOf<float>(oddImArray);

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

  Transform(evenRe, evenIm, half, depth + 1, table);
  Transform(oddRe, oddIm, half, depth + 1, table);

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
    const V oRe = Load<V>(oddRe + k);
    const V oIm = Load<V>(oddIm + k);
    const V eRe = Load<V>(evenRe + k);
    const V eIm = Load<V>(evenIm + k);
    // each product rounded, then the difference or sum: no fusion here in either build
    const V tr = Sub(Mul(oRe, c), Mul(oIm, s));
    const V ti = Add(Mul(oRe, s), Mul(oIm, c));
    Store(re + k, Add(eRe, tr));
    Store(im + k, Add(eIm, ti));
    Store(re + k + half, Sub(eRe, tr));
    Store(im + k + half, Sub(eIm, ti));
  });

  FreeScratch(evenReArray.buffer);
  FreeScratch(evenImArray.buffer);
  FreeScratch(oddReArray.buffer);
  FreeScratch(oddImArray.buffer);
}

}  // namespace

void FFT(float* spectrumRe, float* spectrumIm, int32_t N) {
  if (N < 2) return;
  TwiddleTable table;
  FillTwiddleTable(N, &table);
  Transform(spectrumRe, spectrumIm, N, 0, table);
}

void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N) {
  // re then im, released in the same order, also for an empty block (where nothing else happens);
  // a negative count is an empty block as well, not a request for a negative size
  const int32_t count = N > 0 ? N : 0;
  NativeArray reArray = CreateFloats(count);
  NativeArray imArray = CreateFloats(count);
  float* re = ElementsOf<float>(reArray);
  float* im = ElementsOf<float>(imArray);
  // data is read completely here, so spectrum may be the same array
  if (count > 0) memcpy(re, data, static_cast<size_t>(count) * sizeof(float));
  FFT(re, im, count);
  ForLanes(0, count, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    const V r = Load<V>(re + i);
    const V m = Load<V>(im + i);
    Store(spectrum + i, Sqrt(Add(Mul(m, m), Mul(r, r))));
  });
  FreeScratch(reArray.buffer);
  FreeScratch(imArray.buffer);
}

}  // namespace algorithm

void FFT(float* spectrumRe, float* spectrumIm, int32_t N) { algorithm::FFT(spectrumRe, spectrumIm, N); }

void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N) {
  algorithm::MagnitudeSpectrum(data, spectrum, N);
}

}  // namespace rerez::REREZ_BUILD_NS
