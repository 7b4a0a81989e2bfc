// primitives_reference.cpp: double-precision references for the signal primitives.
#include "tests/ref/primitives_reference.h"

#include <algorithm>
#include <cmath>

namespace rerez::ref {

// Computes expected values for the signal primitives with plain loops in double. The vector forms
// of CopyStrided and ResampleLinear place the input and a zeroed output area in one buffer through
// WithOutputAfter, call the buffer form, and return the part after the input. The buffer forms run
// in ascending order, so overlapping ranges depend on that order. The functions ending in Rounded
// cast to float after each arithmetic step, so their results can be compared exactly.
std::vector<double> UnwrapRingBuffer(const std::vector<float>& ring, int32_t startIndex) {
  const int64_t size = static_cast<int64_t>(ring.size());
  std::vector<double> output(ring.size());
  for (int64_t i = 0; i < size; ++i) output[i] = ring[(startIndex + i) % size];
  return output;
}

namespace {

// input followed by room for outputLength results
std::vector<double> WithOutputAfter(const std::vector<float>& input, int32_t outputLength) {
  std::vector<double> buffer(input.begin(), input.end());
  // A negative outputLength counts as 0, which gives an empty result instead of a huge unsigned
  // size.
  buffer.resize(input.size() + std::max(outputLength, 0));
  return buffer;
}

}  // namespace

std::vector<double> CopyStrided(const std::vector<float>& input, int32_t outputLength, int32_t stride) {
  std::vector<double> buffer = WithOutputAfter(input, outputLength);
  CopyStrided(buffer, input.size(), 0, outputLength, stride);
  return std::vector<double>(buffer.begin() + input.size(), buffer.end());
}

void CopyStrided(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t outputLength,
                 int32_t stride) {
  // Widening i before the multiply keeps large offsets from overflowing 32 bits.
  for (int32_t i = 0; i < outputLength; ++i) buffer[outputAt + i] = buffer[inputAt + static_cast<size_t>(i) * stride];
}

double SumOfSquares(const float* data, int32_t length) {
  double s = 0;
  // The cast makes the product a double one, which holds the square of a float exactly, so
  // rounding comes from the additions.
  for (int32_t i = 0; i < length; ++i) s += static_cast<double>(data[i]) * data[i];
  return s;
}

double RootMeanSquare(const float* data, int32_t length) {
  return std::sqrt(SumOfSquares(data, length) / static_cast<double>(length));
}

double EuclideanNorm(const float* data, int32_t length) { return std::sqrt(SumOfSquares(data, length)); }

double MaxAbsolute(const float* data, int32_t length) {
  double m = 0;
  for (int32_t i = 0; i < length; ++i) {
    const double a = std::fabs(static_cast<double>(data[i]));
    if (!std::isnan(a) && a > m) m = a;
  }
  return m;
}

std::vector<double> NormalizeToPeak(const std::vector<float>& data, float value) {
  std::vector<double> output(data.begin(), data.end());
  const double peak = MaxAbsolute(data.data(), static_cast<int32_t>(data.size()));
  // The early return also keeps a silent block from dividing by a zero peak; a peak of exactly
  // 2^-23 is still scaled.
  if (peak < std::ldexp(1.0, -23)) return output;
  for (double& x : output) x = x * (value / peak);
  return output;
}

void ApplyPreEmphasis(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t length,
                      double coefficient) {
  // Element 0 of the output is left untouched because it has no predecessor. In place, with {1, 1,
  // 1} and coefficient 0.5, i = 1 gives 0.5 and i = 2 then reads that 0.5 and gives 0.75.
  for (int32_t i = 1; i < length; ++i)
    buffer[outputAt + i] = buffer[inputAt + i] - buffer[inputAt + i - 1] * coefficient;
}

std::vector<double> PowerToDecibels(const std::vector<float>& data) {
  std::vector<double> output(data.size());
  // Zero power gives -infinity and negative power gives NaN, since no floor is applied.
  for (size_t i = 0; i < data.size(); ++i) output[i] = 10.0 * std::log10(static_cast<double>(data[i]));
  return output;
}

// The natural logarithm is used with both constants, so MelToHz undoes this when it gets the same
// use2595.
double HzToMel(double hz, bool use2595) { return (use2595 ? 2595.0 : 1127.0) * std::log(hz / 700.0 + 1.0); }

double MelToHz(double mel, bool use2595) { return (std::exp(mel / (use2595 ? 2595.0 : 1127.0)) - 1.0) * 700.0; }

std::vector<double> ResampleLinear(const std::vector<float>& input, int32_t outputLength, float step) {
  std::vector<double> buffer = WithOutputAfter(input, outputLength);
  ResampleLinear(buffer, input.size(), 0, static_cast<int32_t>(input.size()), outputLength, step);
  return std::vector<double>(buffer.begin() + input.size(), buffer.end());
}

void ResampleLinear(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t inputLength,
                    int32_t outputLength, float step) {
  const int64_t last = inputLength - 1;
  const double* input = buffer.data() + inputAt;
  for (int32_t i = 0; i < outputLength; ++i) {
    const double x = static_cast<double>(i) * step;
    const int64_t i0 = static_cast<int64_t>(std::floor(x));
    // Only the right neighbour is clamped, so the caller's step must keep i0 inside the input. For
    // {0, 10} and step 0.5, i = 1 gives 5, and i = 3 has i0 = i1 = 1 and gives 10.
    const int64_t i1 = std::min(i0 + 1, last);
    const double t = x - static_cast<double>(i0);
    buffer[outputAt + i] = input[i0] + (input[i1] - input[i0]) * t;
  }
}

std::vector<float> ApplyPreEmphasisRounded(const std::vector<float>& input, float coefficient) {
  std::vector<float> output(input.size());
  for (size_t i = 1; i < input.size(); ++i) {
    // The double product of two floats is exact, so the cast rounds once, as a single-precision
    // multiply does.
    const float product = static_cast<float>(static_cast<double>(input[i - 1]) * coefficient);
    output[i] = static_cast<float>(static_cast<double>(input[i]) - product);
  }
  return output;
}

std::vector<float> NormalizeToPeakRounded(const std::vector<float>& data, float value) {
  const double peak = MaxAbsolute(data.data(), static_cast<int32_t>(data.size()));
  if (peak < std::ldexp(1.0, -23)) return data;
  const float scale = static_cast<float>(value / peak);
  std::vector<float> output(data.size());
  for (size_t i = 0; i < data.size(); ++i) output[i] = static_cast<float>(static_cast<double>(data[i]) * scale);
  return output;
}

std::vector<float> ResampleLinearRounded(const std::vector<float>& input, int32_t outputLength, float step) {
  const int64_t last = static_cast<int64_t>(input.size()) - 1;
  std::vector<float> output(std::max(outputLength, 0));
  for (int32_t i = 0; i < outputLength; ++i) {
    const float x = static_cast<float>(static_cast<double>(i) * step);
    // The index comes from the position already rounded to float, since that rounding can carry x
    // onto the next sample.
    const int64_t i0 = static_cast<int64_t>(std::floor(x));
    const int64_t i1 = std::min(i0 + 1, last);
    const float t = static_cast<float>(x - static_cast<double>(i0));
    const float difference = static_cast<float>(static_cast<double>(input[i1]) - input[i0]);
    const float product = static_cast<float>(static_cast<double>(difference) * t);
    output[i] = static_cast<float>(input[i0] + static_cast<double>(product));
  }
  return output;
}

}  // namespace rerez::ref
