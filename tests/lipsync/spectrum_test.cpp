// spectrum_test.cpp: FFT, MagnitudeSpectrum, DownSample and the mel filter bank, per build.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "tests/ref/spectrum_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using DownSampleFn = void (*)(NativeArray*, NativeArray*, int32_t, int32_t);
using MelViewFn = void (*)(NativeArray*, NativeArray*, float, int32_t);
using DisposeFn = void (*)(NativeArray*);
using FftFn = void (*)(float*, float*, int32_t);

std::vector<float> RandomBlock(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> block(static_cast<size_t>(n));
  for (float& x : block) x = uniform(generator);
  return block;
}

std::vector<double> Widen(const std::vector<float>& values) { return {values.begin(), values.end()}; }

// ||actual - reference|| / ||reference|| within relative
// float results of a few operations on values of order 1 to 40
constexpr double kSmallAbsolute = 2e-5;
// single-precision rounding and SLEEF's 3.5-ulp twiddles over up to ten levels
constexpr double kSpectrumRelativeL2 = 1e-5;

// ---- FFT and MagnitudeSpectrum ----------------------------------------------------------------

class Fft : public PerBuild {
 protected:
  void Transform(std::vector<float>& re, std::vector<float>& im) const {
    Fn<host::entries::FFT>()(re.data(), im.data(), static_cast<int32_t>(re.size()));
  }
};

TEST_P(Fft, SmallBlocksGiveTheRecursionsResult) {
  struct Case {
    const char* what;
    std::vector<float> re, im;
    std::vector<double> expectedRe, expectedIm;
  };
  const Case cases[] = {
      {"N = 2: sum and difference", {3, 5}, {0, 0}, {8, -2}, {0, 0}},
      {"sign convention: the exponent is negative", {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, -1, 0}, {0, -1, 0, 1}},
      {"no 1/N scaling", {1, 1, 1, 1}, {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}},
      {"1 to 8",
       {1, 2, 3, 4, 5, 6, 7, 8},
       {0, 0, 0, 0, 0, 0, 0, 0},
       {36, -4, -4, -4, -4, -4, -4, -4},
       {0, 9.65685425, 4, 1.65685425, 0, -1.65685425, -4, -9.65685425}},
      {"N = 3 keeps its last element", {2, 7, 11}, {0, 0, 0}, {9, -5, 11}, {0, 0, 0}},
      {"N = 5, impulse at 0", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}},
      {"N = 5 divides its angle by 5",
       {0, 1, 0, 0, 0},
       {0, 0, 0, 0, 0},
       {1, 0.309016994, -1, -0.309016994, 0},
       {0, -0.951056516, 0, 0.951056516, 0}},
      {"N = 5 with an imaginary part, last element kept",
       {0, 0, 0, 0, 4},
       {0, 1, 0, 0, -3},
       {0, 0.951056516, 0, -0.951056516, 4},
       {1, 0.309016994, -1, -0.309016994, -3}},
  };
  for (const Case& c : cases) {
    std::vector<float> re = c.re, im = c.im;
    Transform(re, im);
    for (size_t k = 0; k < re.size(); ++k) {
      EXPECT_TRUE(Near(re[k], c.expectedRe[k], 0, kSmallAbsolute)) << c.what << ", re[" << k << "]";
      EXPECT_TRUE(Near(im[k], c.expectedIm[k], 0, kSmallAbsolute)) << c.what << ", im[" << k << "]";
    }
  }
}

TEST_P(Fft, LengthsBelowTwoChangeNothingAndTakeNoScratch) {
  ScratchTracking tracking;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t n : {0, 1, -4}) {
    float re[2] = {7, nan};
    float im[2] = {-2, nan};
    Fn<host::entries::FFT>()(re, im, n);
    EXPECT_EQ(re[0], 7) << "N = " << n;
    EXPECT_EQ(im[0], -2) << "N = " << n;
  }
  EXPECT_TRUE(tracking.Events().empty());
}

TEST_P(Fft, AnalysisLengthsMatchTheDoubleRecursion) {
  // 341 and 372 at 48 and 44.1 kHz, 1024 at equal rates; the longest two run node by node
  for (int32_t n : {341, 372, 512, 1024, 1031}) {
    std::vector<float> re = RandomBlock(n, 11u + static_cast<uint32_t>(n));
    std::vector<float> im = RandomBlock(n, 29u + static_cast<uint32_t>(n));
    std::vector<double> refRe = Widen(re), refIm = Widen(im);
    ref::spectrum::Fft(refRe, refIm);
    const float lastRe = re.back(), lastIm = im.back();
    Transform(re, im);
    EXPECT_TRUE(RelativeL2Within(re, refRe, kSpectrumRelativeL2)) << "N = " << n << ", real parts";
    EXPECT_TRUE(RelativeL2Within(im, refIm, kSpectrumRelativeL2)) << "N = " << n << ", imaginary parts";
    if (n % 2 == 1) {
      EXPECT_EQ(re.back(), lastRe) << "an odd length leaves its last element as it was";
      EXPECT_EQ(im.back(), lastIm);
    }
  }
}

