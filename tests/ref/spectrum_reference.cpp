// spectrum_reference.cpp: the double-precision references of the spectrum tests.
#include "tests/ref/spectrum_reference.h"

#include <algorithm>
#include <cmath>

namespace rerez::ref::spectrum {

namespace {

// Works out spectra, rate reduction and mel channels in double. MagnitudeSpectrum feeds a real
// block with a zero imaginary part through the recursive Fft and returns as many magnitudes as
// there were samples. MelFilterBank takes a spectrum of that full length and reads no further than
// its middle bin. DownSample stands apart and works on samples.
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void Fft(std::vector<double>& re, std::vector<double>& im) {
  const size_t n = re.size();
  if (n < 2) return;
  // For an odd n this rounds down, so the pairs cover elements 0 to n - 2. A block of 6 splits
  // into two blocks of 3, and each of those combines its elements 0 and 1.
  const size_t half = n / 2;
  std::vector<double> evenRe(half), evenIm(half), oddRe(half), oddIm(half);
  for (size_t i = 0; i < half; ++i) {
    // The halves are copies because the loop at the end overwrites re and im in place.
    evenRe[i] = re[2 * i];
    evenIm[i] = im[2 * i];
    oddRe[i] = re[2 * i + 1];
    oddIm[i] = im[2 * i + 1];
  }
  Fft(evenRe, evenIm);
  Fft(oddRe, oddIm);
  for (size_t k = 0; k < half; ++k) {
    const double theta = -kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double tr = oddRe[k] * c - oddIm[k] * s;
    const double ti = oddRe[k] * s + oddIm[k] * c;
    // One rotated odd term serves two bins, added for k and subtracted for k + half. For {1, 2}
    // this gives {3, -1}.
    re[k] = evenRe[k] + tr;
    im[k] = evenIm[k] + ti;
    re[k + half] = evenRe[k] - tr;
    im[k + half] = evenIm[k] - ti;
  }
  // an odd n leaves element n - 1 as it came
}

std::vector<double> MagnitudeSpectrum(const std::vector<double>& data) {
  std::vector<double> re = data;
  std::vector<double> im(data.size(), 0.0);
  Fft(re, im);
  std::vector<double> magnitude(data.size());
  for (size_t i = 0; i < data.size(); ++i) magnitude[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
  return magnitude;
}

std::vector<double> DownSample(const std::vector<double>& input, int32_t sampleRate, int32_t targetSampleRate) {
  const int64_t length = static_cast<int64_t>(input.size());
  if (sampleRate <= targetSampleRate) return input;
  if (sampleRate % targetSampleRate == 0) {
    const int64_t step = sampleRate / targetSampleRate;
    // The division drops an incomplete last group: 10 samples at step 4 give 2 outputs, samples 0
    // and 4.
    std::vector<double> output(static_cast<size_t>(length / step));
    for (size_t i = 0; i < output.size(); ++i) output[i] = input[i * static_cast<size_t>(step)];
    return output;
  }
  const float step = static_cast<float>(sampleRate) / static_cast<float>(targetSampleRate);
  // For 48000 to 32000 the step is 1.5, so 100 samples give 66.67, rounded to 67 outputs; the last
  // one sits at position 99, where i1 is clamped to 99.
  std::vector<double> output(static_cast<size_t>(std::nearbyint(static_cast<float>(length) / step)));
  for (size_t j = 0; j < output.size(); ++j) {
    const double p = static_cast<float>(static_cast<float>(j) * step);
    const int64_t i0 = static_cast<int64_t>(std::floor(p));
    if (i0 >= length) {  // a float position rounded onto the end of a long block: the last sample
      output[j] = input.back();
      continue;
    }
    const int64_t i1 = std::min(i0 + 1, length - 1);
    const double t = p - static_cast<double>(i0);
    output[j] = input[i0] + (input[i1] - input[i0]) * t;
  }
  return output;
}

std::vector<double> MelFilterBank(const std::vector<double>& spectrum, double sampleRate, int32_t melDiv) {
  auto hzToMel = [](double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); };
  auto melToHz = [](double mel) { return (std::exp(mel / 1127.0) - 1.0) * 700.0; };
  std::vector<double> mel(static_cast<size_t>(std::max(melDiv, 0)), 0.0);
  const int64_t half = static_cast<int64_t>(spectrum.size()) / 2;
  if (half == 0) return mel;  // an infinite bin width: no bin lies inside any triangle
  const double fMax = sampleRate / 2.0;
  const double df = fMax / static_cast<double>(half);
  // The melDiv + 1 equal steps make the centre of one triangle the start of the next and the end
  // of the one before.
  const double dMel = hzToMel(fMax) / (melDiv + 1);
  for (int32_t i = 0; i < melDiv; ++i) {
    const double fB = melToHz(i * dMel);
    const double fC = melToHz((i + 1) * dMel);
    const double fE = melToHz((i + 2) * dMel);
    const int64_t iB = static_cast<int64_t>(std::ceil(fB / df));
    const int64_t iC = static_cast<int64_t>(std::nearbyint(fC / df));
    const int64_t iE = static_cast<int64_t>(std::floor(fE / df));
    // This is the area of a triangle of height 1 on the base fB to fE, so dividing by it gives the
    // channel unit area.
    const double h = (fE - fB) / 2.0;
    double sum = 0.0;
    for (int64_t j = iB + 1; j <= iE; ++j) {
      const double f = static_cast<double>(j) * df;
      // The side is picked by the rounded centre iC, so a weight can pass 1: with fC at 5.4 bins
      // and fE at 7.4, bin 5 takes the falling side and gets 2.4 / 2 = 1.2.
      const double weight = j < iC ? (f - fB) / (fC - fB) : (fE - f) / (fE - fC);
      sum += weight / h * spectrum[static_cast<size_t>(j)];
    }
    mel[static_cast<size_t>(i)] = sum;
  }
  return mel;
}

}  // namespace rerez::ref::spectrum
