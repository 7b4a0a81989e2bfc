// filters_reference.h: the Hamming window, sinc kernel, adding convolution and cosine transform, plainly in double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rerez::test::ref {

// data[i] * (cos((i / (n - 1)) * 2pi) * -0.46 + 0.54)
std::vector<double> HammingWindow(const std::vector<float>& data);

// sin(x) * 2 * cutoff / x with x = (i - (kernelLength - 1) / 2) * 2pi * cutoff
std::vector<double> SincKernel(int32_t kernelLength, double cutoff);

// output[k] = incoming[k] + sum over j <= k, j < kernel size, of kernel[j] * input[k - j]
std::vector<double> AddConvolution(const std::vector<float>& incoming, const std::vector<float>& input,
                                   const std::vector<double>& kernel);

// the same on one shared buffer, output at outputAt, input at inputAt and the taps at kernelAt, in
// increasing k and j, so any overlap reads what earlier steps wrote
void AddConvolution(std::vector<double>& buffer, size_t outputAt, size_t inputAt, size_t length, size_t kernelAt,
                    size_t kernelLength);

// the same sum over magnitudes: the scale of the rounding a float convolution may accumulate
std::vector<double> ConvolutionMagnitude(const std::vector<float>& incoming, const std::vector<float>& input,
                                         const std::vector<double>& kernel);

// output[k] = sum over n of cos((n + 0.5) * k * pi / length) * input[n]
std::vector<double> CosineTransform(const std::vector<float>& input);

// the analysis low-pass with taps taps: data plus data convolved with the sinc kernel whose pass
// band ends at (cutoff - range) / sampleRate
std::vector<double> LowPassFilter(const std::vector<float>& data, double sampleRate, double cutoff, double range,
                                  int32_t taps);

}  // namespace rerez::test::ref
