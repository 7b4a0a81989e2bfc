// primitives_test.cpp: the eleven signal primitives through their entries, per build, against references.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/ref/primitives_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

namespace entries = host::entries;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
// written past the end of every output; a kernel that writes beyond its count changes it
constexpr float kGuard = -12345.678f;
constexpr int32_t kGuardCount = 9;

// lengths around the vector widths (4 and 8 lanes) and one long block
constexpr int32_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 17, 1000};

std::vector<float> Signal(int32_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> data(static_cast<size_t>(std::max(length, 0)));
  for (float& x : data) x = sample(random);
  return data;
}

// an output buffer of length elements, each set to fill, followed by guard elements
std::vector<float> Guarded(int32_t length, float fill = 0.0f) {
  std::vector<float> buffer(static_cast<size_t>(std::max(length, 0)) + kGuardCount, kGuard);
  std::fill(buffer.begin(), buffer.begin() + std::max(length, 0), fill);
  return buffer;
}

void ExpectGuardsIntact(const std::vector<float>& buffer, int32_t length) {
  for (size_t i = static_cast<size_t>(std::max(length, 0)); i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], kGuard) << "element " << i << " beyond the count was written";
}

void ExpectExactly(const std::vector<float>& actual, const std::vector<double>& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "element " << i;
    } else {
      EXPECT_EQ(actual[i], static_cast<float>(expected[i])) << "element " << i;
    }
  }
}

void ExpectWithinUlps(const std::vector<float>& actual, const std::vector<double>& expected, int64_t ulps) {
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(WithinUlps(actual[i], expected[i], ulps)) << "element " << i;
}

// ---- copies -------------------------------------------------------------------------------------

class CopyPrimitives : public PerBuild {};

TEST_P(CopyPrimitives, UnwrapRingBufferStartsAtTheOldestSample) {
  const auto unwrap = Fn<entries::UnwrapRingBuffer>();
  std::vector<float> output = Guarded(4);
  unwrap(std::vector<float>{1, 2, 3, 4}.data(), output.data(), 4, 2);
  ExpectExactly(output, {3, 4, 1, 2});
  ExpectGuardsIntact(output, 4);
  for (int32_t length : kLengths) {
    const std::vector<float> ring = Signal(length, 11u + length);
    // at the start, inside, at the last element, past one lap and far past many laps
    for (int32_t startIndex : {0, 1, length / 2, std::max(length - 1, 0), length + 3, 1000003}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << ", startIndex " << startIndex);
      output = Guarded(length);
      unwrap(ring.data(), output.data(), length, startIndex);
      if (length > 0) ExpectExactly(output, ref::UnwrapRingBuffer(ring, startIndex));
      ExpectGuardsIntact(output, length);
    }
  }
}

TEST_P(CopyPrimitives, UnwrapRingBufferOfNoLengthWritesNothing) {
  const float ring[2] = {1, 2};
  for (int32_t length : {0, -1, -7}) {
    std::vector<float> output = Guarded(0);
    Fn<entries::UnwrapRingBuffer>()(ring, output.data(), length, 1);
    ExpectGuardsIntact(output, 0);
  }
}

TEST_P(CopyPrimitives, CopyStridedPicksEveryStrideThSample) {
  const auto copy = Fn<entries::CopyStrided>();
  const std::vector<float> five = {1, 2, 3, 4, 5};
  std::vector<float> output = Guarded(3);
  copy(five.data(), output.data(), 3, 2);
  ExpectExactly(output, {1, 3, 5});
  ExpectGuardsIntact(output, 3);
  for (int32_t length : kLengths) {
    for (int32_t stride : {0, 1, 2, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << "outputLength " << length << ", stride " << stride);
      const std::vector<float> input = Signal(length == 0 ? 1 : (length - 1) * stride + 1, 29u + length);
      output = Guarded(length);
      copy(input.data(), output.data(), length, stride);
      ExpectExactly(output, ref::CopyStrided(input, length, stride));
      ExpectGuardsIntact(output, length);
    }
  }
  output = Guarded(0);
  copy(five.data(), output.data(), -3, 1);
  ExpectGuardsIntact(output, 0);
}

