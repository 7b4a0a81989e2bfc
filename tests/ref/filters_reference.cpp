// filters_reference.cpp: the double-precision references of the window, sinc filters and cosine transform.
#include "tests/ref/filters_reference.h"

#include <cmath>

namespace rerez::test::ref {
namespace {

// the library's constants are these single-precision values
const double kTwoPi = static_cast<double>(6.2831855f);
const double kPi = static_cast<double>(3.1415927f);

}  // namespace

std::vector<double> HammingWindow(const std::vector<float>& data) {
  const double n = static_cast<double>(data.size());
  std::vector<double> out(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    // The weight runs from 0.08 at both ends to 1 in the middle: with 5 samples, i = 2 gives
    // cos(pi) = -1 and so 0.46 + 0.54.
    const double w = std::cos(static_cast<double>(i) / (n - 1) * kTwoPi) * -0.46 + 0.54;
    out[i] = w * data[i];
  }
  return out;
}

std::vector<double> SincKernel(int32_t kernelLength, double cutoff) {
  std::vector<double> kernel(kernelLength);
  // An even length puts the centre between two taps, so x is never 0 there: 4 taps sit at -1.5,
  // -0.5, 0.5 and 1.5. An odd length would divide 0 by 0 at its middle tap.
  const double centre = (kernelLength - 1) * 0.5;
  for (int32_t i = 0; i < kernelLength; ++i) {
    const double x = (i - centre) * kTwoPi * cutoff;
    kernel[i] = std::sin(x) * 2 * cutoff / x;
  }
  return kernel;
}

std::vector<double> AddConvolution(const std::vector<float>& incoming, const std::vector<float>& input,
                                   const std::vector<double>& kernel) {
  std::vector<double> buffer(incoming.begin(), incoming.end());
  buffer.insert(buffer.end(), input.begin(), input.end());
  buffer.insert(buffer.end(), kernel.begin(), kernel.end());
  // The three ranges are laid end to end without overlap, so sums written to the output never feed
  // back into the input or taps. The input must be at least as long as incoming, or the reads
  // would run on into the kernel.
  AddConvolution(buffer, 0, incoming.size(), incoming.size(), incoming.size() + input.size(), kernel.size());
  buffer.resize(incoming.size());
  return buffer;
}

void AddConvolution(std::vector<double>& buffer, size_t outputAt, size_t inputAt, size_t length, size_t kernelAt,
                    size_t kernelLength) {
  // The bound j <= k treats samples before the input as absent: k = 1 with 3 taps uses only taps 0
  // and 1.
  for (size_t k = 0; k < length; ++k)
    for (size_t j = 0; j < kernelLength && j <= k; ++j)
      buffer[outputAt + k] += buffer[kernelAt + j] * buffer[inputAt + k - j];
}

std::vector<double> ConvolutionMagnitude(const std::vector<float>& incoming, const std::vector<float>& input,
                                         const std::vector<double>& kernel) {
  std::vector<double> out(incoming.size());
  for (size_t k = 0; k < out.size(); ++k) {
    out[k] = std::fabs(incoming[k]);
    for (size_t j = 0; j < kernel.size() && j <= k; ++j) out[k] += std::fabs(kernel[j] * input[k - j]);
  }
  return out;
}

std::vector<double> CosineTransform(const std::vector<float>& input) {
  const double n = static_cast<double>(input.size());
  std::vector<double> out(input.size());
  for (size_t k = 0; k < out.size(); ++k) {
    double sum = 0;
    for (size_t i = 0; i < input.size(); ++i) sum += std::cos((i + 0.5) * k * kPi / n) * input[i];
    out[k] = sum;
  }
  return out;
}

std::vector<double> LowPassFilter(const std::vector<float>& data, double sampleRate, double cutoff, double range,
                                  int32_t taps) {
  // The data serves as both starting output and input, so the filtered signal is added to the
  // original. A cutoff of 8000 with range 500 at 48000 Hz gives the kernel 0.15625.
  return AddConvolution(data, data, SincKernel(taps, (cutoff - range) / sampleRate));
}

}  // namespace rerez::test::ref
