// analysis_reference.cpp: the double-precision lip-sync analysis, one plain loop per step.
#include "tests/ref/analysis_reference.h"

#include "tests/ref/filters_reference.h"
#include "tests/ref/spectrum_reference.h"

#include <algorithm>
#include <cmath>

namespace rerez::ref {
namespace {

// Runs one lip-sync analysis in double precision and keeps the result of each step, so that a
// stage can be compared by itself. Analyse drives the chain: it unwraps the ring buffer, filters
// and down-samples it, shapes the block, turns it into spectrum, mel channels, decibels and
// cepstrum, and scores the cepstrum against each profile. Each stage reads an earlier one, so the
// order is fixed, and the helpers share no state.
constexpr double kPi = 3.14159265358979323846;

}  // namespace

int32_t LowPassTapCount(float sampleRate, float range) {
  const float r = range / sampleRate;
  const int32_t a = static_cast<int32_t>(std::rint(3.1f / r));
  // An odd count gains one: at 44100 Hz with range 500, 3.1 / r is about 273.4, rounds to 273 and
  // becomes 274. The sinc kernel needs an even length, as an odd one has a 0 / 0 centre tap.
  return a + (a & 1);
}

Signal DownSampleAtJobPositions(const Signal& input, int32_t sampleRate, int32_t targetSampleRate) {
  const int32_t n = static_cast<int32_t>(input.size());
  if (sampleRate <= targetSampleRate) return input;
  if (sampleRate % targetSampleRate == 0) {
    const int32_t step = sampleRate / targetSampleRate;
    // An incomplete last group is dropped: 10 samples at step 3 give 3 values, read from 0, 3 and
    // 6.
    Signal out(static_cast<size_t>(n / step));
    for (size_t i = 0; i < out.size(); ++i) out[i] = input[i * step];
    return out;
  }
  // the ratio, the length and the positions in single precision, as the job reads its samples
  const float df = static_cast<float>(sampleRate) / static_cast<float>(targetSampleRate);
  const int32_t m = static_cast<int32_t>(std::rint(static_cast<float>(n) / df));
  Signal out(static_cast<size_t>(m));
  for (int32_t j = 0; j < m; ++j) {
    const double p = static_cast<float>(static_cast<float>(j) * df);
    const int32_t i0 = static_cast<int32_t>(std::floor(p));
    // The last position can fall on the final sample, which has no right neighbour: 10 samples at
    // ratio 1.5 give m = 7, and j = 6 reads position 9.
    const int32_t i1 = std::min(i0 + 1, n - 1);
    out[j] = input[i0] + (input[i1] - input[i0]) * (p - i0);
  }
  return out;
}

Signal CosineTransform(const Signal& input) {
  const size_t n = input.size();
  Signal out(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) out[k] += std::cos((j + 0.5) * k * kPi / n) * input[j];
  }
  return out;
}

double CalcScore(int32_t compareMethod, const Signal& mfcc, const std::vector<float>& means,
                 const std::vector<float>& standardDeviations, const float* profile) {
  const size_t L = mfcc.size();
  double l1 = 0, l2 = 0, dot = 0, na = 0, nb = 0;
  for (size_t i = 0; i < L; ++i) {
    // Means, deviations and profile must each hold at least L values.
    const double a = (mfcc[i] - means[i]) / standardDeviations[i];
    const double b = (profile[i] - means[i]) / standardDeviations[i];
    l1 += std::fabs(a - b);
    l2 += (a - b) * (a - b);
    dot += a * b;
    na += a * a;
    nb += b * b;
  }
  switch (compareMethod) {
    case REREZ_COMPARE_L1_NORM:
      // Distances 1 and 3 average to 2 and score 0.01; identical vectors score 1.
      return std::pow(10.0, -l1 / static_cast<double>(L));
    case REREZ_COMPARE_L2_NORM:
      return std::pow(10.0, -std::sqrt(l2 / static_cast<double>(L)));
    case REREZ_COMPARE_COSINE_SIMILARITY: {
      const double c = dot / (std::sqrt(na) * std::sqrt(nb));
      // The power separates near matches: 0.99 scores about 0.37, 0.9 almost nothing. An all-zero
      // vector makes c NaN, which fails the test and scores 0.
      return std::pow(c > 0 ? c : 0.0, 100.0);
    }
    default:
      return 0.0;
  }
}