// One buffer, output at outputAt and input at inputAt: an output one to a few elements ahead of its
// input repeats what earlier steps wrote; in place and behind it is a plain copy.
struct Placement {
  size_t outputAt, inputAt;
};
constexpr Placement kOverlapping[] = {{1, 0}, {3, 0}, {5, 0}, {0, 0}, {0, 1}, {0, 6}};

TEST_P(CopyPrimitives, CopyStridedOverlappingFollowsTheSequentialDefinition) {
  for (const Placement overlap : kOverlapping) {
    for (int32_t stride : {1, 2}) {
      for (int32_t length : kLengths) {
        SCOPED_TRACE(::testing::Message() << "output at " << overlap.outputAt << ", input at " << overlap.inputAt
                                          << ", stride " << stride << ", outputLength " << length);
        const size_t size = std::max(overlap.outputAt, overlap.inputAt) + static_cast<size_t>(length) * stride + 1;
        std::vector<float> buffer = Signal(static_cast<int32_t>(size), 37u + length);
        std::vector<double> reference(buffer.begin(), buffer.end());
        Fn<entries::CopyStrided>()(buffer.data() + overlap.inputAt, buffer.data() + overlap.outputAt, length, stride);
        ref::CopyStrided(reference, overlap.outputAt, overlap.inputAt, length, stride);
        ExpectExactly(buffer, reference);
      }
    }
  }
}

REREZ_INSTANTIATE_PER_BUILD(CopyPrimitives);

// ---- reductions ---------------------------------------------------------------------------------

class Reductions : public PerBuild {};

TEST_P(Reductions, MatchTheReferenceAcrossLengths) {
  const auto rms = Fn<entries::RootMeanSquare>();
  const auto norm = Fn<entries::EuclideanNorm>();
  const auto peak = Fn<entries::MaxAbsolute>();
  for (int32_t length : kLengths) {
    SCOPED_TRACE(::testing::Message() << "length " << length);
    const std::vector<float> data = Signal(length, 43u + length);
    // a sequential single-precision sum of positive terms is off by at most about length roundings
    const double relative = (length + 2) * std::ldexp(1.0, -24);
    EXPECT_TRUE(Near(rms(data.data(), length), ref::RootMeanSquare(data.data(), length), relative));
    EXPECT_TRUE(Near(norm(data.data(), length), ref::EuclideanNorm(data.data(), length), relative));
    EXPECT_EQ(peak(data.data(), length), static_cast<float>(ref::MaxAbsolute(data.data(), length)));
  }
}

struct ReductionCase {
  const char* what;
  std::vector<float> data;
  int32_t length;
  float rootMeanSquare, euclideanNorm, maxAbsolute;
};