TEST_P(Fft, ScratchIsReleasedAndNeverAboveSixteenBytesPerElement) {
  // short transforms run depth by depth, long ones down the recursion with one block per transform
  for (int32_t n : {6, 341, 512, 513, 1024, 1031}) {
    ScratchTracking tracking;
    std::vector<float> re = RandomBlock(n, 3), im(static_cast<size_t>(n), 0.0f);
    Transform(re, im);
    ExpectScratchContract(tracking, int64_t{16} * n, "N = " + std::to_string(n));
  }
}

// Short transforms run depth by depth over all nodes of a depth, long ones node by node down the
// recursion: the two must give the same bits, including where a product meets an infinity.
TEST_P(Fft, DepthByDepthGivesTheRecursionsBits) {
  const FftFn byLevels = Seam<FftFn>("FFTByLevels", build());
  const FftFn byRecursion = Seam<FftFn>("FFTByRecursion", build());
  for (int32_t n = 0; n <= 512; ++n) {
    std::vector<float> re = RandomBlock(n + 1, 5u + static_cast<uint32_t>(n));
    std::vector<float> im = RandomBlock(n + 1, 7u + static_cast<uint32_t>(n));
    if (n % 97 == 13) re[static_cast<size_t>(n / 3)] = std::numeric_limits<float>::infinity();
    std::vector<float> levelsRe = re, levelsIm = im;
    byRecursion(re.data(), im.data(), n);
    byLevels(levelsRe.data(), levelsIm.data(), n);
    ASSERT_EQ(0, std::memcmp(levelsRe.data(), re.data(), re.size() * sizeof(float))) << "N = " << n << ", real parts";
    ASSERT_EQ(0, std::memcmp(levelsIm.data(), im.data(), im.size() * sizeof(float))) << "N = " << n << ", imaginary";
  }
}

class Magnitude : public PerBuild {
 protected:
  void Run(const float* data, float* spectrum, int32_t n) const {
    Fn<host::entries::MagnitudeSpectrum>()(data, spectrum, n);
  }
};

TEST_P(Magnitude, SmallBlocks) {
  struct Case {
    const char* what;
    std::vector<float> data;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"every bin, the mirrored half included", {1, 0, -1, 0}, {0, 2, 0, 2}},
      {"N = 1 is the absolute value", {-3}, {3}},
      {"N = 3 keeps its last sample's magnitude", {1, 2, -6}, {3, 1, 6}},
  };
  for (const Case& c : cases) {
    std::vector<float> spectrum(c.data.size(), -1.0f);
    Run(c.data.data(), spectrum.data(), static_cast<int32_t>(c.data.size()));
    for (size_t i = 0; i < spectrum.size(); ++i)
      EXPECT_TRUE(Near(spectrum[i], c.expected[i], 0, kSmallAbsolute)) << c.what << ", bin " << i;
  }
}

TEST_P(Magnitude, AnalysisBlockMatchesTheReferenceAlsoInPlace) {
  const std::vector<float> data = RandomBlock(341, 5);
  const std::vector<double> reference = ref::spectrum::MagnitudeSpectrum(Widen(data));
  std::vector<float> spectrum(data.size());
  Run(data.data(), spectrum.data(), 341);
  EXPECT_TRUE(RelativeL2Within(spectrum, reference, kSpectrumRelativeL2));
  std::vector<float> inPlace = data;
  Run(inPlace.data(), inPlace.data(), 341);
  EXPECT_TRUE(RelativeL2Within(inPlace, reference, kSpectrumRelativeL2)) << "spectrum the same array as data";
}

TEST_P(Magnitude, ScratchIsReleasedAndNeverAboveTwentyFourBytesPerElement) {
  // a negative N is an empty block, as N = 0 is: nothing taken, nothing written
  for (int32_t n : {0, 1, 5, -4, 341, 1031}) {
    const int32_t count = std::max(n, 0);
    ScratchTracking tracking;
    std::vector<float> data = RandomBlock(count, 8);
    float sentinel = 42.0f;
    std::vector<float> spectrum(static_cast<size_t>(count));
    Run(data.data(), count == 0 ? &sentinel : spectrum.data(), n);
    ExpectScratchContract(tracking, int64_t{24} * count, "N = " + std::to_string(n));
    if (count == 0) {
      EXPECT_EQ(sentinel, 42.0f) << "N = " << n << " writes nothing";
    }
  }
}

