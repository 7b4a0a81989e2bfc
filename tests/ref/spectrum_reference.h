// spectrum_reference.h: the FFT, magnitude spectrum, down-sampler and mel bank in double precision.
//
// The same steps as the library's, written plainly: the same recursion (odd levels leave their
// last element alone and divide their angle by their own length), the same bin limits and
// weights, so the tests compare values and not algorithms.
#pragma once

#include <cstdint>
#include <vector>

namespace rerez::ref::spectrum {

// the recursive radix-2 transform, in place; re and im have the same size N, N < 2 changes nothing
void Fft(std::vector<double>& re, std::vector<double>& im);

// |X[i]| for every bin of the transform of a real block
std::vector<double> MagnitudeSpectrum(const std::vector<double>& data);

// a copy, every step-th sample, or linear interpolation at step sampleRate / targetSampleRate; the
// step, the output length and the positions are formed in single precision, as the down-sampler
// forms them, since they choose which samples are read and how far between them; a position that
// rounds onto the end of the block gives the last sample
std::vector<double> DownSample(const std::vector<double>& input, int32_t sampleRate, int32_t targetSampleRate);

// melDiv triangular channels of unit area over a spectrum of spectrum.size() bins
std::vector<double> MelFilterBank(const std::vector<double>& spectrum, double sampleRate, int32_t melDiv);

}  // namespace rerez::ref::spectrum
