// analysis_test.cpp: the lip-sync analysis job end to end against the double-precision reference.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "host/lipsync_jobs.h"
#include "tests/ref/analysis_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// a voiced-like block: four partials and a little deterministic noise
std::vector<float> TestSignal(int32_t n, int32_t sampleRate) {
  std::vector<float> samples(static_cast<size_t>(n));
  uint32_t noise = 12345u;
  const double partials[][2] = {{220.0, 0.5}, {1250.0, 0.25}, {3100.0, 0.12}, {6400.0, 0.06}};
  for (int32_t i = 0; i < n; ++i) {
    double x = 0.0;
    for (const auto& p : partials) x += p[1] * std::sin(2.0 * 3.141592653589793 * p[0] * i / sampleRate + p[0]);
    noise = noise * 1664525u + 1013904223u;
    x += 0.02 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
    samples[i] = static_cast<float>(x);
  }
  return samples;
}

// Profiles around the block's own coefficients, each further off than the one before, with means
// and deviations of the coefficients' scale, so that every method gives scores well apart.
void AddProfiles(host::LipSyncAnalysis& a, int32_t phonemeCount) {
  const ref::Signal mfcc = ref::Analyse(a).mfcc;
  const int32_t L = a.coefficientCount;
  a.phonemeCount = phonemeCount;
  a.means.clear();
  a.standardDeviations.clear();
  a.phonemeProfiles.clear();
  for (int32_t i = 0; i < L; ++i) {
    a.means.push_back(static_cast<float>(mfcc[i] * 0.5 - 1.0));
    a.standardDeviations.push_back(static_cast<float>(std::fabs(mfcc[i]) * 0.5 + 2.0));
  }
  for (int32_t p = 0; p < phonemeCount; ++p) {
    for (int32_t i = 0; i < L; ++i) {
      const double offset = (0.02 + 0.06 * ((p + 2) % phonemeCount)) * std::cos(1.7 * i + p) * a.standardDeviations[i];
      a.phonemeProfiles.push_back(static_cast<float>(mfcc[i] + offset));
    }
  }
}

host::LipSyncAnalysis Analysis(int32_t n, int32_t sampleRate, int32_t targetSampleRate, int32_t melDiv,
                               int32_t coefficientCount, int32_t phonemeCount, int32_t startIndex) {
  host::LipSyncAnalysis a;
  a.ringBuffer = TestSignal(n, sampleRate);
  a.sampleRate = sampleRate;
  a.targetSampleRate = targetSampleRate;
  a.melDiv = melDiv;
  a.coefficientCount = coefficientCount;
  a.startIndex = startIndex;
  AddProfiles(a, phonemeCount);
  return a;
}

class LipSyncAnalysisJob : public PerBuild {
 protected:
  host::LipSyncOutcome Run(const host::LipSyncAnalysis& a) { return host::RunLipSync(TheHost(), build(), a); }
};

struct PipelineCase {
  const char* what;
  int32_t n, sampleRate, targetSampleRate, melDiv, coefficientCount, phonemeCount, startIndex;
  int32_t analysisLength;  // m
};

const PipelineCase kPipelineCases[] = {
    {"48 kHz: decimation by 3", 1024, 48000, 16000, 30, 12, 5, 0, 341},
    // 11 phonemes: the score division runs full vectors and a remainder in both builds
    {"44.1 kHz: interpolation", 1024, 44100, 16000, 30, 12, 11, 700, 372},
    {"equal rates: no down-sampling", 512, 16000, 16000, 20, 12, 3, 37, 512},
    // an odd target rate: the cut-off is 11025 / 2 = 5512 Hz, the halving an integer division
    {"22.05 kHz: decimation by 2", 1024, 22050, 11025, 26, 12, 4, 511, 512},
};

