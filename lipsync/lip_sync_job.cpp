// lip_sync_job.cpp: RunLipSyncJob, one analysis of the newest block: volume, MFCC, phoneme scores, best phoneme.
#include <string.h>

#include "frame/kernels.h"
#include "frame/scratch.h"
#include "frame/simd.h"
#include "lipsync/cosine_transform.h"
#include "lipsync/down_sample.h"
#include "lipsync/fft.h"
#include "lipsync/hamming_window.h"
#include "lipsync/low_pass_filter.h"
#include "lipsync/mel_filter_bank.h"
#include "lipsync/primitives.h"
#include "lipsync/scoring.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

constexpr float kTransitionWidth = 500.0f;  // hertz below the cut-off where the pass band ends
constexpr float kPreEmphasis = 0.97f;

// An integer down-sampling keeps only every step-th filtered sample, so the filter computes only
// those; otherwise (a copy, or interpolation between neighbours) it computes every sample.
int32_t KeptSampleStep(int32_t sampleRate, int32_t targetSampleRate) {
  if (sampleRate > targetSampleRate && sampleRate % targetSampleRate == 0) return sampleRate / targetSampleRate;
  return 1;
}

// scores /= total when the total is positive; otherwise (a NaN total included) every score is 0
void NormalizeScores(float* scores, int32_t count, float total) {
  if (total > 0.0f) {
    ForLanes(0, count, [&](auto lanes, int32_t p) {
      using V = decltype(lanes);
      Store(scores + p, Div(Load<V>(scores + p), Set<V>(total)));
    });
  } else {
    memset(scores, 0, static_cast<size_t>(count) * sizeof(float));
  }
}

// the first strictly highest score; a NaN never qualifies, and no phonemes give -1
int32_t BestPhoneme(const float* scores, int32_t count) {
  float best = -1.0f;
  int32_t index = -1;
  for (int32_t p = 0; p < count; ++p) {
    if (scores[p] > best) {
      index = p;
      best = scores[p];
    }
  }
  return index;
}

}  // namespace

// The temporaries are created and released in the order the host sees them: the four views
// (ordered block, analysis block, spectrum, mel spectrum) live to the end and are disposed by the
// NativeArray rule, the short-lived copies and the cepstrum are plain scratch buffers.
void RunLipSyncJob(void* jobData, void*, void*, void*, int32_t) {
  LipSyncJob& job = *static_cast<LipSyncJob*>(jobData);
  const float* input = ElementsOf<const float>(job.input);
  const int32_t n = job.input.length;
  const int32_t sampleRate = job.sampleRate;
  const int32_t targetSampleRate = job.targetSampleRate;
  const int32_t melDiv = job.melDiv;

  // the volume sums the ring in storage order, not oldest first: the two differ in rounding only;
  // its chain of additions runs beside the low-pass's multiply-adds
  algorithm::SquaresInOrder volumeSum{input, n};

  NativeArray ordered = CreateFloatsToOverwrite(n);  // the unwrapped ring fills it
  NativeArray block{};  // DownSample and MelFilterBank create these two
  NativeArray mel{};
  algorithm::UnwrapRingBuffer(input, ElementsOf<float>(ordered), n, job.startIndex);
  algorithm::LowPassFilter(ordered, static_cast<float>(sampleRate), static_cast<float>(targetSampleRate / 2),
                           kTransitionWidth, KeptSampleStep(sampleRate, targetSampleRate), &volumeSum);
  const float sumOfSquares = volumeSum.Finish();
  algorithm::DownSample(ordered, block, sampleRate, targetSampleRate);
  const int32_t m = block.length;
  float* samples = ElementsOf<float>(block);

  // pre-emphasis from a copy, so that every step reads the unemphasised previous sample; the copy
  // overwrites the whole array, so it is not zero-filled first
  float* unemphasised = ElementsOf<float>(CreateFloatsToOverwrite(m));
  memcpy(unemphasised, samples, static_cast<size_t>(m) * sizeof(float));
  algorithm::ApplyPreEmphasis(samples, unemphasised, m, kPreEmphasis);
  FreeScratch(unemphasised);
  if (m > 0) {
    algorithm::ApplyHammingWindow(samples, m);
    algorithm::NormalizeToPeak(samples, m, 1.0f);
  }

  // MagnitudeSpectrum makes exactly the job's own host calls here: after the spectrum it takes the
  // FFT's real part (a copy of the block) and imaginary part, and releases them real part first
  NativeArray spectrum = CreateFloatsToOverwrite(m);  // every bin is written
  algorithm::MagnitudeSpectrum(samples, ElementsOf<float>(spectrum), m);

  algorithm::MelFilterBank(spectrum, mel, static_cast<float>(targetSampleRate), melDiv);
  float* melValues = ElementsOf<float>(mel);
  algorithm::PowerToDecibels(melValues, melDiv);
  // only coefficients 1 to L are read (L < melDiv by the host's guarantee), so only those are
  // computed; the rest of the cepstrum keeps its zeros and is never read
  const int32_t L = job.mfcc.length;
  float* cepstrum = ElementsOf<float>(CreateFloats(melDiv));
  algorithm::CosineTransformOutputs(melValues, cepstrum, melDiv, 1, L + 1 < melDiv ? L + 1 : melDiv);

  const float volume = sqrtf(sumOfSquares / static_cast<float>(n));

  // the zeroth coefficient is the overall level and is dropped
  if (L > 0) memcpy(ElementsOf<float>(job.mfcc), cepstrum + 1, static_cast<size_t>(L) * sizeof(float));

  float* scores = ElementsOf<float>(job.scores);
  const int32_t P = job.scores.length;
  CalcScores(&job, scores);
  float total = 0.0f;
  for (int32_t p = 0; p < P; ++p) total = total + scores[p];
  if (P > 0) NormalizeScores(scores, P, total);

  job.result->volume = volume;
  job.result->bestPhonemeIndex = BestPhoneme(scores, P);

  Dispose(ordered);
  Dispose(block);
  Dispose(spectrum);
  Dispose(mel);
  FreeScratch(cepstrum);
}

}  // namespace rerez::REREZ_BUILD_NS