REREZ_INSTANTIATE_PER_BUILD(Fft);
REREZ_INSTANTIATE_PER_BUILD(Magnitude);

// ---- DownSample -------------------------------------------------------------------------------

class DownSample : public PerBuild {};

TEST_P(DownSample, EachBranchGivesANewArrayOfTheRightSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> input;
    int32_t sampleRate, targetSampleRate;
    bool exact;                     // copies and decimation move samples; interpolation computes them
    std::vector<float> known = {};  // the worked values, where there are some
  };
  const std::vector<float> ramp10 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      {"equal rates copy, NaN and -0 included", {1.5f, nan, -0.0f, 3}, 16000, 16000, true},
      {"an up-sampling request copies", {4, -2, 9}, 8000, 16000, true},
      {"decimation by 3 of 10 samples keeps 0, 3 and 6", ramp10, 48000, 16000, true, {0, 3, 6}},
      {"48000 to 16000: 1024 samples give 341", RandomBlock(1024, 1), 48000, 16000, true},
      {"24000 to 16000 interpolates at 0, 1.5 and 3", {0, 10, 20, 30}, 24000, 16000, false, {0, 15, 30}},
      {"44100 to 16000: 1024 samples give 372", RandomBlock(1024, 2), 44100, 16000, false},
      {"32000 to 24000: 6 / 1.3333334 is 4.5, rounded to even", {0, 10, 20, 30, 40, 50}, 32000, 24000, false},
      {"empty input, copy", {}, 16000, 16000, true},
      {"empty input, decimation", {}, 48000, 16000, true},
      {"empty input, interpolation", {}, 44100, 16000, true},
  };
  for (const Case& c : cases) {
    ScratchTracking tracking;
    std::vector<float> input = c.input;
    NativeArray in{input.data(), static_cast<int32_t>(input.size()), REREZ_ALLOCATOR_NONE};
    NativeArray out{reinterpret_cast<void*>(0x10), 99, 7};  // overwritten, never disposed
    Seam<DownSampleFn>("DownSample", build())(&in, &out, c.sampleRate, c.targetSampleRate);
    const std::vector<double> expected = ref::spectrum::DownSample(Widen(c.input), c.sampleRate, c.targetSampleRate);
    ASSERT_EQ(out.length, static_cast<int32_t>(expected.size())) << c.what;
    EXPECT_EQ(out.allocatorLabel, REREZ_ALLOCATOR_TEMP) << c.what;
    ASSERT_NE(out.buffer, nullptr) << c.what;
    const auto events = tracking.Events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].size, int64_t{out.length} * 4) << c.what;
    const float* samples = static_cast<const float*>(out.buffer);
    for (size_t i = 0; i < expected.size(); ++i) {
      const float sample = static_cast<float>(expected[i]);
      if (c.exact) {
        EXPECT_EQ(std::memcmp(&samples[i], &sample, 4), 0) << c.what << ", sample " << i << ": " << samples[i];
      } else {
        EXPECT_TRUE(Near(samples[i], expected[i], 1e-6, 1e-6)) << c.what << ", sample " << i;
      }
    }
    for (size_t i = 0; i < c.known.size(); ++i) EXPECT_EQ(samples[i], c.known[i]) << c.what << ", sample " << i;
    EXPECT_TRUE(input.empty() || std::memcmp(input.data(), c.input.data(), input.size() * 4) == 0)
        << c.what << ": input changed";
    Seam<DisposeFn>("Dispose", build())(&out);
  }
}