Signal NormalizeScores(const Signal& rawScores) {
  double total = 0.0;
  for (double s : rawScores) total += s;
  Signal scores(rawScores.size(), 0.0);
  if (total > 0) {
    for (size_t p = 0; p < scores.size(); ++p) scores[p] = rawScores[p] / total;
  }
  return scores;
}

int32_t BestPhoneme(const Signal& scores) {
  double best = -1.0;
  int32_t index = -1;
  for (size_t p = 0; p < scores.size(); ++p) {
    // Ties keep the earlier index. All-zero scores still beat -1 and give index 0, while an empty
    // list gives -1.
    if (scores[p] > best) {
      best = scores[p];
      index = static_cast<int32_t>(p);
    }
  }
  return index;
}

AnalysisSteps Analyse(const host::LipSyncAnalysis& a) {
  AnalysisSteps s;
  const int32_t n = static_cast<int32_t>(a.ringBuffer.size());
  double sum = 0.0;
  for (float x : a.ringBuffer) sum += static_cast<double>(x) * x;
  s.volume = std::sqrt(sum / n);

  std::vector<float> ordered(static_cast<size_t>(n));
  // With n = 4 and startIndex 3, the reads go 3, 0, 1, 2.
  for (int32_t i = 0; i < n; ++i) ordered[i] = a.ringBuffer[(a.startIndex + i) % n];
  s.ordered.assign(ordered.begin(), ordered.end());
  const int32_t taps = LowPassTapCount(static_cast<float>(a.sampleRate), 500.0f);
  // The low-pass must run before samples are dropped, or content above half the target rate would
  // fold back into the block.
  s.filtered = test::ref::LowPassFilter(ordered, a.sampleRate, a.targetSampleRate / 2, 500.0, taps);
  s.block = DownSampleAtJobPositions(s.filtered, a.sampleRate, a.targetSampleRate);

  const int32_t m = static_cast<int32_t>(s.block.size());
  s.shaped = s.block;
  // Reads s.block, not s.shaped, so each difference uses the unmodified previous sample; sample 0
  // stays as it is.
  for (int32_t i = 1; i < m; ++i) s.shaped[i] = s.block[i] - s.block[i - 1] * 0.97;
  for (int32_t i = 0; i < m; ++i) s.shaped[i] *= 0.54 - 0.46 * std::cos(2.0 * kPi * i / (m - 1));
  double peak = 0.0;
  for (double x : s.shaped) peak = std::max(peak, std::fabs(x));
  // A block with a peak below this threshold keeps its values, which avoids dividing silence by
  // zero.
  if (m > 0 && peak >= 1.1920929e-7) {
    for (double& x : s.shaped) x /= peak;
  }

  // Fft overwrites both arrays with its result, so it works on a copy and s.shaped survives.
  Signal re = s.shaped, im(static_cast<size_t>(m), 0.0);
  spectrum::Fft(re, im);
  s.spectrum.resize(static_cast<size_t>(m));
  for (int32_t k = 0; k < m; ++k) s.spectrum[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);

  s.mel = spectrum::MelFilterBank(s.spectrum, a.targetSampleRate, a.melDiv);
  s.decibels = s.mel;
  for (double& x : s.decibels) x = 10.0 * std::log10(x);
  s.cepstrum = CosineTransform(s.decibels);
  // Coefficient 0, the plain sum of the decibels, is skipped, so the cepstrum needs at least
  // coefficientCount + 1 values.
  s.mfcc.assign(s.cepstrum.begin() + 1, s.cepstrum.begin() + 1 + a.coefficientCount);

  for (int32_t p = 0; p < a.phonemeCount; ++p) {
    // Profiles lie end to end: with 12 coefficients, profile 2 starts at 24.
    s.rawScores.push_back(CalcScore(a.compareMethod, s.mfcc, a.means, a.standardDeviations,
                                    a.phonemeProfiles.data() + static_cast<size_t>(p) * a.coefficientCount));
  }
  s.scores = NormalizeScores(s.rawScores);
  s.bestPhonemeIndex = BestPhoneme(s.scores);
  return s;
}

}  // namespace rerez::ref
