// filters_test.cpp: the Hamming window, the sinc low-pass, the cosine transform and LowPassFilter, per build.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/ref/filters_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using host::entries::ApplyHammingWindow;
using host::entries::CosineTransform;
using host::entries::SincLowPassFilter;
using LowPassFn = void (*)(NativeArray*, float, float, float, int32_t);

// A fixed seed gives the same block on every run, so a failure can be repeated. Callers mix the
// length, tap count or sample rate into the seed so that cases don't share one block.
std::vector<float> RandomSamples(int32_t count, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> samples(count);
  for (float& s : samples) s = uniform(engine);
  return samples;
}

// Taps carry the rounding of x = (i - centre) * 2pi * cutoff in single precision: about 1e-7 of
// the gain 2 * cutoff in absolute terms, whatever the tap's own size.
constexpr double kTapRelative = 2e-6;
// Multiplied by 2 * cutoff at each use: at a cut-off of 0.25 the gain is 0.5 and the absolute
// allowance 1.5e-7. Taps near a zero crossing of the sinc need it, since a purely relative bound
// shrinks to nothing there.
constexpr double kTapOfGain = 3e-7;

// Rebuilds the taps in double precision from the kernel's own size and the cut-off, which is a
// fraction of the sample rate (7500 Hz at 48000 Hz is 0.15625). An empty kernel passes without a
// check, so the tap count has to be checked elsewhere.
void ExpectKernel(const std::vector<float>& kernel, double cutoff) {
  const std::vector<double> expected = ref::SincKernel(static_cast<int32_t>(kernel.size()), cutoff);
  for (size_t i = 0; i < kernel.size(); ++i)
    EXPECT_TRUE(Near(kernel[i], expected[i], kTapRelative, kTapOfGain * 2 * cutoff)) << "tap " << i;
}

// A float convolution rounds each of its sums (1e-7 of the magnitudes summed so far) and inherits
// each tap's absolute error once per input sample it multiplies.
void ExpectConvolution(const std::vector<float>& actual, const std::vector<float>& incoming,
                       const std::vector<float>& input, int32_t kernelLength, double cutoff) {
  // incoming is what the output held before the call. The filter adds to it, so it belongs in both
  // the expected value and the magnitude that scales the rounding allowance.
  const std::vector<double> kernel = ref::SincKernel(kernelLength, cutoff);
  const std::vector<double> expected = ref::AddConvolution(incoming, input, kernel);
  const std::vector<double> magnitude = ref::ConvolutionMagnitude(incoming, input, kernel);
  const std::vector<double> tapError(kernelLength, kTapOfGain * 2 * cutoff);
  // The same magnitude sum with a constant tap error as the kernel and nothing incoming gives, for
  // each output, the tap error times the sum of the input magnitudes it reads.
  const std::vector<double> inherited =
      ref::ConvolutionMagnitude(std::vector<float>(input.size(), 0.0f), input, tapError);
  // The relative tolerance is 0 because positive and negative terms can cancel: an output close to
  // zero still carries the rounding of the large terms behind it.
  for (size_t k = 0; k < actual.size(); ++k)
    EXPECT_TRUE(Near(actual[k], expected[k], 0, 4e-7 * magnitude[k] + 2 * inherited[k])) << "output " << k;
}

class Filters : public PerBuild {};

// ---- Hamming window -------------------------------------------------------------------------------

TEST_P(Filters, HammingWindowOfShortBlocks) {
  struct Case {
    int32_t length;
    std::vector<double> weights;
  };
  // The weights are 0.54 - 0.46 * cos(2 * pi * i / (length - 1)). For length 5, sample 1 has
  // cos(pi / 2) = 0 and gives 0.54, and sample 2 has cos(pi) = -1 and gives 1. Length 2 has only
  // the two ends, 0.08 each.
  const Case cases[] = {
      {5, {0.08, 0.54, 1.0, 0.54, 0.08}}, {2, {0.08, 0.08}}, {1, {NAN}},  // 0 / 0: a single sample becomes NaN
  };
  for (const Case& c : cases) {
    // With a block of ones the windowed samples are the weights themselves.
    std::vector<float> data(c.length, 1.0f);
    Fn<ApplyHammingWindow>()(data.data(), c.length);
    for (int32_t i = 0; i < c.length; ++i)
      EXPECT_TRUE(Near(data[i], c.weights[i], 1e-6)) << "length " << c.length << ", sample " << i;
  }
  // Zero and negative lengths must return before any write; the division by length - 1 must not
  // reach the data.
  float untouched[2] = {3.0f, -4.0f};
  Fn<ApplyHammingWindow>()(untouched, 0);
  Fn<ApplyHammingWindow>()(untouched, -5);
  EXPECT_EQ(untouched[0], 3.0f);
  EXPECT_EQ(untouched[1], -4.0f);
}