TEST_P(Reductions, EdgeCases) {
  const ReductionCase cases[] = {
      {"{3, 4}", {3, 4}, 2, std::sqrt(12.5f), 5, 4},
      {"empty", {}, 0, kNaN, 0, 0},
      {"negative length", {}, -4, -0.0f, 0, 0},
      {"NaN skipped by the peak", {kNaN, -2, 1}, 3, kNaN, kNaN, 2},
      {"NaN alone", {kNaN}, 1, kNaN, kNaN, 0},
      {"infinity", {1, -kInf, kNaN}, 3, kNaN, kNaN, kInf},
      {"infinity without NaN", {1, 2, -kInf, 3, 4}, 5, kInf, kInf, kInf},
      {"signed zeros", {-0.0f, 0.0f, -0.0f}, 3, 0, 0, 0},
      // long enough for whole vectors of both builds, which the peak takes at once
      {"NaNs among whole vectors", {1, kNaN, -3, 2, kNaN, 0.5f, -0.0f, 7, kNaN, -8.5f, 1, 1, 1, 1, 1, kNaN, 2, kNaN}, 18,
       kNaN, kNaN, 8.5f},
      {"peak after the whole vectors", {1, -2, 3, -4, 5, -6, 7, -8, 1, 2, 3, 4, 5, 6, 7, 8, -9}, 17,
       std::sqrt(489.0f / 17.0f), std::sqrt(489.0f), 9},
      {"a NaN after the peak in its lane", {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, kNaN, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 40, kNaN, kNaN, 9},
      {"whole vectors of NaN and -0", {kNaN, -0.0f, kNaN, -0.0f, kNaN, -0.0f, kNaN, -0.0f, kNaN, -0.0f, kNaN, -0.0f, kNaN,
                                        -0.0f, kNaN, -0.0f}, 16, kNaN, kNaN, 0},
  };
  for (const ReductionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const float* data = c.data.empty() ? nullptr : c.data.data();
    const float rms = Fn<entries::RootMeanSquare>()(data, c.length);
    EXPECT_EQ(UlpDistance(rms, c.rootMeanSquare), 0) << rms;
    if (!std::isnan(rms)) {
      EXPECT_EQ(std::signbit(rms), std::signbit(c.rootMeanSquare)) << rms;
    }
    EXPECT_EQ(UlpDistance(Fn<entries::EuclideanNorm>()(data, c.length), c.euclideanNorm), 0);
    const float peak = Fn<entries::MaxAbsolute>()(data, c.length);
    EXPECT_EQ(UlpDistance(peak, c.maxAbsolute), 0) << peak;
    EXPECT_FALSE(std::signbit(peak));
  }
}

// 1e8 + 1 rounds back to 1e8 in single precision, so summing from index 0 one term at a time
// leaves 1e8; lane-wise partial sums would add the ones first and reach 1e8 + 16.
TEST_P(Reductions, SumInIndexOrderOneRoundingAtATime) {
  std::vector<float> data(17, 1.0f);
  data[0] = 1e4f;
  EXPECT_EQ(Seam<float (*)(const float*, int32_t)>("SumOfSquares", build())(data.data(), 17), 1e8f);
  EXPECT_EQ(Fn<entries::EuclideanNorm>()(data.data(), 17), 1e4f);
  EXPECT_EQ(Fn<entries::RootMeanSquare>()(data.data(), 17), std::sqrt(1e8f / 17.0f));
}

REREZ_INSTANTIATE_PER_BUILD(Reductions);

// ---- element-wise -------------------------------------------------------------------------------

class ElementWise : public PerBuild {};

TEST_P(ElementWise, NormalizeToPeakScalesToTheValue) {
  const auto normalize = Fn<entries::NormalizeToPeak>();
  std::vector<float> data = {0.5f, -0.25f};
  normalize(data.data(), 2, 1.0f);
  EXPECT_EQ(data, (std::vector<float>{1.0f, -0.5f}));
  for (int32_t length : kLengths) {
    for (float value : {1.0f, 0.8f, -3.0f}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << ", value " << value);
      const std::vector<float> input = Signal(length, 61u + length);
      std::vector<float> buffer = Guarded(length);
      std::copy(input.begin(), input.end(), buffer.begin());
      normalize(buffer.data(), length, value);
      // the scale once, then one rounded product per element, in vector lanes and the remainder
      const std::vector<float> expected = ref::NormalizeToPeakRounded(input, value);
      for (int32_t i = 0; i < length; ++i) EXPECT_EQ(buffer[i], expected[i]) << "element " << i;
      ExpectGuardsIntact(buffer, length);
    }
  }
}

struct NormalizeCase {
  const char* what;
  std::vector<float> data;
  float value;
};

