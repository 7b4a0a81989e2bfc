// convolution.cpp: the causal direct convolution, vectorised across outputs with each output's taps in order.
#include "lipsync/convolution.h"

#include <string.h>

#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS::algorithm {
namespace {

// Lane i of a vector of outputs runs i * step taps ahead of lane 0, so that at every moment all
// its lanes read the same sample, one broadcast, while their taps are consecutive phase-grouped
// weights, one load. Each lane still takes its own taps in increasing order, one fused
// multiply-add at a time; only the first and last (lanes - 1) * step moments of a run leave lanes
// out, with a blend, and a run's vectors finish one after another as the block's start cuts their
// taps off, so nothing else branches.

// accumulator vectors per run: each takes one broadcast per tap beside the run's one weight load,
// so more of them make the loads fewer per multiply-add, up to what the registers hold
constexpr int kAccumulators = 12;
// taps staged on the stack per pass (with a vector's slack at both ends); longer kernels take
// several passes, each adding its taps to what the passes before stored
constexpr int32_t kStagedFloats = 2048;
constexpr int32_t kPassTaps = kStagedFloats - 2 * (kLanes - 1);
// where a broadcast costs a shuffle, a run first lays out the samples it reads one vector each,
// up to this many (a window longer than that is broadcast as it is read)
constexpr int32_t kWindowSamples = 1024;

// how count taps (or samples) split into step phases: phase r holds r, r + step, r + 2 step, ...
struct PhaseLayout {
  int32_t step;
  int32_t whole;
  int32_t rest;
  int32_t Start(int32_t phase) const { return phase * whole + (phase < rest ? phase : rest); }
  int32_t Count(int32_t phase) const { return whole + (phase < rest ? 1 : 0); }
};

PhaseLayout LayoutOf(int32_t count, int32_t step) { return PhaseLayout{step, count / step, count % step}; }

// The taps first .. first + count - 1 of a pass grouped by phase: tap first + r + step * v at
// origin()[layout.Start(r) + v]. The weights of moment s, lane i taking tap s + i * step, are then
// origin()[Start(s mod step) + floor(s / step) + i], consecutive; lanes whose tap lies outside the
// pass read a neighbouring phase or the zeroed slack and are left out.
struct StagedTaps {
  float weights[kStagedFloats];
  PhaseLayout layout;
  int32_t first;
  int32_t count;
  const float* origin() const { return weights + (kLanes - 1); }
};

void Stage(StagedTaps& staged, const float* kernel, int32_t first, int32_t count, int32_t step) {
  staged.layout = LayoutOf(count, step);
  staged.first = first;
  staged.count = count;
  memset(staged.weights, 0, (kLanes - 1) * sizeof(float));
  memset(staged.weights + (kLanes - 1) + count, 0, (kLanes - 1) * sizeof(float));
  float* to = staged.weights + (kLanes - 1);
  for (int32_t phase = 0; phase < step; ++phase) {
    const float* from = kernel + first + phase;
    const int32_t n = staged.layout.Count(phase);
    for (int32_t v = 0; v < n; ++v) to[v] = from[static_cast<int64_t>(v) * step];
    to += n;
  }
}

// the weights of moment s = -(lanes - 1) * step, -(lanes - 1) * step + 1, ...
template <int kStep>
struct WeightCursor {
  const float* row;
  int32_t phase;
  PhaseLayout layout;