// From 2^23 samples on, the float position of an output can round up onto the end of the block:
// 8388610 samples from 32000 to 24000 Hz give 6291458 outputs, the last at 6291457 * 1.3333334,
// which rounds to 8388610. That output takes the last sample; NaN after the block shows a read past it.
TEST_P(DownSample, LongBlocksAreNotReadPastTheirEnd) {
  constexpr int32_t kLength = 8388610;
  std::vector<float> input(kLength + 4, std::numeric_limits<float>::quiet_NaN());
  for (int32_t i = 0; i < kLength; ++i) input[static_cast<size_t>(i)] = static_cast<float>(i % 1000) * 1e-3f - 0.5f;
  const std::vector<double> expected =
      ref::spectrum::DownSample(std::vector<double>(input.begin(), input.begin() + kLength), 32000, 24000);
  ScratchTracking tracking;
  NativeArray in{input.data(), kLength, REREZ_ALLOCATOR_NONE};
  NativeArray out{};
  Seam<DownSampleFn>("DownSample", build())(&in, &out, 32000, 24000);
  ASSERT_EQ(out.length, 6291458);
  ASSERT_EQ(expected.size(), 6291458u);
  const float* samples = static_cast<const float*>(out.buffer);
  for (size_t i = expected.size() - 8; i < expected.size(); ++i)
    EXPECT_TRUE(Near(samples[i], expected[i], 1e-6, 1e-6)) << "sample " << i;
  EXPECT_EQ(samples[expected.size() - 1], input[kLength - 1]) << "the last sample";
  Seam<DisposeFn>("Dispose", build())(&out);
}

REREZ_INSTANTIATE_PER_BUILD(DownSample);

// ---- MelFilterBank ----------------------------------------------------------------------------

// both forms of the bank over one spectrum: the direct-call entry, and the array view through its seam
class MelBank : public PerBuild {
 protected:
  std::vector<float> Direct(const std::vector<float>& spectrum, float sampleRate, int32_t melDiv) const {
    std::vector<float> mel(static_cast<size_t>(melDiv), -1.0f);
    Fn<host::entries::MelFilterBank>()(spectrum.data(), mel.data(), static_cast<int32_t>(spectrum.size()), melDiv,
                                       sampleRate);
    return mel;
  }
  std::vector<float> View(std::vector<float> spectrum, float sampleRate, int32_t melDiv) const {
    ScratchTracking tracking;
    NativeArray in{spectrum.data(), static_cast<int32_t>(spectrum.size()), REREZ_ALLOCATOR_NONE};
    NativeArray out{reinterpret_cast<void*>(0x10), 99, 7};  // overwritten, never disposed
    Seam<MelViewFn>("MelFilterBank", build())(&in, &out, sampleRate, melDiv);
    EXPECT_EQ(out.length, melDiv);
    EXPECT_EQ(out.allocatorLabel, REREZ_ALLOCATOR_TEMP);
    const auto events = tracking.Events();
    EXPECT_EQ(events.size(), 1u);
    if (!events.empty()) {
      EXPECT_EQ(events[0].size, int64_t{melDiv} * 4);
    }
    const float* values = static_cast<const float*>(out.buffer);
    std::vector<float> mel(values, values + melDiv);
    Seam<DisposeFn>("Dispose", build())(&out);
    return mel;
  }
};

TEST_P(MelBank, BothFormsMatchTheReferenceAt16000Hz) {
  for (int32_t n : {512, 341}) {
    std::vector<float> spectrum = RandomBlock(n, 17);
    for (float& x : spectrum) x = std::fabs(x) * 50.0f;
    const std::vector<double> reference = ref::spectrum::MelFilterBank(Widen(spectrum), 16000.0, 30);
    EXPECT_TRUE(RelativeL2Within(Direct(spectrum, 16000.0f, 30), reference, 1e-5)) << "n = " << n << ", direct";
    EXPECT_TRUE(RelativeL2Within(View(spectrum, 16000.0f, 30), reference, 1e-5)) << "n = " << n << ", view";
  }
}