TEST_P(Filters, HammingWindowMatchesTheReference) {
  // across the vector widths and the analysis block sizes (341 at 48 kHz, 372 at 44.1 kHz)
  for (const int32_t length : {3, 4, 7, 8, 9, 15, 17, 341, 372, 1024}) {
    std::vector<float> data = RandomSamples(length, 11u + length);
    const std::vector<double> expected = ref::HammingWindow(data);
    Fn<ApplyHammingWindow>()(data.data(), length);
    for (int32_t i = 0; i < length; ++i)
      EXPECT_TRUE(Near(data[i], expected[i], 2e-6, 2e-7)) << "length " << length << ", sample " << i;
  }
}

// ---- sinc low-pass ------------------------------------------------------------------------------

TEST_P(Filters, SincImpulseGivesTheTapsAddedToTheOutput) {
  // Output k sums taps[j] * input[k - j], so a single 1 at index 0 leaves taps[k] at output k, and
  // zeros from index 4 on, where the four taps have run out.
  const std::vector<float> impulse = {1, 0, 0, 0, 0, 0};
  const std::vector<double> taps = ref::SincKernel(4, 0.25);
  struct Case {
    const char* what;
    std::vector<float> output;
    std::vector<double> expected;
  };
  // The second case tells adding from overwriting: the 1 already in the output must survive as 1 +
  // taps[0].
  const Case cases[] = {
      {"zeroed output", {0, 0, 0, 0, 0, 0}, {taps[0], taps[1], taps[2], taps[3], 0, 0}},
      {"output holding the impulse", impulse, {1 + taps[0], taps[1], taps[2], taps[3], 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<float> output = c.output;
    // The filter fills the kernel itself. The starting value of -7 makes a tap it failed to write
    // stand out.
    std::vector<float> kernel(4, -7.0f);
    Fn<SincLowPassFilter>()(output.data(), 6, impulse.data(), kernel.data(), 4, 0.25f);
    ExpectKernel(kernel, 0.25);
    for (size_t k = 0; k < output.size(); ++k)
      EXPECT_TRUE(Near(output[k], c.expected[k], 2e-6, 1e-7)) << c.what << ", output " << k;
  }
}

TEST_P(Filters, SincWithoutTapsTouchesNothingAndAnEmptyBlockStillGetsItsTaps) {
  const std::vector<float> input = RandomSamples(6, 3);
  std::vector<float> output = {5, 6, 7, 8, 9, 10};
  std::vector<float> kernel(4, -7.0f);
  // Zero taps: neither the output nor the kernel buffer may change, although the block has six
  // samples.
  Fn<SincLowPassFilter>()(output.data(), 6, input.data(), kernel.data(), 0, 0.25f);
  EXPECT_EQ(output, (std::vector<float>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(kernel, std::vector<float>(4, -7.0f));

  // Zero samples: the output stays as it was, but the four taps are still computed. Other tests
  // rely on this to obtain a kernel without filtering anything.
  Fn<SincLowPassFilter>()(output.data(), 0, input.data(), kernel.data(), 4, 0.1f);
  EXPECT_EQ(output, (std::vector<float>{5, 6, 7, 8, 9, 10}));
  ExpectKernel(kernel, 0.1);
}

// With an odd count the centre falls exactly on a tap, where the sinc is 0 / 0. Nine taps have
// their centre at (9 - 1) / 2 = 4, so tap 4 alone is NaN. Output k uses taps 0 to k, so outputs 0
// to 3 stay finite and the rest are NaN.
TEST_P(Filters, OddKernelGivesNaNFromItsCentreOn) {
  const int32_t length = 21;
  const std::vector<float> input = RandomSamples(length, 5);
  std::vector<float> output(length, 0.0f);
  std::vector<float> kernel(9);
  Fn<SincLowPassFilter>()(output.data(), length, input.data(), kernel.data(), 9, 0.2f);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(std::isnan(kernel[i]), i == 4) << "tap " << i;
  for (int32_t k = 0; k < length; ++k) EXPECT_EQ(std::isnan(output[k]), k >= 4) << "output " << k;
}

// An even count puts the centre halfway between two taps, so no tap divides by zero and tap i
// mirrors tap taps - 1 - i. The block length is 0, so only the kernel is produced. The 0.3 in the
// tolerance is the gain 2 * 0.15.
TEST_P(Filters, EvenKernelsAreSymmetric) {
  for (const int32_t taps : {2, 4, 10, 16, 18, 100, 274, 298}) {
    std::vector<float> kernel(taps);
    float none = 0;
    Fn<SincLowPassFilter>()(&none, 0, &none, kernel.data(), taps, 0.15f);
    ExpectKernel(kernel, 0.15);
    for (int32_t i = 0; i < taps / 2; ++i)
      EXPECT_TRUE(Near(kernel[i], kernel[taps - 1 - i], 4e-6, kTapOfGain * 0.3)) << taps << " taps, tap " << i;
  }
}

TEST_P(Filters, SincFilterMatchesTheReference) {
  struct Case {
    int32_t length;
    int32_t taps;
    float cutoff;
  };
  const Case cases[] = {
      {1024, 298, 0.15625f},                  // the analysis at 48 kHz
      {1024, 274, 0.17007f},                  // the analysis at 44.1 kHz
      {1000, 100, 0.46875f}, {37, 10, 0.3f},  // a remainder after the vector runs
      {5, 8, 0.2f},                           // shorter than the kernel: every output sees a partial kernel
      {77, 64, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " samples, " << c.taps << " taps");
    const std::vector<float> input = RandomSamples(c.length, 17u + c.length);
    // A random starting output, unlike a zeroed one, also checks that the filter adds to what is
    // there at every position.
    const std::vector<float> incoming = RandomSamples(c.length, 29u + c.taps);
    std::vector<float> output = incoming;
    std::vector<float> kernel(c.taps);
    Fn<SincLowPassFilter>()(output.data(), c.length, input.data(), kernel.data(), c.taps, c.cutoff);
    ExpectKernel(kernel, c.cutoff);
    ExpectConvolution(output, incoming, input, c.taps, c.cutoff);
  }
}

// One buffer holding output, input and kernel: in place, output ahead of or behind the input, and
// the taps inside the output. Each output reads what earlier outputs wrote.
TEST_P(Filters, SincOverlappingFollowsTheSequentialDefinition) {
  struct Case {
    const char* what;
    size_t outputAt, inputAt, kernelAt;
  };
  const Case cases[] = {
      {"in place", 0, 0, 150},   {"output one ahead", 1, 0, 150},          {"output four ahead", 4, 0, 150},
      {"output behind", 0, 3, 150}, {"taps inside the output", 0, 80, 10},
  };
  // With these sizes the ranges overlap only where a case intends it. In the last case the output
  // covers elements 0 to 59 and the taps 10 to 13, so outputs 10 to 13 alter taps that later
  // outputs read, while the input at 80 to 139 stays apart.
  const int32_t length = 60, taps = 4;
  const float cutoff = 0.1f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> buffer = RandomSamples(200, 31);
    std::vector<double> reference(buffer.begin(), buffer.end());
    Fn<SincLowPassFilter>()(buffer.data() + c.outputAt, length, buffer.data() + c.inputAt, buffer.data() + c.kernelAt,
                            taps, cutoff);
    const std::vector<double> kernel = ref::SincKernel(taps, cutoff);
    // The taps go into the reference before the convolution, in the filter's own order. Written
    // afterwards, they would wipe out outputs 10 to 13 in the last case and miss their effect on
    // later outputs.
    std::copy(kernel.begin(), kernel.end(), reference.begin() + c.kernelAt);
    ref::AddConvolution(reference, c.outputAt, c.inputAt, length, c.kernelAt, taps);
    // Stops at the first mismatch, because with overlap one wrong element spreads into those
    // computed after it.
    for (size_t i = 0; i < buffer.size(); ++i) ASSERT_TRUE(Near(buffer[i], reference[i], 1e-5, 1e-5)) << "element " << i;
  }
}

// ---- the convolution under both filters -----------------------------------------------------------

using AddConvolutionFn = void (*)(float*, int32_t, const float*, const float*, int32_t, int32_t);

// The definition the vector runs must give bit for bit: every step-th output from its incoming
// value, its taps in increasing order, the product fused with the sum in the AVX2 build.
void SequentialAddConvolution(Build build, float* output, int32_t length, const float* input, const float* kernel,
                              int32_t taps, int32_t step) {
  const bool fused = (build == Build::Dispatch ? host::ChosenBuild() : build) == Build::Avx2;
  for (int32_t k = 0; k < length; k += step)
    for (int32_t j = 0; j < taps && j <= k; ++j) {
      if (fused) {
        output[k] = std::fma(kernel[j], input[k - j], output[k]);
      } else {
        const float product = kernel[j] * input[k - j];
        output[k] = product + output[k];
      }
    }
}

bool SameBits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Blocks and kernels of every shape the runs split into: the analysis at 48 and 44.1 kHz, blocks
// shorter than a run or a vector, kernels longer than the block, kernels that take several staged
// passes, steps with their own code and any other step. The samples hold zeros of both signs and
// subnormals, and end in an infinity and a NaN: a lane that added a product for a tap it does not
// have (or read a later sample) would change a bit of an earlier output.
TEST_P(Filters, ConvolutionGivesTheSequentialSumsBitForBit) {
  struct Case {
    int32_t length, taps, step;
  };
  const Case cases[] = {
      {1024, 298, 3}, {1024, 274, 1}, {1000, 100, 2}, {5, 8, 1},     {37, 10, 1},   {200, 7, 3},
      {96, 30, 1},    {103, 300, 1},  {4500, 2100, 1}, {4400, 2050, 3}, {700, 40, 7}, {9, 1, 5},
  };
  const auto add = Seam<AddConvolutionFn>("AddConvolution", build());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " samples, " << c.taps << " taps, step " << c.step);
    std::vector<float> input = RandomSamples(c.length, 3u + c.length);
    std::vector<float> incoming = RandomSamples(c.length, 5u + c.taps);
    const std::vector<float> kernel = RandomSamples(c.taps, 7u + c.step);
    const float specials[] = {0.0f, -0.0f, 1e-40f};
    for (int32_t i = 0; i < c.length; i += 13) input[i] = specials[(i / 13) % 3];
    input[c.length - 1] = NAN;
    if (c.length > 2) input[c.length - 2] = -INFINITY;
    for (int32_t i = 0; i < c.length; i += 11) incoming[i] = -0.0f;
    std::vector<float> expected = incoming, actual = incoming;
    SequentialAddConvolution(build(), expected.data(), c.length, input.data(), kernel.data(), c.taps, c.step);
    add(actual.data(), c.length, input.data(), kernel.data(), c.taps, c.step);
    for (int32_t k = 0; k < c.length; ++k)
      ASSERT_TRUE(SameBits(actual[k], expected[k])) << "output " << k << ": " << actual[k] << " vs " << expected[k];
  }
}

// ---- cosine transform ---------------------------------------------------------------------------

TEST_P(Filters, CosineTransformOfOnesAndOfAnImpulse) {
  struct Case {
    std::vector<float> input;
    std::vector<double> expected;
  };
  // The transform sums input[n] * cos((n + 0.5) * k * pi / length) without scaling. An impulse at
  // n = 0 with length 4 therefore gives cos(k * pi / 8), and four ones give 4 at k = 0 and cancel
  // elsewhere.
  const double q = M_PI / 8;
  const Case cases[] = {
      {{1, 1, 1, 1}, {4, 0, 0, 0}},
      {{1, 0, 0, 0}, {1, std::cos(q), std::cos(2 * q), std::cos(3 * q)}},
  };
  for (const Case& c : cases) {
    std::vector<float> output(4, -9.0f);
    Fn<CosineTransform>()(c.input.data(), output.data(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Near(output[k], c.expected[k], 1e-6, 1e-6)) << "k " << k;
  }
  float untouched = -9.0f;
  Fn<CosineTransform>()(&untouched, &untouched, 0);
  EXPECT_EQ(untouched, -9.0f);
}

TEST_P(Filters, CosineTransformMatchesTheReference) {
  for (const int32_t length : {1, 3, 7, 8, 9, 12, 26, 30, 40}) {
    const std::vector<float> input = RandomSamples(length, 41u + length);
    std::vector<float> output(length);
    Fn<CosineTransform>()(input.data(), output.data(), length);
    const std::vector<double> expected = ref::CosineTransform(input);
    for (int32_t k = 0; k < length; ++k) {
      // the angle (n + 0.5) * k * pi / length is rounded to float: its error grows with the angle
      double tolerance = 0;
      // Each term gets a fixed rounding share plus one proportional to its angle. At length 40
      // with n = k = 39 the angle is about 121, so the second share is about 3e-5 and far
      // outweighs the first.
      for (int32_t n = 0; n < length; ++n)
        tolerance += std::fabs(input[n]) * (4e-7 + 2.5e-7 * (n + 0.5) * k * M_PI / length);
      EXPECT_TRUE(Near(output[k], expected[k], 0, tolerance)) << "length " << length << ", k " << k;
    }
  }
}

// ---- LowPassFilter --------------------------------------------------------------------------------

class LowPass : public PerBuild {
 protected:
  // Wraps the vector's own storage, so the filter works in place on samples. Rates and frequencies
  // are in Hz, and an outputStep of 1 computes every sample. The checks afterwards require that
  // the array still has the same buffer and length.
  void Filter(std::vector<float>& samples, float sampleRate, float cutoff, float range, int32_t outputStep = 1) {
    NativeArray data{samples.data(), static_cast<int32_t>(samples.size()), REREZ_ALLOCATOR_NONE};
    Seam<LowPassFn>("LowPassFilter", build())(&data, sampleRate, cutoff, range, outputStep);
    EXPECT_EQ(data.buffer, samples.data());
    EXPECT_EQ(data.length, static_cast<int32_t>(samples.size()));
  }
};

// The copy of the block first, then the kernel (its size tells the tap count), both zero-filled
// label-2 arrays, released in the same order.
void ExpectScratchOrder(const std::vector<host::TempEvent>& events, int32_t length, int32_t taps) {
  // The count is asserted first because the checks below index all four events. Sizes are in
  // bytes, four per float: 298 taps take 1192.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, host::TempEvent::kAllocate);
  EXPECT_EQ(events[0].size, 4 * length) << "the copy of the block";
  EXPECT_EQ(events[1].kind, host::TempEvent::kAllocate);
  EXPECT_EQ(events[1].size, 4 * taps) << "the kernel";
  EXPECT_EQ(events[2].kind, host::TempEvent::kFree);
  EXPECT_EQ(events[2].address, events[0].address) << "the copy is released first";
  EXPECT_EQ(events[3].kind, host::TempEvent::kFree);
  EXPECT_EQ(events[3].address, events[1].address);
}

// The tap count is 3.1 / (range / sampleRate), rounded to nearest and raised to even, which avoids
// the NaN at the centre of an odd kernel. At 48000 Hz 297.6 gives 298; at 16000 Hz 99.2 gives 99,
// raised to 100.
TEST_P(LowPass, TapCountFollowsTheRateAndTheBlockMatchesTheReference) {
  struct Case {
    float sampleRate;
    int32_t taps;
  };
  // range 500, cut-off at half of 16 kHz; 3.1 / (500 / 44100) rounds to 273, raised to 274. At
  // 47840 Hz 296.608 rounds up to 297 (truncation would keep 296); at 27500 Hz the tie 170.5
  // rounds to the even 170 (rounding half away would give 171, raised to 172).
  const Case cases[] = {{48000, 298}, {44100, 274}, {16000, 100}, {47840, 298}, {27500, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sampleRate << " Hz");
    const std::vector<float> block = RandomSamples(1024, static_cast<uint32_t>(c.sampleRate));
    std::vector<float> samples = block;
    ScratchTracking tracking;
    Filter(samples, c.sampleRate, 8000, 500);
    ExpectScratchOrder(tracking.Events(), 1024, c.taps);
    // The block is both the incoming output and the input: the filtered signal is added to the
    // original samples. The cut-off used is the requested one less the range, as a fraction of the
    // rate.
    ExpectConvolution(samples, block, block, c.taps, (8000.0 - 500.0) / c.sampleRate);
  }
}

TEST_P(LowPass, ImpulseKeepsTheSampleAndAddsTheKernel) {
  std::vector<float> samples(400, 0.0f);
  samples[0] = 1;
  ScratchTracking tracking;
  Filter(samples, 48000, 8000, 500);
  // (8000 - 500) / 48000 = 0.15625 with 298 taps. The original 1 stays at sample 0 on top of the
  // first tap, and the last 102 of the 400 samples see no tap and stay 0.
  std::vector<double> expected = ref::SincKernel(298, 7500.0 / 48000.0);
  expected[0] += 1;
  expected.resize(400, 0.0);
  for (size_t k = 0; k < samples.size(); ++k)
    EXPECT_TRUE(Near(samples[k], expected[k], kTapRelative, kTapOfGain * 2 * 7500.0 / 48000.0)) << "sample " << k;
}

TEST_P(LowPass, RangeTooWideForAnyTapLeavesTheBlock) {
  const std::vector<float> block = RandomSamples(50, 7);
  std::vector<float> samples = block;
  ScratchTracking tracking;
  Filter(samples, 16000, 2000000, 1000000);  // 3.1 / 62.5 rounds to 0 taps
  EXPECT_EQ(samples, block);
  // Even with nothing to filter, both scratch arrays are requested and released, the kernel with
  // size 0.
  ExpectScratchOrder(tracking.Events(), 50, 0);
}

TEST_P(LowPass, EmptyBlockStaysEmpty) {
  ScratchTracking tracking;
  std::vector<float> samples;
  Filter(samples, 48000, 8000, 500);
  // An empty block still goes through the whole sequence: a copy of size 0 and a full kernel of
  // 298 taps.
  ExpectScratchOrder(tracking.Events(), 0, 298);
}

TEST_P(LowPass, OutputStepComputesExactlyTheSameEveryStepthSample) {
  struct Case {
    int32_t length;
    int32_t step;
  };
  // 1024 at 48 kHz decimated by 3; blocks shorter than the kernel; a step that leaves a remainder
  const Case cases[] = {{1024, 3}, {1000, 3}, {200, 3}, {301, 2}, {64, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " samples, step " << c.step);
    const std::vector<float> block = RandomSamples(c.length, 23u + c.length);
    std::vector<float> every = block;
    std::vector<float> stepped = block;
    Filter(every, 48000, 8000, 500);
    // Tracking begins after the full pass, so the four expected events belong to the stepped call
    // alone.
    ScratchTracking tracking;
    Filter(stepped, 48000, 8000, 500, c.step);
    ExpectScratchOrder(tracking.Events(), c.length, 298);
    for (int32_t i = 0; i < c.length; ++i) {
      // With step 3, samples 0, 3, 6 and so on are filtered, and those between keep their input
      // values rather than being zeroed or packed together.
      const float expected = i % c.step == 0 ? every[i] : block[i];
      // No rounding difference is allowed: a stepped sample must come from the same sums in the
      // same order as in the full pass.
      EXPECT_EQ(UlpDistance(stepped[i], expected), 0) << "sample " << i << ": " << stepped[i] << " vs " << expected;
    }
  }
}

REREZ_INSTANTIATE_PER_BUILD(Filters);
REREZ_INSTANTIATE_PER_BUILD(LowPass);

}  // namespace
}  // namespace rerez::test