// Single-precision rounding through a 300-tap filter, the FFT and the logarithms leaves the
// coefficients about 1e-6 (relative L2) from the reference; a wrong step moves them by far more.
TEST_P(LipSyncAnalysisJob, PipelineMatchesTheReference) {
  for (const PipelineCase& c : kPipelineCases) {
    for (int32_t method = 0; method < 3; ++method) {
      SCOPED_TRACE(::testing::Message() << c.what << ", method " << method);
      host::LipSyncAnalysis a =
          Analysis(c.n, c.sampleRate, c.targetSampleRate, c.melDiv, c.coefficientCount, c.phonemeCount, c.startIndex);
      a.compareMethod = method;
      const ref::AnalysisSteps expected = ref::Analyse(a);
      ASSERT_EQ(static_cast<int32_t>(expected.block.size()), c.analysisLength);
      const host::LipSyncOutcome out = Run(a);
      EXPECT_TRUE(Near(out.result.volume, expected.volume, 1e-5));
      // the job carries its sum of squares along the low-pass; the volume is still the ring's
      // root mean square in storage order, bit for bit
      const float rms = Fn<host::entries::RootMeanSquare>()(a.ringBuffer.data(), c.n);
      EXPECT_EQ(0, std::memcmp(&rms, &out.result.volume, sizeof rms)) << rms << " vs " << out.result.volume;
      EXPECT_TRUE(RelativeL2Within(out.mfcc, expected.mfcc, 2e-5));
      for (size_t p = 0; p < out.scores.size(); ++p)
        EXPECT_TRUE(Near(out.scores[p], expected.scores[p], 1e-4, 1e-5)) << "phoneme " << p;
      EXPECT_EQ(out.result.bestPhonemeIndex, expected.bestPhonemeIndex);
    }
  }
}

TEST_P(LipSyncAnalysisJob, RingBufferIsReadFromTheOldestSample) {
  // startIndex k over the ring gives exactly the analysis of the ring rotated to start at 0
  const host::LipSyncAnalysis base = Analysis(1024, 48000, 16000, 30, 12, 4, 0);
  const host::LipSyncOutcome inOrder = Run(base);
  // startIndex may pass the ring's length; the last one puts startIndex + n - 1 near 2^31 - 1
  for (int32_t k : {1, 333, 1023, 1024 + 333, 2147481924}) {
    host::LipSyncAnalysis rotated = base;
    for (int32_t i = 0; i < 1024; ++i) rotated.ringBuffer[(k + i) % 1024] = base.ringBuffer[i];
    rotated.startIndex = k;
    const host::LipSyncOutcome out = Run(rotated);
    EXPECT_EQ(out.mfcc, inOrder.mfcc) << "startIndex " << k;
    EXPECT_EQ(out.scores, inOrder.scores) << "startIndex " << k;
    EXPECT_EQ(out.result.bestPhonemeIndex, inOrder.result.bestPhonemeIndex);
    // the volume sums in storage order, so only its rounding may move
    EXPECT_TRUE(WithinUlps(out.result.volume, inOrder.result.volume, 4));
  }
}

// The engine's way: one record run frame after frame on new samples and start positions gives
// what each run gives alone, and a ring of another size or a start outside the contract is refused.
TEST_P(LipSyncAnalysisJob, ARunnerGivesWhatEveryRunGivesAlone) {
  host::LipSyncAnalysis a = Analysis(1024, 48000, 16000, 30, 12, 4, 0);
  host::LipSyncRunner runner(TheHost(), TheHost().Fn<host::entries::LipSyncJob>(build()), a);
  for (int32_t frame = 0; frame < 4; ++frame) {
    // a louder, shifted signal each frame, its oldest sample somewhere else
    for (size_t i = 0; i < a.ringBuffer.size(); ++i) a.ringBuffer[i] = a.ringBuffer[(i + 97) % a.ringBuffer.size()] * 1.5f;
    a.startIndex = 251 * frame;
    const host::LipSyncOutcome alone = Run(a);
    const host::LipSyncOutcome& run = runner.Run(a.ringBuffer, a.startIndex);
    EXPECT_EQ(run.mfcc, alone.mfcc) << "frame " << frame;
    EXPECT_EQ(run.scores, alone.scores) << "frame " << frame;
    EXPECT_EQ(run.result.volume, alone.result.volume) << "frame " << frame;
    EXPECT_EQ(run.result.bestPhonemeIndex, alone.result.bestPhonemeIndex) << "frame " << frame;
  }
  EXPECT_THROW(runner.Run(std::vector<float>(1023, 0.0f), 0), host::HostError);
  EXPECT_THROW(runner.Run(a.ringBuffer, -1), host::HostError);
  EXPECT_THROW(runner.Run(a.ringBuffer, INT32_MAX - 1022), host::HostError);  // its last sample past 2^31 - 1
}