TEST_P(ElementWise, NormalizeToPeakEdgeCases) {
  const NormalizeCase cases[] = {
      {"peak 1e-8 is silence", {1e-8f, -5e-9f, 0, 1e-9f, 2e-9f}, 1},
      {"peak exactly at epsilon is scaled", {kEpsilon, -kEpsilon / 2, 0, kEpsilon / 4, 0}, 1},
      {"peak just below epsilon", {std::nextafter(kEpsilon, 0.0f), 0, 0, 0, 0, 0}, 1},
      {"all zeros", {0, -0.0f, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"NaN stays NaN", {kNaN, 0.5f, -0.25f, kNaN, 0.1f, 0.2f, 0.3f, 0.4f, kNaN}, 1},
      {"infinite peak", {1, -kInf, 0.5f, 2, 3, 4, 5, 6, 7}, 1},
      {"NaN value", {0.5f, -0.25f, 0.1f, 0.2f, 0.3f}, kNaN},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> data = c.data;
    Fn<entries::NormalizeToPeak>()(data.data(), static_cast<int32_t>(data.size()), c.value);
    ExpectWithinUlps(data, ref::NormalizeToPeak(c.data, c.value), 2);
  }
  std::vector<float> untouched = {2, 3};
  Fn<entries::NormalizeToPeak>()(untouched.data(), -2, 1);
  EXPECT_EQ(untouched, (std::vector<float>{2, 3}));
}

TEST_P(ElementWise, ApplyPreEmphasisIntoASeparateBuffer) {
  const auto emphasis = Fn<entries::ApplyPreEmphasis>();
  std::vector<float> output = Guarded(3, 7.0f);
  emphasis(output.data(), std::vector<float>{1, 1, 1}.data(), 3, 0.97f);
  EXPECT_EQ(output[0], 7.0f) << "element 0 is not written";
  EXPECT_EQ(output[1], 1.0f - 0.97f);
  EXPECT_EQ(output[2], 1.0f - 0.97f);
  for (int32_t length : kLengths) {
    SCOPED_TRACE(::testing::Message() << "length " << length);
    const std::vector<float> input = Signal(length, 71u + length);
    output = Guarded(length, 7.0f);
    emphasis(output.data(), input.data(), length, 0.97f);
    if (length > 0) {
      EXPECT_EQ(output[0], 7.0f);
    }
    // the product rounded, then the difference: a fused form differs in the last bit
    const std::vector<float> expected = ref::ApplyPreEmphasisRounded(input, 0.97f);
    for (int32_t i = 1; i < length; ++i) EXPECT_EQ(output[i], expected[i]) << "element " << i;
    ExpectGuardsIntact(output, length);
  }
}

// One buffer, output at outputAt and input at inputAt: in place, output one or several elements
// ahead of the input (each step reads what an earlier one wrote) and behind it.
TEST_P(ElementWise, ApplyPreEmphasisOverlappingFollowsTheSequentialDefinition) {
  const auto emphasis = Fn<entries::ApplyPreEmphasis>();
  std::vector<float> inPlace = {1, 1, 1};
  emphasis(inPlace.data(), inPlace.data(), 3, 0.97f);
  const float second = 1.0f - 0.97f;
  EXPECT_EQ(inPlace, (std::vector<float>{1, second, 1.0f - 0.97f * second}));

  // with the output two or more elements ahead the recursion z[k] = z[k - d] - c * z[k - d - 1]
  // grows without bound, so those run only up to 17 elements
  struct Overlap {
    size_t outputAt, inputAt;
    bool stable;
  };
  for (const Overlap overlap : {Overlap{0, 0, true}, Overlap{1, 0, true}, Overlap{3, 0, false}, Overlap{8, 0, false},
                                Overlap{0, 1, true}, Overlap{0, 5, true}, Overlap{16, 1, false}}) {
    for (int32_t length : kLengths) {
      if (!overlap.stable && length > 17) continue;
      SCOPED_TRACE(::testing::Message() << "output at " << overlap.outputAt << ", input at " << overlap.inputAt
                                        << ", length " << length);
      const size_t size = std::max(overlap.outputAt, overlap.inputAt) + length + kGuardCount;
      std::vector<float> buffer = Signal(static_cast<int32_t>(size), 83u + length);
      std::vector<double> reference(buffer.begin(), buffer.end());
      emphasis(buffer.data() + overlap.outputAt, buffer.data() + overlap.inputAt, length, 0.97f);
      ref::ApplyPreEmphasis(reference, overlap.outputAt, overlap.inputAt, length, 0.97);
      for (size_t i = 0; i < size; ++i) ASSERT_TRUE(Near(buffer[i], reference[i], 1e-5, 1e-5)) << "element " << i;
    }
  }
}

TEST_P(ElementWise, ApplyPreEmphasisPropagatesNaNAndInfinity) {
  // disjoint buffers: a NaN or an infinity reaches its own output and the next one
  const std::vector<float> input = {1, 2, kNaN, 3, 4, 5, kInf, 6, 7, 8, 9};
  std::vector<float> output = Guarded(11, 0.0f);
  Fn<entries::ApplyPreEmphasis>()(output.data(), input.data(), 11, 0.5f);
  std::vector<double> reference(input.begin(), input.end());
  reference.resize(22, 0.0);
  ref::ApplyPreEmphasis(reference, 11, 0, 11, 0.5);
  ExpectWithinUlps(output, std::vector<double>(reference.begin() + 11, reference.end()), 1);
  EXPECT_TRUE(std::isnan(output[2]) && std::isnan(output[3]) && std::isinf(output[6]) && std::isinf(output[7]));
  ExpectGuardsIntact(output, 11);
  // in place: the recursion carries NaN to every later element
  std::vector<float> inPlace = input;
  Fn<entries::ApplyPreEmphasis>()(inPlace.data(), inPlace.data(), 11, 0.5f);
  for (size_t i = 2; i < inPlace.size(); ++i) EXPECT_TRUE(std::isnan(inPlace[i])) << i;
  // nothing for fewer than two elements
  for (int32_t length : {1, 0, -5}) {
    std::vector<float> untouched = {4, 4};
    Fn<entries::ApplyPreEmphasis>()(untouched.data() + 1, untouched.data(), length, 0.97f);
    EXPECT_EQ(untouched, (std::vector<float>{4, 4}));
  }
}

TEST_P(ElementWise, PowerToDecibels) {
  const auto decibels = Fn<entries::PowerToDecibels>();
  std::vector<float> edge = {1, 100, 0, -1};
  decibels(edge.data(), 4);
  EXPECT_EQ(edge[0], 0.0f);
  EXPECT_EQ(edge[1], 20.0f);
  EXPECT_EQ(edge[2], -kInf);
  EXPECT_TRUE(std::isnan(edge[3]));
  for (int32_t length : kLengths) {
    SCOPED_TRACE(::testing::Message() << "length " << length);
    std::vector<float> input = Signal(length, 97u + length);
    for (float& x : input) x = std::ldexp(std::fabs(x), static_cast<int>(x * 60));  // powers from 2^-60 to 2^60
    std::vector<float> buffer = Guarded(length);
    std::copy(input.begin(), input.end(), buffer.begin());
    decibels(buffer.data(), length);
    ExpectWithinUlps(buffer, ref::PowerToDecibels(input), 2);
    ExpectGuardsIntact(buffer, length);
  }
  // the extreme values in vector lanes and in the scalar remainder
  const std::vector<float> extremes = {0, -0.0f, -1, kNaN, kInf, -kInf, 1e-45f, 3.4e38f, 1, 10, 100, 1000, 0.5f};
  for (size_t offset = 0; offset < 9; ++offset) {
    std::vector<float> input(offset, 1.0f);
    input.insert(input.end(), extremes.begin(), extremes.end());
    std::vector<float> buffer = input;
    decibels(buffer.data(), static_cast<int32_t>(buffer.size()));
    ExpectWithinUlps(buffer, ref::PowerToDecibels(input), 2);
  }
  std::vector<float> untouched = {5};
  decibels(untouched.data(), -1);
  EXPECT_EQ(untouched[0], 5.0f);
}

REREZ_INSTANTIATE_PER_BUILD(ElementWise);

// ---- mel scale ----------------------------------------------------------------------------------

class MelScale : public PerBuild {};

TEST_P(MelScale, HzToMelAndBackForBothFactors) {
  const auto toMel = Fn<entries::HzToMel>();
  const auto toHz = Fn<entries::MelToHz>();
  EXPECT_TRUE(Near(toMel(1000, 0), 999.99, 1e-5));
  EXPECT_TRUE(Near(toMel(1000, 1), 2302.55, 1e-5));
  // u = hz / 700 + 1 and exp(mel / k) are rounded near 1, an absolute error of up to 2^-24 each,
  // which the factors k and 700 carry into the result
  const double ratioError = std::ldexp(1.0, -23);
  // only bit 0 of the flag counts
  for (uint8_t flag : {0, 1, 2, 3, 0x80, 0xFE, 0xFF}) {
    const bool use2595 = flag & 1;
    const double k = use2595 ? 2595.0 : 1127.0;
    for (float hz : {0.0f, 1.0f, 55.0f, 300.0f, 1000.0f, 4000.0f, 8000.0f, 22050.0f, 96000.0f}) {
      SCOPED_TRACE(::testing::Message() << "flag " << int{flag} << ", hz " << hz);
      const float mel = toMel(hz, flag);
      EXPECT_TRUE(Near(mel, ref::HzToMel(hz, use2595), 1e-6, k * ratioError));
      EXPECT_TRUE(Near(toHz(mel, flag), hz, 1e-5, 2 * 700 * ratioError)) << "round trip";
    }
    for (float mel : {-3000.0f, -100.0f, -1.0f, 0.0f, 0.5f, 1.0f, 100.0f, 1000.0f, 2500.0f, 4000.0f}) {
      SCOPED_TRACE(::testing::Message() << "flag " << int{flag} << ", mel " << mel);
      EXPECT_TRUE(Near(toHz(mel, flag), ref::MelToHz(mel, use2595), 1e-6, 700 * ratioError));
    }
  }
}

TEST_P(MelScale, EdgesOfTheScale) {
  const auto toMel = Fn<entries::HzToMel>();
  const auto toHz = Fn<entries::MelToHz>();
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "flag " << int{flag});
    EXPECT_EQ(toMel(-700, flag), -kInf) << "u = 0";
    EXPECT_TRUE(std::isnan(toMel(-1400, flag))) << "u < 0";
    EXPECT_TRUE(std::isnan(toMel(kNaN, flag)));
    EXPECT_EQ(toMel(kInf, flag), kInf);
    EXPECT_EQ(toHz(1e6f, flag), kInf) << "exp overflows";
    EXPECT_EQ(toHz(-1e6f, flag), -700.0f) << "exp goes to 0";
    EXPECT_TRUE(std::isnan(toHz(kNaN, flag)));
  }
  // the factor rescales mel values but not the hertz of an evenly divided mel range
  for (float hz : {100.0f, 1234.0f, 8000.0f}) {
    const float half0 = toMel(hz, 0) / 2, half1 = toMel(hz, 1) / 2;
    EXPECT_TRUE(Near(toHz(half0, 0), toHz(half1, 1), 1e-5));
  }
}

