// primitives_reference.h: the signal primitives written plainly in double precision, for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rerez::ref {

// output[i] = ring[(startIndex + i) % size]
std::vector<double> UnwrapRingBuffer(const std::vector<float>& ring, int32_t startIndex);

// output[i] = input[i * stride] for i < outputLength
std::vector<double> CopyStrided(const std::vector<float>& input, int32_t outputLength, int32_t stride);

// the same on one shared buffer, output at outputAt and input at inputAt, in increasing i, so any
// overlap reads what earlier steps wrote
void CopyStrided(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t outputLength,
                 int32_t stride);

// sum of data[i]^2; sqrt(sum / length) (NaN for 0, -0 for a negative length); sqrt(sum), 0 if empty
double SumOfSquares(const float* data, int32_t length);
double RootMeanSquare(const float* data, int32_t length);
double EuclideanNorm(const float* data, int32_t length);

// the largest |data[i]| skipping NaN, 0 when empty or all NaN
double MaxAbsolute(const float* data, int32_t length);

// data * (value / peak), or data unchanged when the peak is below 2^-23
std::vector<double> NormalizeToPeak(const std::vector<float>& data, float value);

// buffer[outputAt + i] = buffer[inputAt + i] - buffer[inputAt + i - 1] * coefficient for i = 1 ..
// length - 1 in order, on one shared buffer, so any overlap of output and input reads what earlier
// steps wrote
void ApplyPreEmphasis(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t length,
                      double coefficient);

// 10 * log10(x) of each element
std::vector<double> PowerToDecibels(const std::vector<float>& data);

// k * ln(hz / 700 + 1) and (exp(mel / k) - 1) * 700 with k = 2595 or 1127
double HzToMel(double hz, bool use2595);
double MelToHz(double mel, bool use2595);

// input[i0] + (input[i1] - input[i0]) * t at x = i * step, i0 = floor(x), i1 = min(i0 + 1, last)
std::vector<double> ResampleLinear(const std::vector<float>& input, int32_t outputLength, float step);

// the same on one shared buffer, output at outputAt and input (inputLength samples) at inputAt, in
// increasing i, so any overlap reads what earlier steps wrote
void ResampleLinear(std::vector<double>& buffer, size_t outputAt, size_t inputAt, int32_t inputLength,
                    int32_t outputLength, float step);

// The element-wise definitions with each operation worked in double and rounded to single
// precision where the definition rounds, for exact comparison: the product, then the difference
// (output elements 1 .. length - 1 of the pre-emphasis); the scale value / peak once, then each
// product; x = i * step, b - a, the product with t, then the sum.
std::vector<float> ApplyPreEmphasisRounded(const std::vector<float>& input, float coefficient);
std::vector<float> NormalizeToPeakRounded(const std::vector<float>& data, float value);
std::vector<float> ResampleLinearRounded(const std::vector<float>& input, int32_t outputLength, float step);

}  // namespace rerez::ref
