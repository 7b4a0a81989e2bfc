// analysis_reference.h: the lip-sync analysis and phoneme scoring in double precision, written plainly.
//
// The filter, the FFT and the mel bank are the plain references of those steps
// (filters_reference.h, spectrum_reference.h); this file chains them. Every step follows the job's
// own formulas in double precision. The few single-precision values that decide which samples are
// read (the filter's tap count, the down-sampled length and the interpolation positions) are formed
// in single precision as the job forms them, because they pick samples rather than round values.
// Everything else (kernels, sums, twiddles, logarithms, powers) is double.
#pragma once

#include <cstdint>
#include <vector>

#include "host/lipsync_jobs.h"

namespace rerez::ref {

using Signal = std::vector<double>;

// rintf(3.1 / (range / sampleRate)) in single precision, raised to even
int32_t LowPassTapCount(float sampleRate, float range);

// The down-sampler with the job's sample positions: a copy (rates not falling), every step-th
// sample (integer ratio), or linear interpolation at the single-precision positions j * df.
Signal DownSampleAtJobPositions(const Signal& input, int32_t sampleRate, int32_t targetSampleRate);

// output[k] = sum over n of cos((n + 0.5) * k * pi / length) * input[n], unscaled
Signal CosineTransform(const Signal& input);

// the raw score of one profile (L = mfcc.size() values) by compareMethod
double CalcScore(int32_t compareMethod, const Signal& mfcc, const std::vector<float>& means,
                 const std::vector<float>& standardDeviations, const float* profile);

// every step of one analysis
struct AnalysisSteps {
  double volume = 0;
  Signal ordered;     // the ring buffer unwrapped, oldest first
  Signal filtered;    // after the low-pass
  Signal block;       // the analysis block after down-sampling (m values)
  Signal shaped;      // after pre-emphasis, window and peak normalisation
  Signal spectrum;    // m magnitudes
  Signal mel;         // M channels, before decibels
  Signal decibels;    // M channels
  Signal cepstrum;    // M coefficients
  Signal mfcc;        // cepstrum[1 .. L]
  Signal rawScores;   // P raw scores
  Signal scores;      // P normalised scores
  int32_t bestPhonemeIndex = -1;
};

AnalysisSteps Analyse(const host::LipSyncAnalysis& analysis);

// the job's normalisation (divide by a positive total, else all 0) and its strict best-phoneme rule
Signal NormalizeScores(const Signal& rawScores);
int32_t BestPhoneme(const Signal& scores);

}  // namespace rerez::ref
