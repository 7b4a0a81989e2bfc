// convolution.cpp: the causal direct convolution, vectorised across outputs with each output's taps in order.
#include "lipsync/convolution.h"

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS::algorithm {
namespace {

// independent accumulator vectors per run of outputs: enough to cover the latency of the fused
// multiply-add, few enough to stay in registers with the tap weight
constexpr int kAccumulators = 8;

// where each phase starts in a phase-grouped copy of length = whole * step + rest samples
struct PhaseLayout {
  int32_t step;
  int32_t whole;
  int32_t rest;
  int32_t Start(int32_t phase) const { return phase * whole + (phase < rest ? phase : rest); }
  int32_t Count(int32_t phase) const { return whole + (phase < rest ? 1 : 0); }
};

PhaseLayout LayoutOf(int32_t length, int32_t step) { return PhaseLayout{step, length / step, length % step}; }

// Walks the taps j = 0, 1, 2, ...: tap j of computed output m (sample m * step) reads sample
// m * step - j, which sits at grouped[offset + m] for every m >= first = ceil(j / step). With
// kEveryOutput (step 1) that is simply offset = -j, known to the compiler.
template <bool kEveryOutput>
struct TapCursor {
  PhaseLayout layout;
  int32_t phase = 0;
  int32_t first = 0;
  int32_t offset = 0;

  void Next() {
    if (kEveryOutput) {
      ++first;
      offset = -first;
      return;
    }
    if (phase == 0) {
      phase = layout.step - 1;
      ++first;
    } else {
      --phase;
    }
    offset = layout.Start(phase) - first;
  }
};

template <class V>
inline V LoadEvery(const float* p, int32_t step) {
  if (step == 1) return Load<V>(p);
  float lanes[kLanesOf<V>];
  for (int l = 0; l < kLanesOf<V>; ++l) lanes[l] = p[static_cast<int64_t>(l) * step];
  return Load<V>(lanes);
}

// stores lanes l >= skip to p[l * step]
template <class V>
inline void StoreEvery(float* p, int32_t step, V value, int32_t skip) {
  if (step == 1 && skip <= 0) return Store(p, value);
  float lanes[kLanesOf<V>];
  Store(lanes, value);
  for (int l = skip > 0 ? skip : 0; l < kLanesOf<V>; ++l) p[static_cast<int64_t>(l) * step] = lanes[l];
}

// One run's accumulators: acc[u] holds computed outputs mu .. mu + lanes - 1 with mu = m0 + u *
// lanes. Tap j reaches every lane of acc[u] while j <= mu * step, some of its lanes (the later
// ones) while j <= (mu + lanes - 1) * step, and none after that. Those bounds rise with u, and
// the taps that reach only some lanes of acc[u] all come before the first tap that reaches only
// some lanes of acc[u + 1], so the taps split into segments where acc[0 .. s) are finished,
// acc[s] is the one accumulator with lanes left out, and acc[s + 1 ..] take every lane: only one
// accumulator per tap pays for the lanes it leaves out. Each accumulator still takes its taps in
// increasing j.
template <bool kEveryOutput, int kRun, class V>
struct RunState {
  static constexpr int32_t kWidth = kLanesOf<V>;
  V acc[kRun];
  TapCursor<kEveryOutput> tap;
  int32_t j;
  const float* grouped;
  const float* blockStart;
  const float* kernel;
  int32_t kernelLength;
  int32_t m0;
  int32_t step;

  int32_t Start(int u) const { return m0 + u * kWidth; }
  int32_t Clamp(int64_t end) const { return end < kernelLength ? static_cast<int32_t>(end) : kernelLength; }
  // the end of the taps that reach every lane of acc[u], and of those that reach any
  int32_t EveryLaneEnd(int u) const { return Clamp(static_cast<int64_t>(Start(u)) * step + 1); }
  int32_t SomeLaneEnd(int u) const { return Clamp(static_cast<int64_t>(Start(u) + kWidth - 1) * step + 1); }

  // taps up to end for acc[kFrom ..], every lane of which has its sample
  template <int kFrom>
  [[gnu::always_inline]] void EveryLane(int32_t end) {
    for (; j < end; ++j, tap.Next()) {
      const V weight = Set<V>(kernel[j]);
      const float* samples = grouped + tap.offset + m0;
      for (int u = kFrom; u < kRun; ++u) acc[u] = MulAdd(weight, Load<V>(samples + u * kWidth), acc[u]);
    }
  }

  // taps up to end where acc[kPartial] takes only its lanes from tap.first on (the lanes below keep
  // their sums; what they load is another phase's sample or, before the block, blockStart's
  // padding) and acc[kPartial + 1 ..] take every lane
  template <int kPartial>
  [[gnu::always_inline]] void SomeLanes(int32_t end) {
    const int32_t mp = Start(kPartial);
    for (; j < end; ++j, tap.Next()) {
      const V weight = Set<V>(kernel[j]);
      const int32_t at = tap.offset + mp;
      const V sum = MulAdd(weight, Load<V>(at >= 0 ? grouped + at : blockStart + at), acc[kPartial]);
      acc[kPartial] = Select(LessEqual(Set<V>(static_cast<float>(tap.first)), IndexAsFloat<V>(mp)), sum, acc[kPartial]);
      const float* samples = grouped + tap.offset + m0;
      for (int u = kPartial + 1; u < kRun; ++u) acc[u] = MulAdd(weight, Load<V>(samples + u * kWidth), acc[u]);
    }
  }

  // the segments from the one where acc[kSegment] leaves lanes out to the end of the kernel
  template <int kSegment>
  [[gnu::always_inline]] void Segments() {
    if constexpr (kSegment < kRun) {
      SomeLanes<kSegment>(SomeLaneEnd(kSegment));
      if constexpr (kSegment + 1 < kRun) EveryLane<kSegment + 1>(EveryLaneEnd(kSegment + 1));
      Segments<kSegment + 1>();
    }
  }
};

// Computed outputs m0 .. m0 + kRun * lanes - 1, each summing its taps in increasing j from its
// incoming value; only those from storeFrom on are stored.
template <bool kEveryOutput, int kRun, class V>
inline void AccumulateRun(float* output, const float* grouped, const float* blockStart, PhaseLayout layout,
                          const float* kernel, int32_t kernelLength, int32_t m0, int32_t storeFrom) {
  constexpr int32_t kWidth = kLanesOf<V>;
  const int32_t step = kEveryOutput ? 1 : layout.step;
  RunState<kEveryOutput, kRun, V> run{{}, TapCursor<kEveryOutput>{layout}, 0, grouped, blockStart, kernel,
                                      kernelLength, m0, step};
  for (int u = 0; u < kRun; ++u)
    run.acc[u] = LoadEvery<V>(output + static_cast<int64_t>(m0 + u * kWidth) * step, step);
  run.template EveryLane<0>(run.EveryLaneEnd(0));
  if (run.j < kernelLength) run.template Segments<0>();
  for (int u = 0; u < kRun; ++u) {
    const int32_t mu = m0 + u * kWidth;
    StoreEvery(output + static_cast<int64_t>(mu) * step, step, run.acc[u], storeFrom - mu);
  }
}

template <bool kEveryOutput>
void AddConvolutionRuns(float* output, const float* groupedInput, PhaseLayout layout, const float* kernel,
                        int32_t kernelLength) {
  // the first samples behind a vector of zeros: a vector of the first outputs may then load from
  // up to kLanes - 1 samples before the block (lanes it does not use)
  float padding[2 * kLanes];
  const int32_t length = layout.step * layout.whole + layout.rest;
  for (int32_t i = 0; i < 2 * kLanes; ++i)
    padding[i] = i >= kLanes && i - kLanes < length ? groupedInput[i - kLanes] : 0.0f;
  const float* blockStart = padding + kLanes;
  const int32_t outputs = layout.Count(0);
  constexpr int32_t kRunOutputs = kAccumulators * kLanes;
  int32_t m = 0;
  for (; outputs - m >= kRunOutputs; m += kRunOutputs)
    AccumulateRun<kEveryOutput, kAccumulators, Vec>(output, groupedInput, blockStart, layout, kernel, kernelLength, m,
                                                    m);
  if (m == outputs) return;
  if (m > 0) {
    // the last outputs as one more full run ending at the last output: the lanes it shares with
    // the run before are computed again (from values that run already stored) and not stored
    AccumulateRun<kEveryOutput, kAccumulators, Vec>(output, groupedInput, blockStart, layout, kernel, kernelLength,
                                                    outputs - kRunOutputs, m);
    return;
  }
  ForLanes(0, outputs, [&](auto lane, int32_t m0) {
    AccumulateRun<kEveryOutput, 1, decltype(lane)>(output, groupedInput, blockStart, layout, kernel, kernelLength, m0,
                                                   m0);
  });
}

}  // namespace

void GroupByPhase(float* grouped, const float* source, int32_t length, int32_t step) {
  if (length <= 0) return;
  const PhaseLayout layout = LayoutOf(length, step);
  for (int32_t phase = 0; phase < step; ++phase) {
    float* to = grouped + layout.Start(phase);
    const int32_t count = layout.Count(phase);
    for (int32_t p = 0; p < count; ++p) to[p] = source[static_cast<int64_t>(p) * step + phase];
  }
}

void AddConvolution(float* output, int32_t length, const float* groupedInput, const float* kernel, int32_t kernelLength,
                    int32_t step) {
  if (length <= 0 || kernelLength <= 0) return;
  const PhaseLayout layout = LayoutOf(length, step);
  if (step == 1) {
    AddConvolutionRuns<true>(output, groupedInput, layout, kernel, kernelLength);
  } else {
    AddConvolutionRuns<false>(output, groupedInput, layout, kernel, kernelLength);
  }
}

}  // namespace rerez::REREZ_BUILD_NS::algorithm