// A spectrum that is 1 in one bin shows that bin's weight / h in every channel. The worked example
// at 16000 Hz with 30 channels: for n = 512 channel 0 (h = 61.79) sums bins 1 to 3 with weights
// 0.5272 (rising), 0.9499 and 0.4639 (falling past the rounded centre, bin 2) and channel 29 starts
// at bin 216; for n = 341 channel 0's centre rounds to bin 1, which takes the falling side with a
// weight of 1.19. Bin 0 never contributes.
TEST_P(MelBank, WorkedExampleWeights) {
  struct Case {
    int32_t n, bin, channel;
    double weight;  // 0: the bin lies outside the channel
    double h;
  };
  const Case cases[] = {
      {512, 0, 0, 0, 1},           // bin 0 is in no channel
      {512, 1, 0, 0.5272, 61.79},  // rising
      {512, 2, 0, 0.9499, 61.79},  // the rounded centre takes the falling side
      {512, 3, 0, 0.4639, 61.79},  // falling
      {512, 4, 0, 0, 1},           // past channel 0's upper edge
      {512, 215, 29, 0, 1},        // channel 29's lower-edge bin is skipped
      {341, 0, 0, 0, 1},           // bin 0 is in no channel
      {341, 1, 0, 1.19, 61.79},    // falling, with a weight above 1
  };
  for (const Case& c : cases) {
    std::vector<float> spectrum(static_cast<size_t>(c.n), 0.0f);
    spectrum[static_cast<size_t>(c.bin)] = 1.0f;
    const std::vector<double> reference = ref::spectrum::MelFilterBank(Widen(spectrum), 16000.0, 30);
    const std::vector<float> direct = Direct(spectrum, 16000.0f, 30);
    const std::vector<float> view = View(spectrum, 16000.0f, 30);
    const double expected = c.weight / c.h;
    EXPECT_TRUE(Near(reference[static_cast<size_t>(c.channel)], expected, 2e-3)) << "reference, bin " << c.bin;
    for (size_t i = 0; i < reference.size(); ++i) {
      EXPECT_TRUE(Near(direct[i], reference[i], 1e-5, 1e-9)) << "n = " << c.n << ", bin " << c.bin << ", channel " << i;
      EXPECT_TRUE(Near(view[i], reference[i], 1e-5, 1e-9)) << "n = " << c.n << ", bin " << c.bin << ", channel " << i;
    }
  }
}

// A channel adds its terms one at a time in bin order. Terms of +-2.5e38 make the order visible: in
// bin order the running sum passes the float maximum at the second positive term and stays
// infinite, while a tree over a vector's lanes, pairing neighbours or lanes half a vector apart
// (first case), or per-lane partial sums (second case) meet the negative term first and stay finite. At 8 Hz with 512 bins, channel 0 spans bins 1 to
// 16 (two AVX2 vectors, four SSE2 ones) with weight / h between 0.44 and 8.
TEST_P(MelBank, ChannelSumsRunInBinOrder) {
  constexpr int32_t kBins = 512;
  constexpr float kSampleRate = 8.0f;
  constexpr int32_t kChannels = 30;
  constexpr double kLarge = 2.5e38;
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, double>> terms;  // bin, weight / h * spectrum[bin]
  };
  const Case cases[] = {
      {"bins 2 and 3 positive, 4 negative: lanes 1 to 3 of one vector", {{2, kLarge}, {3, kLarge}, {4, -kLarge}}},
      {"bins 1 and 2 positive, 9 negative: lane 0 of a later vector", {{1, kLarge}, {2, kLarge}, {9, -kLarge}}},
  };
  for (const Case& c : cases) {
    std::vector<float> spectrum(kBins, 0.0f);
    for (const auto& [bin, term] : c.terms) {
      std::vector<double> unit(kBins, 0.0);
      unit[static_cast<size_t>(bin)] = 1.0;
      const double weightOverH = ref::spectrum::MelFilterBank(unit, kSampleRate, kChannels)[0];
      spectrum[static_cast<size_t>(bin)] = static_cast<float>(term / weightOverH);
      ASSERT_TRUE(std::isfinite(spectrum[static_cast<size_t>(bin)])) << c.what << ", bin " << bin;
    }
    const float channel = Direct(spectrum, kSampleRate, kChannels)[0];
    EXPECT_TRUE(std::isinf(channel) && channel > 0) << c.what << ": channel 0 is " << channel;
  }
}

TEST_P(MelBank, ShortSpectraGiveZeroChannels) {
  for (size_t n : {0u, 1u}) {
    std::vector<float> spectrum(n, 5.0f);
    spectrum.reserve(1);
    EXPECT_EQ(Direct(spectrum, 16000.0f, 4), std::vector<float>(4, 0.0f)) << "n = " << n;
    EXPECT_EQ(View(spectrum, 16000.0f, 4), std::vector<float>(4, 0.0f)) << "n = " << n;
  }
}

TEST_P(MelBank, NoChannels) {
  const std::vector<float> spectrum(512, 1.0f);
  EXPECT_TRUE(View(spectrum, 16000.0f, 0).empty()) << "an empty, valid array";
  ScratchTracking tracking;
  for (int32_t melDiv : {0, -3}) {
    float sentinel = 42.0f;
    Fn<host::entries::MelFilterBank>()(spectrum.data(), &sentinel, 512, melDiv, 16000.0f);
    EXPECT_EQ(sentinel, 42.0f) << "melDiv " << melDiv << " writes nothing";
  }
  EXPECT_TRUE(tracking.Events().empty()) << "the direct call allocates nothing";
}

REREZ_INSTANTIATE_PER_BUILD(MelBank);

}  // namespace
}  // namespace rerez::test