REREZ_INSTANTIATE_PER_BUILD(MelScale);

// ---- resampling ---------------------------------------------------------------------------------

class Resampling : public PerBuild {};

TEST_P(Resampling, EdgeCases) {
  const auto resample = Fn<entries::ResampleLinear>();
  // the last position lands exactly on the last sample: it is returned and nothing beyond is read
  const std::vector<float> ramp = {0, 10, 20, 30};
  std::vector<float> output = Guarded(3);
  resample(ramp.data(), 4, output.data(), 3, 1.5f);
  ExpectExactly(output, {0, 15, 30});
  ExpectGuardsIntact(output, 3);
  output = Guarded(4);
  resample(ramp.data(), 4, output.data(), 4, 1.0f);
  ExpectExactly(output, {0, 10, 20, 30});
  // step 0 repeats the first sample; an empty output writes nothing
  output = Guarded(9);
  resample(ramp.data(), 4, output.data(), 9, 0.0f);
  ExpectExactly(output, std::vector<double>(9, 0.0));
  for (int32_t length : {0, -2}) {
    output = Guarded(0);
    resample(ramp.data(), 4, output.data(), length, 1.0f);
    ExpectGuardsIntact(output, 0);
  }
  // a + (b - a) * t with a = b gives a exactly; (1 - t) * a + t * b would not for every t
  const std::vector<float> flat(40, 0.1f);
  output = Guarded(100);
  resample(flat.data(), 40, output.data(), 100, 0.37f);
  ExpectExactly(output, std::vector<double>(100, 0.1f));
}