  WeightCursor(const StagedTaps& staged, int32_t width) : layout(staged.layout) {
    phase = 0;
    row = staged.origin() - (width - 1);
  }
  void Next() {
    if (kStep == 1) {
      ++row;
    } else if (++phase == layout.step) {
      phase = 0;
      row += 1 - layout.Start(layout.step - 1);
    } else {
      row += layout.Count(phase - 1);
    }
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

// One run: acc[a] holds computed outputs m0 + a * lanes + i (sample (m0 + a * lanes + i) * step).
// At moment s its lane i takes pass tap t = s + i * step, which reads sample (m0 + a * lanes) *
// step - first - s for every lane. The tap exists while that sample index is not negative, so
// acc[a] stops after moment end(a) - 1, and those ends rise with a.
template <int kStep, int kRun, class V, bool kLaidOut>
struct RunState {
  static constexpr int32_t kWidth = kLanesOf<V>;
  static constexpr int32_t kSpacing = kLaidOut ? kWidth : 1;  // floats from one sample to the next
  V acc[kRun];
  WeightCursor<kStep> weights;
  const float* samples;  // samples + (a * kWidth * step - s) * kSpacing is acc[a]'s sample at moment s
  int32_t s;
  int32_t step;
  int32_t count;
  int32_t everyLaneEnd;  // moments from 0 up to this one have every lane's tap in the pass
  SquaresInOrder squares;  // a term beside each moment that takes every lane

  int32_t Step() const { return kStep ? kStep : step; }
  static V Sample(const float* at) {
    if constexpr (kLaidOut) return Load<V>(at);
    return Set<V>(*at);
  }

  template <int kFrom>
  [[gnu::always_inline]] void SomeLanes(int32_t end) {
    for (; s < end; ++s, weights.Next()) {
      const V w = Load<V>(weights.row);
      const float* at = samples - s * kSpacing;
      if constexpr (kWidth > 1) {
        // formed here, not held across the loops: the other moments need every register
        const V laneTap = Mul(IndexAsFloat<V>(0), Set<V>(static_cast<float>(Step())));
        const auto taken =
            And(LessEqual(Set<V>(static_cast<float>(-s)), laneTap), Less(laneTap, Set<V>(static_cast<float>(count - s))));
        for (int a = kFrom; a < kRun; ++a)
          acc[a] = Select(taken, MulAdd(w, Sample(at + a * kWidth * Step() * kSpacing), acc[a]), acc[a]);
      }
    }
  }

  template <int kFrom, bool kTakeSquares>
  [[gnu::always_inline]] void EveryLane(int32_t end) {
    for (; s < end; ++s, weights.Next()) {
      const V w = Load<V>(weights.row);
      const float* at = samples - s * kSpacing;
      for (int a = kFrom; a < kRun; ++a) acc[a] = MulAdd(w, Sample(at + a * kWidth * Step() * kSpacing), acc[a]);
      if constexpr (kTakeSquares) squares.TakeNext();
    }
  }

  // the moments up to end with acc[kFrom ..]: lanes left out before moment 0 and after everyLaneEnd
  template <int kFrom>
  [[gnu::always_inline]] void Segment(int32_t end) {
    SomeLanes<kFrom>(end < 0 ? end : 0);
    const int32_t everyEnd = end < everyLaneEnd ? end : everyLaneEnd;
    // a term of the squares beside each moment while any are left, then the moments alone
    const int32_t left = squares.length - squares.next;
    if (s < everyEnd && left > 0) EveryLane<kFrom, true>(everyEnd - s < left ? everyEnd : s + left);
    EveryLane<kFrom, false>(everyEnd);
    SomeLanes<kFrom>(end);
  }

  template <int kFrom>
  [[gnu::always_inline]] void Segments(const int32_t* ends) {
    if constexpr (kFrom < kRun) {
      Segment<kFrom>(ends[kFrom]);
      Segments<kFrom + 1>(ends);
    }
  }
};

// Computed outputs m0 .. m0 + kRun * lanes - 1 take the pass's taps from their incoming values;
// only those from storeFrom on are stored.
// Not inlined into the loop over runs, whose own values would take the registers the
// accumulators need.
template <int kStep, int kRun, class V, bool kLaidOut = false>
[[gnu::noinline]] void AccumulateRun(float* output, const float* input, const StagedTaps& staged, int32_t step, int32_t m0,
                          int32_t storeFrom, SquaresInOrder& squares) {
  constexpr int32_t kWidth = kLanesOf<V>;
  RunState<kStep, kRun, V, kLaidOut> run{{},     WeightCursor<kStep>(staged, kWidth), nullptr, 0, step, staged.count, 0,
                                         squares};
  step = run.Step();
  const int32_t base = m0 * step - staged.first;
  run.samples = input + base;
  alignas(32) float window[kLaidOut ? kWindowSamples * kWidth : 1];
  if constexpr (kLaidOut) {
    // the samples the run reads, from the first tap of acc[0] to the last lane of acc[kRun - 1]
    const int32_t lo = base - (staged.count - 1) > 0 ? base - (staged.count - 1) : 0;
    const int32_t hi = base + (kRun * kWidth - 1) * step;
    for (int32_t q = lo; q <= hi; ++q) Store(window + (q - lo) * kWidth, Set<V>(input[q]));
    run.samples = window + static_cast<int64_t>(base - lo) * kWidth;
  }
  run.s = -(kWidth - 1) * step;
  run.everyLaneEnd = staged.count - (kWidth - 1) * step;
  int32_t ends[kRun];
  for (int a = 0; a < kRun; ++a) {
    const int32_t last = base + a * kWidth * step;
    ends[a] = last + 1 < staged.count ? last + 1 : staged.count;
    run.acc[a] = LoadEvery<V>(output + static_cast<int64_t>(m0 + a * kWidth) * step, step);
  }
  if (ends[0] == staged.count) {
    // past the block's start every accumulator takes every tap: one segment, with no spills of
    // the accumulators between segments that end at once
    run.template Segment<0>(staged.count);
  } else {
    run.template Segments<0>(ends);
  }
  for (int a = 0; a < kRun; ++a) {
    const int32_t ma = m0 + a * kWidth;
    StoreEvery(output + static_cast<int64_t>(ma) * step, step, run.acc[a], storeFrom - ma);
  }
  squares = run.squares;
}

// a run of kRun accumulators for each count of them, so that the block's first outputs take as
// many as they fill
template <int kStep, bool kLaidOut, int kRun = kAccumulators>
void AccumulateLeadingRun(int32_t accumulators, float* output, const float* input, const StagedTaps& staged,
                          int32_t step, SquaresInOrder& squares) {
  if constexpr (kRun > 0) {
    if (accumulators == kRun) return AccumulateRun<kStep, kRun, Vec, kLaidOut>(output, input, staged, step, 0, 0, squares);
    AccumulateLeadingRun<kStep, kLaidOut, kRun - 1>(accumulators, output, input, staged, step, squares);
  }
}

// The outputs that do not fill whole runs go first: the block's start cuts their taps short, so
// a run with fewer accumulators costs little there, and every later run is full. The last full
// run ends at the last output, recomputing (without storing) fewer than a vector of outputs.
template <int kStep, bool kLaidOut>
void AddPass(float* output, int32_t outputs, const float* input, const StagedTaps& staged, int32_t step,
             SquaresInOrder& squares) {
  constexpr int32_t kRunOutputs = kAccumulators * kLanes;
  if (outputs < kRunOutputs) {
    const int32_t vectors = outputs / kLanes;
    if (vectors > 0) AccumulateLeadingRun<kStep, kLaidOut>(vectors, output, input, staged, step, squares);
    const int32_t m = vectors * kLanes;
    if (m == outputs) return;
    if (vectors > 0)
      return AccumulateRun<kStep, 1, Vec, kLaidOut>(output, input, staged, step, outputs - kLanes, m, squares);
    ForLanes(0, outputs, [&](auto lane, int32_t m0) {
      AccumulateRun<kStep, 1, decltype(lane)>(output, input, staged, step, m0, m0, squares);
    });
    return;
  }
  const int32_t leading = (outputs % kRunOutputs + kLanes - 1) / kLanes;
  if (leading > 0) AccumulateLeadingRun<kStep, kLaidOut>(leading, output, input, staged, step, squares);
  for (int32_t m = leading * kLanes; m < outputs; m += kRunOutputs) {
    const int32_t m0 = outputs - m < kRunOutputs ? outputs - kRunOutputs : m;
    AccumulateRun<kStep, kAccumulators, Vec, kLaidOut>(output, input, staged, step, m0, m, squares);
  }
}

template <int kStep>
void AddPasses(float* output, int32_t length, const float* input, const float* kernel, int32_t kernelLength,
               int32_t step, SquaresInOrder& squares) {
  const int32_t outputs = LayoutOf(length, step).Count(0);
  StagedTaps staged;
  for (int32_t first = 0; first < kernelLength && first < length; first += kPassTaps) {
    const int32_t count = kernelLength - first < kPassTaps ? kernelLength - first : kPassTaps;
    Stage(staged, kernel, first, count, step);
    if constexpr (!kBroadcastIsOneLoad) {
      if (count + (kAccumulators * kLanes - 1) * step <= kWindowSamples) {
        AddPass<kStep, true>(output, outputs, input, staged, step, squares);
        continue;
      }
    }
    AddPass<kStep, false>(output, outputs, input, staged, step, squares);
  }
}

}  // namespace

void AddConvolution(float* output, int32_t length, const float* input, const float* kernel, int32_t kernelLength,
                    int32_t step, SquaresInOrder* squares) {
  if (length <= 0 || kernelLength <= 0) return;
  SquaresInOrder none{nullptr, 0};
  SquaresInOrder& carried = squares != nullptr ? *squares : none;
  if (step == 1) {
    AddPasses<1>(output, length, input, kernel, kernelLength, step, carried);
  } else if (step == 3) {
    AddPasses<3>(output, length, input, kernel, kernelLength, step, carried);
  } else {
    AddPasses<0>(output, length, input, kernel, kernelLength, step, carried);
  }
}

}  // namespace rerez::REREZ_BUILD_NS::algorithm