TEST_P(LipSyncAnalysisJob, VolumeSumsInStorageOrder) {
  // 4096 first in storage: its square 2^24 absorbs every following 1 (2^24 + 1 rounds to even),
  // so the single-precision sum stays 2^24 and the volume is exactly sqrt(2^24 / 1024) = 128.
  // Summed oldest first (startIndex 1) the ones would come first and the volume be 128.0039.
  host::LipSyncAnalysis a = Analysis(1024, 48000, 16000, 30, 12, 0, 1);
  std::fill(a.ringBuffer.begin(), a.ringBuffer.end(), 1.0f);
  a.ringBuffer[0] = 4096.0f;
  EXPECT_EQ(Run(a).result.volume, 128.0f);
}

// Raw L1 scores of 0.2 and 0.6 for one coefficient: profiles log10(5) and log10(1 / 0.6) above it.
host::LipSyncAnalysis WithL1Scores(std::vector<float> rawScores, float coefficient) {
  host::LipSyncAnalysis a = Analysis(1024, 48000, 16000, 30, 1, 0, 0);
  a.compareMethod = REREZ_COMPARE_L1_NORM;
  a.means = {0.0f};
  a.standardDeviations = {1.0f};
  a.phonemeCount = static_cast<int32_t>(rawScores.size());
  for (float s : rawScores) a.phonemeProfiles.push_back(coefficient - std::log10(s));
  return a;
}

TEST_P(LipSyncAnalysisJob, ScoresAreNormalisedToTheirTotal) {
  const float coefficient = Run(WithL1Scores({}, 0.0f)).mfcc[0];
  const host::LipSyncOutcome out = Run(WithL1Scores({0.2f, 0.6f}, coefficient));
  EXPECT_TRUE(Near(out.scores[0], 0.25, 1e-5));
  EXPECT_TRUE(Near(out.scores[1], 0.75, 1e-5));
  EXPECT_EQ(out.result.bestPhonemeIndex, 1);
}