TEST_P(Resampling, MatchesTheReferenceAcrossLengths) {
  const auto resample = Fn<entries::ResampleLinear>();
  const float fromCd = 44100.0f / 16000.0f;
  for (float step : {0.25f, 0.5f, 1.0f, 1.5f, fromCd, 3.0f, 1.0f / 3.0f}) {
    for (int32_t length : kLengths) {
      SCOPED_TRACE(::testing::Message() << "step " << step << ", outputLength " << length);
      // (outputLength - 1) * step < inputLength, with the last position near the end
      const int32_t inputLength = length == 0 ? 1 : static_cast<int32_t>(std::floor((length - 1) * step)) + 1;
      const std::vector<float> input = Signal(inputLength, 101u + length);
      std::vector<float> output = Guarded(length);
      resample(input.data(), inputLength, output.data(), length, step);
      // every operation rounded as defined, with no fusion of the product and the sum
      const std::vector<float> expected = ref::ResampleLinearRounded(input, length, step);
      for (int32_t i = 0; i < length; ++i) EXPECT_EQ(output[i], expected[i]) << "element " << i;
      ExpectGuardsIntact(output, length);
    }
  }
}

TEST_P(Resampling, PropagatesNaNAndInfinity) {
  const std::vector<float> input = {0, 1, kNaN, 3, 4, kInf, 6, 7, 8, 9, 10, 11};
  std::vector<float> output(22);
  Fn<entries::ResampleLinear>()(input.data(), 12, output.data(), 22, 0.5f);
  ExpectExactly(output, ref::ResampleLinear(input, 22, 0.5f));
}