TEST_P(LipSyncAnalysisJob, EqualScoresKeepTheLowerIndex) {
  const float coefficient = Run(WithL1Scores({}, 0.0f)).mfcc[0];
  const host::LipSyncOutcome pair = Run(WithL1Scores({0.3f, 0.3f}, coefficient));
  EXPECT_EQ(pair.scores, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(pair.result.bestPhonemeIndex, 0);
  const host::LipSyncOutcome later = Run(WithL1Scores({0.1f, 0.7f, 0.7f}, coefficient));
  EXPECT_EQ(later.scores[1], later.scores[2]);
  EXPECT_EQ(later.result.bestPhonemeIndex, 1);
}

TEST_P(LipSyncAnalysisJob, WithoutPhonemesTheBestIndexIsMinusOne) {
  const host::LipSyncAnalysis a = Analysis(1024, 44100, 16000, 30, 12, 0, 5);
  const host::LipSyncOutcome out = Run(a);
  EXPECT_EQ(out.result.bestPhonemeIndex, -1);
  EXPECT_TRUE(RelativeL2Within(out.mfcc, ref::Analyse(a).mfcc, 2e-5));
}

// Degenerate blocks and settings whose scores all end at 0, so that the first phoneme is best.
struct ZeroScoreCase {
  const char* what;
  std::function<void(host::LipSyncAnalysis&)> change;
  std::function<void(const host::LipSyncOutcome&)> check;
};

const ZeroScoreCase kZeroScoreCases[] = {
    {"silence", [](host::LipSyncAnalysis& a) { std::fill(a.ringBuffer.begin(), a.ringBuffer.end(), 0.0f); },
     [](const host::LipSyncOutcome& out) {
       EXPECT_EQ(out.result.volume, 0.0f);
       for (float c : out.mfcc) EXPECT_FALSE(std::isfinite(c));  // the decibels of empty channels are -inf
     }},
    {"empty input", [](host::LipSyncAnalysis& a) { a.ringBuffer.clear(); },
     [](const host::LipSyncOutcome& out) { EXPECT_TRUE(std::isnan(out.result.volume)); }},
    {"no coefficients", [](host::LipSyncAnalysis& a) { a.coefficientCount = 0; }, nullptr},
    {"compareMethod 3", [](host::LipSyncAnalysis& a) { a.compareMethod = 3; }, nullptr},
    {"compareMethod -1", [](host::LipSyncAnalysis& a) { a.compareMethod = -1; }, nullptr},
};

TEST_P(LipSyncAnalysisJob, DegenerateCasesScoreZero) {
  for (const ZeroScoreCase& c : kZeroScoreCases) {
    for (int32_t method = 0; method < 3; ++method) {
      SCOPED_TRACE(::testing::Message() << c.what << ", method " << method);
      host::LipSyncAnalysis a = Analysis(1024, 48000, 16000, 30, 12, 3, 0);
      a.compareMethod = method;
      c.change(a);
      ScratchTracking tracking;  // released on these paths too
      const host::LipSyncOutcome out = Run(a);
      EXPECT_EQ(out.scores, std::vector<float>(3, 0.0f));
      EXPECT_EQ(out.result.bestPhonemeIndex, 0);
      if (c.check) c.check(out);
    }
  }
}

// The most scratch the job's steps hold at once when each takes its own arrays: the ordered block,
// the filter's copy and taps, the down-sampled block, its pre-emphasis copy, the spectrum, the
// FFT's re and im with four halves per level down the recursion, the mel spectrum and the
// cepstrum. The job may share blocks between its steps, but never holds more than this.
int64_t StepByStepPeakBytes(int32_t n, int32_t m, int32_t taps, int32_t melDiv) {
  int64_t fft = 0;
  for (int32_t length = m; length >= 2; length /= 2) fft += int64_t{4} * (length / 2);
  const int64_t filter = int64_t{n} + n + taps;
  const int64_t spectrum = int64_t{n} + m + m + 2 * int64_t{m} + fft;
  const int64_t cepstrum = int64_t{n} + m + m + 2 * int64_t{melDiv};
  return 4 * std::max({filter, int64_t{n} + 2 * int64_t{m}, spectrum, cepstrum});
}

TEST_P(LipSyncAnalysisJob, ScratchIsReleasedAndNeverAboveTheStepByStepPeak) {
  for (const PipelineCase& c : kPipelineCases) {
    const host::LipSyncAnalysis a =
        Analysis(c.n, c.sampleRate, c.targetSampleRate, c.melDiv, c.coefficientCount, c.phonemeCount, c.startIndex);
    ScratchTracking tracking;
    Run(a);
    ExpectScratchContract(
        tracking,
        StepByStepPeakBytes(c.n, c.analysisLength, ref::LowPassTapCount(static_cast<float>(c.sampleRate), 500.0f), c.melDiv),
        c.what);
  }
}

REREZ_INSTANTIATE_PER_BUILD(LipSyncAnalysisJob);

// The host stand-in refuses a record outside what the job is promised, before the job runs.
TEST(LipSyncAnalysisHost, RefusesRecordsOutsideTheContract) {
  const std::pair<const char*, std::function<void(host::LipSyncAnalysis&)>> kBroken[] = {
      {"short means", [](host::LipSyncAnalysis& a) { a.means.pop_back(); }},
      {"short deviations", [](host::LipSyncAnalysis& a) { a.standardDeviations.resize(3); }},
      {"short profiles", [](host::LipSyncAnalysis& a) { a.phonemeProfiles.pop_back(); }},
      {"as many coefficients as channels", [](host::LipSyncAnalysis& a) { a.coefficientCount = a.melDiv; }},
      {"negative startIndex", [](host::LipSyncAnalysis& a) { a.startIndex = -1; }},
      {"cut-off inside the transition width", [](host::LipSyncAnalysis& a) { a.targetSampleRate = 1000; }},
  };
  for (const auto& [what, breakIt] : kBroken) {
    host::LipSyncAnalysis a = Analysis(256, 48000, 16000, 30, 12, 2, 0);
    breakIt(a);
    EXPECT_THROW(host::RunLipSync(TheHost(), host::Build::Dispatch, a), host::HostError) << what;
  }
}

}  // namespace
}  // namespace rerez::test