TEST_P(Resampling, OverlappingFollowsTheSequentialDefinition) {
  for (const Placement overlap : kOverlapping) {
    for (float step : {0.5f, 1.0f, 1.5f}) {
      for (int32_t length : kLengths) {
        SCOPED_TRACE(::testing::Message() << "output at " << overlap.outputAt << ", input at " << overlap.inputAt
                                          << ", step " << step << ", outputLength " << length);
        const int32_t inputLength = length == 0 ? 1 : static_cast<int32_t>(std::floor((length - 1) * step)) + 1;
        const size_t size = std::max(overlap.outputAt, overlap.inputAt) + std::max(length, inputLength);
        std::vector<float> buffer = Signal(static_cast<int32_t>(size), 103u + length);
        std::vector<double> reference(buffer.begin(), buffer.end());
        Fn<entries::ResampleLinear>()(buffer.data() + overlap.inputAt, inputLength, buffer.data() + overlap.outputAt,
                                      length, step);
        ref::ResampleLinear(reference, overlap.outputAt, overlap.inputAt, inputLength, length, step);
        for (size_t i = 0; i < size; ++i) ASSERT_TRUE(Near(buffer[i], reference[i], 1e-5, 1e-5)) << "element " << i;
      }
    }
  }
}

REREZ_INSTANTIATE_PER_BUILD(Resampling);

}  // namespace
}  // namespace rerez::test
