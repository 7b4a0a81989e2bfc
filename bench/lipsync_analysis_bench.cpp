// lipsync_analysis_bench.cpp: one lip-sync analysis per build and as a plain scalar pipeline, whole and by stage.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/plain_lipsync.h"
#include "host/lipsync_jobs.h"

#if REREZ_BENCH_AUBIO
#include <aubio/aubio.h>
#endif

namespace rerez::bench {
namespace {

// the analyses of the game: one 1024-sample block, 30 mel channels, 12 coefficients, 5 phonemes
struct AnalysisSize {
  // Forms the last part of the benchmark names, as in "Analysis/avx2/48k".
  const char* name;
  int32_t sampleRate;
};
// The two rates take different paths through resampling. 48000 is a multiple of 16000, so every
// third sample is kept, while 44100 is not and needs interpolation at a ratio of 2.75625.
constexpr AnalysisSize kSizes[] = {{"48k", 48000}, {"44.1k", 44100}};
constexpr int32_t kSamples = 1024;
constexpr int32_t kTargetRate = 16000;
constexpr int32_t kMelDiv = 30;
constexpr int32_t kCoefficients = 12;
constexpr int32_t kPhonemes = 5;
// Also the length of the per-block arrays below. The loops pick a block with round++ % kBlocks, so
// successive iterations read different data.
constexpr int32_t kBlocks = 4;  // inputs rotate between repetitions

// ---- the plain scalar pipeline: the defining loops, malloc for every scratch array, libm maths

float* NewFloats(int32_t n) { return static_cast<float*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(float))); }

void PlainLowPass(float* data, int32_t n, float sampleRate, float cutoff, float range) {
  const float r = range / sampleRate;
  int32_t taps = static_cast<int32_t>(rintf(3.1f / r));
  taps += taps & 1;
  // The convolution writes to data, so it has to read from a copy; otherwise later outputs would
  // be computed from samples already overwritten.
  float* source = NewFloats(n);
  std::memcpy(source, data, static_cast<size_t>(n) * sizeof(float));
  float* kernel = NewFloats(taps);
  // The cutoff is passed as a fraction of the sample rate, lowered by the transition range: (8000
  // - 500) / 48000 = 0.15625.
  PlainSincLowPass(data, n, source, kernel, taps, (cutoff - range) / sampleRate);
  std::free(source);
  std::free(kernel);
}

// Returns a new block of *m floats that the caller releases with std::free. Even when no
// resampling is needed the result is a copy, so callers can modify and free it without regard to
// the path taken.
float* PlainDownSample(const float* input, int32_t n, int32_t sampleRate, int32_t targetRate, int32_t* m) {
  if (sampleRate <= targetRate) {
    *m = n;
    float* out = NewFloats(n);
    std::memcpy(out, input, static_cast<size_t>(n) * sizeof(float));
    return out;
  }
  // An exact ratio needs no interpolation. 1024 samples at 48 kHz give 1024 / 3 = 341 outputs, the
  // last read from index 1020; the remainder is dropped.
  if (sampleRate % targetRate == 0) {
    const int32_t step = sampleRate / targetRate;
    *m = n / step;
    float* out = NewFloats(*m);
    for (int32_t i = 0; i < *m; ++i) out[i] = input[i * step];
    return out;
  }
  // For 1024 samples at 44.1 kHz the ratio is 2.75625 and 371.5 rounds to 372 outputs. The last
  // one sits at 371 * 2.75625 = 1022.57, between samples 1022 and 1023.
  const float df = static_cast<float>(sampleRate) / static_cast<float>(targetRate);
  *m = static_cast<int32_t>(rintf(static_cast<float>(n) / df));
  float* out = NewFloats(*m);
  for (int32_t j = 0; j < *m; ++j) {
    const float p = static_cast<float>(j) * df;
    const int32_t i0 = static_cast<int32_t>(floorf(p));
    // The right neighbour is clamped to the last sample, so a position beyond n - 1 repeats that
    // sample instead of reading past the input.
    const int32_t i1 = i0 + 1 < n - 1 ? i0 + 1 : n - 1;
    out[j] = input[i0] + (input[i1] - input[i0]) * (p - static_cast<float>(i0));
  }
  return out;
}

// The counterpart of NewFloats, given a plain signature so that both can be passed as function
// pointers in PlainScratch.
void FreeFloats(float* block) { std::free(block); }

// Runs the four-argument overload with heap scratch, which keeps allocation inside the measured
// cost as in the rest of the plain pipeline.
void PlainFft(float* re, float* im, int32_t n) { PlainFft(re, im, n, PlainScratch{&NewFloats, &FreeFloats}); }

// Writes all m magnitudes, not just the first half. The length is whatever resampling produced,
// 341 or 372 here, so the transform cannot assume a power of two.
void PlainMagnitudes(const float* block, float* spectrum, int32_t m) {
  float* re = NewFloats(m);
  // Stays zero as input because NewFloats clears its memory: the signal is real.
  float* im = NewFloats(m);
  std::memcpy(re, block, static_cast<size_t>(m) * sizeof(float));
  PlainFft(re, im, m);
  for (int32_t k = 0; k < m; ++k) spectrum[k] = sqrtf(re[k] * re[k] + im[k] * im[k]);
  std::free(re);
  std::free(im);
}

// The caller owns the returned melDiv floats and releases them with std::free.
float* PlainMelBank(const float* spectrum, int32_t n, float sampleRate, int32_t melDiv) {
  float* mel = NewFloats(melDiv);
  PlainMelFilterBank(spectrum, mel, n, melDiv, sampleRate);
  return mel;
}

// Compares the job's coefficients with one phoneme's profile and maps the distance to a score
// where higher is closer. Both vectors are first normalised by the same means and deviations, so
// each deviation must be nonzero.
float PlainScore(const LipSyncJob& job, int32_t index) {
  const int32_t L = job.mfcc.length;
  const float* x = static_cast<const float*>(job.mfcc.buffer);
  const float* mean = static_cast<const float*>(job.means.buffer);
  const float* sd = static_cast<const float*>(job.standardDeviations.buffer);
  // Profiles lie end to end, L floats per phoneme, so phoneme 2 with 12 coefficients starts at
  // float 24.
  const float* y = static_cast<const float*>(job.phonemeProfiles.buffer) + index * L;
  float d = 0.0f, dot = 0.0f, na = 0.0f, nb = 0.0f;
  for (int32_t i = 0; i < L; ++i) {
    const float a = (x[i] - mean[i]) / sd[i], b = (y[i] - mean[i]) / sd[i];
    // One accumulator serves both norms: absolute differences for L1, squared ones otherwise. The
    // cosine sums are gathered regardless of the method.
    d = d + (job.compareMethod == REREZ_COMPARE_L1_NORM ? fabsf(a - b) : (a - b) * (a - b));
    dot = dot + a * b, na = na + a * a, nb = nb + b * b;
  }
  switch (job.compareMethod) {
    // A mean normalised difference of 0 scores 1, of 1 scores 0.1 and of 2 scores 0.01.
    case REREZ_COMPARE_L1_NORM: return powf(10.0f, -d / static_cast<float>(L));
    case REREZ_COMPARE_L2_NORM: return powf(10.0f, -sqrtf(d / static_cast<float>(L)));
    case REREZ_COMPARE_COSINE_SIMILARITY: {
      const float c = dot / (sqrtf(na) * sqrtf(nb));
      // Opposed vectors score 0, and so does a NaN from a zero norm, since the comparison is then
      // false. The high power separates near matches: a cosine of 0.99 gives about 0.37, 0.9 only
      // about 0.00003.
      return powf(c > 0.0f ? c : 0.0f, 100.0f);
    }
    // An unknown method scores every phoneme 0, which PlainScores handles through its total check.
    default: return 0.0f;
  }
}

// Scores must all be known before the second pass can divide them by their total, so that they sum
// to about 1.
void PlainScores(LipSyncJob& job) {
  float* scores = static_cast<float*>(job.scores.buffer);
  float total = 0.0f;
  for (int32_t p = 0; p < job.scores.length; ++p) total = total + (scores[p] = PlainScore(job, p));
  int32_t best = -1;
  // Starting below zero lets a score of 0 win, so when all scores are 0 the best index is 0. It
  // stays -1 only when there are no phonemes. The strict comparison below gives ties to the lowest
  // index.
  float top = -1.0f;
  for (int32_t p = 0; p < job.scores.length; ++p) {
    scores[p] = total > 0.0f ? scores[p] / total : 0.0f;
    if (scores[p] > top) top = scores[p], best = p;
  }
  job.result->bestPhonemeIndex = best;
}

// Has the job kernel's signature so that RunAnalysis can time it like the library's builds; only
// the job data is used.
void PlainLipSyncJob(void* jobData, void*, void*, void*, int32_t) {
  LipSyncJob& job = *static_cast<LipSyncJob*>(jobData);
  const float* input = static_cast<const float*>(job.input.buffer);
  const int32_t n = job.input.length;
  // The volume comes from the raw input, before filtering and normalisation change the level. The
  // ring buffer's order does not matter to a sum of squares beyond rounding.
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum = sum + input[i] * input[i];
  float* ordered = NewFloats(n);
  // Unrolls the ring buffer from startIndex. With a start of 97 and 1024 samples, output 926 reads
  // index 1023 and output 927 wraps to index 0.
  for (int32_t i = 0; i < n; ++i) ordered[i] = input[(job.startIndex + i) % n];
  PlainLowPass(ordered, n, static_cast<float>(job.sampleRate), static_cast<float>(job.targetSampleRate / 2), 500.0f);
  int32_t m = 0;
  float* block = PlainDownSample(ordered, n, job.sampleRate, job.targetSampleRate, &m);
  // Pre-emphasis subtracts the unmodified previous sample. Going upwards in place would use one
  // already changed, hence the copy. The first sample has no predecessor and stays as it is.
  float* copy = NewFloats(m);
  std::memcpy(copy, block, static_cast<size_t>(m) * sizeof(float));
  for (int32_t i = 1; i < m; ++i) block[i] = copy[i] - copy[i - 1] * 0.97f;
  std::free(copy);
  float peak = 0.0f;
  for (int32_t i = 0; i < m; ++i) {
    // Hamming window: the weight is 0.54 - 0.46 = 0.08 at both ends and close to 1 in the middle.
    // The peak is taken after weighting, because that is what gets normalised.
    block[i] = (cosf(static_cast<float>(i) / static_cast<float>(m - 1) * 6.2831855f) * -0.46f + 0.54f) * block[i];
    if (fabsf(block[i]) > peak) peak = fabsf(block[i]);
  }
  // A nearly silent block is left unscaled, which avoids dividing by a peak at or near zero.
  if (peak >= 1.1920929e-7f) {
    const float scale = 1.0f / peak;
    for (int32_t i = 0; i < m; ++i) block[i] = block[i] * scale;
  }
  float* spectrum = NewFloats(m);
  PlainMagnitudes(block, spectrum, m);
  float* mel = PlainMelBank(spectrum, m, static_cast<float>(job.targetSampleRate), job.melDiv);
  for (int32_t i = 0; i < job.melDiv; ++i) mel[i] = 10.0f * log10f(mel[i]);
  float* cepstrum = NewFloats(job.melDiv);
  PlainCosineTransform(mel, cepstrum, job.melDiv);
  // The zeroth coefficient is skipped, so melDiv must be at least mfcc.length + 1; here 13 of the
  // 30 are touched.
  std::memcpy(job.mfcc.buffer, cepstrum + 1, static_cast<size_t>(job.mfcc.length) * sizeof(float));
  PlainScores(job);
  job.result->volume = sqrtf(sum / static_cast<float>(n));
  std::free(ordered), std::free(block), std::free(spectrum), std::free(mel), std::free(cepstrum);
}

// ---- the inputs: a few voiced blocks and profiles near their coefficients

struct Inputs {
  // Owns all the memory the jobs point to. Jobs made from one Inputs share the mfcc, scores and
  // result, so each run overwrites the previous one's output, and the object must outlive them.
  std::vector<float> blocks[kBlocks];
  std::vector<float> means, deviations, profiles;
  std::vector<float> mfcc = std::vector<float>(kCoefficients), scores = std::vector<float>(kPhonemes);
  LipSyncResult result{};

  // Everything follows from fixed formulas without a random source, so each variant gets identical
  // data and the checksums can be compared.
  explicit Inputs(int32_t sampleRate) {
    for (int32_t b = 0; b < kBlocks; ++b) {
      blocks[b].resize(kSamples);
      // The four blocks have pitches of 110, 147, 184 and 221 Hz.
      const double pitch = 110.0 + 37.0 * b;
      for (int32_t i = 0; i < kSamples; ++i) {
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * pitch * h * i / sampleRate) / h;
        // The second term, whose phase grows with the square of i, stands in for a little
        // repeatable noise.
        blocks[b][i] = static_cast<float>(0.3 * v + 0.01 * std::sin(0.917 * i * i));
      }
    }
    for (int32_t i = 0; i < kCoefficients; ++i) {
      means.push_back(static_cast<float>(i) - 5.0f);
      // Runs from 8 to 19, never zero, as the scoring divides by it.
      deviations.push_back(8.0f + static_cast<float>(i));
    }
    for (int32_t p = 0; p < kPhonemes * kCoefficients; ++p) profiles.push_back(static_cast<float>(12.0 * std::sin(0.37 * p)));
  }

  LipSyncJob Job(int32_t sampleRate, int32_t block) {
    auto view = [](std::vector<float>& v) { return NativeArray{v.data(), static_cast<int32_t>(v.size()), 1}; };
    LipSyncJob job{};
    job.input = view(blocks[block]);
    // Starts at 0, 97, 194 and 291, so three of the four blocks exercise the wrap-around.
    job.startIndex = 97 * block;
    job.sampleRate = sampleRate;
    job.targetSampleRate = kTargetRate;
    job.melDiv = kMelDiv;
    job.compareMethod = REREZ_COMPARE_L2_NORM;
    job.means = view(means);
    job.standardDeviations = view(deviations);
    job.phonemeProfiles = view(profiles);
    job.mfcc = view(mfcc);
    job.scores = view(scores);
    job.result = &result;
    return job;
  }

  // Folds every output of the last run into one number, so a change in any stage is likely to
  // show.
  double Checksum() const {
    double sum = result.volume + result.bestPhonemeIndex;
    for (float v : mfcc) sum += v;
    for (float v : scores) sum += v;
    return sum;
  }
};

void RunAnalysis(benchmark::State& state, int32_t sampleRate, rerez_JobKernel kernel) {
  AddContext();
  Inputs inputs(sampleRate);
  LipSyncJob jobs[kBlocks];
  // Jobs are built ahead of the loop so that only the kernel call is timed.
  for (int32_t b = 0; b < kBlocks; ++b) jobs[b] = inputs.Job(sampleRate, b);
  size_t round = 0;
  for (auto _ : state) {
    kernel(&jobs[round++ % kBlocks], nullptr, nullptr, nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.counters["analyses/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // One more run on block 0 outside the timing. Without it the checksum would depend on which
  // block the iteration count happened to end on.
  kernel(&jobs[0], nullptr, nullptr, nullptr, 0);
  state.counters["checksum"] = inputs.Checksum();
}

#if REREZ_BENCH_AUBIO
// ---- a peer as a cost anchor: aubio's phase vocoder and MFCC of one 1024-sample frame at 16 kHz,
// with as many mel bands and coefficients (and the zeroth) as the job. It neither filters nor
// resamples, and its transform is of all 1024 samples where the job's is of the resampled block.
void RunAubio(benchmark::State& state) {
  AddContext();
  Inputs inputs(kTargetRate);
  // Window and hop are both one block, so successive frames do not overlap.
  aubio_pvoc_t* vocoder = new_aubio_pvoc(kSamples, kSamples);
  aubio_mfcc_t* mfcc = new_aubio_mfcc(kSamples, kMelDiv, kCoefficients + 1, kTargetRate);
  cvec_t* spectrum = new_cvec(kSamples);
  fvec_t* coefficients = new_fvec(kCoefficients + 1);
  fvec_t* frames[kBlocks];
  for (int32_t b = 0; b < kBlocks; ++b) {
    frames[b] = new_fvec(kSamples);
    std::memcpy(fvec_get_data(frames[b]), inputs.blocks[b].data(), kSamples * sizeof(float));
  }
  size_t round = 0;
  for (auto _ : state) {
    aubio_pvoc_do(vocoder, frames[round++ % kBlocks], spectrum);
    aubio_mfcc_do(mfcc, spectrum, coefficients);
    benchmark::DoNotOptimize(fvec_get_data(coefficients));
    benchmark::ClobberMemory();
  }
  state.counters["analyses/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  double sum = 0;
  // The bound is inclusive because the zeroth coefficient is stored as well, 13 values in all.
  for (int32_t i = 0; i <= kCoefficients; ++i) sum += fvec_get_sample(coefficients, static_cast<uint_t>(i));
  state.counters["checksum"] = sum;
  for (fvec_t* frame : frames) del_fvec(frame);
  del_fvec(coefficients);
  del_cvec(spectrum);
  del_aubio_mfcc(mfcc);
  del_aubio_pvoc(vocoder);
}
#endif

// ---- the stages one at a time, on the blocks the job would hand them

using LowPassFilterFn = void (*)(NativeArray*, float, float, float, int32_t);
using MelFilterBankFn = void (*)(NativeArray*, NativeArray*, float, int32_t);
using CalcScoresFn = void (*)(const LipSyncJob*, float*);

// one build's functions for the stages, resolved before the timing; all null for the plain loops
struct StageKernels {
  LowPassFilterFn filter = nullptr;
  host::entries::MagnitudeSpectrum::Fn magnitudes = nullptr;
  MelFilterBankFn mel = nullptr;
  host::entries::CosineTransform::Fn transform = nullptr;
  CalcScoresFn scores = nullptr;
  // Looks at the filter alone, so the struct should be either left at its defaults or filled
  // completely.
  bool plain() const { return filter == nullptr; }
};

// Needs SeamHost() to be non-null, which RunStage checks first. The magnitudes and the transform
// are entries of the main library; the other three are internal and come through the seams.
StageKernels KernelsOf(Build build) {
  const host::Library& seams = SeamHost()->library();
  StageKernels k;
  k.filter = seams.Function<LowPassFilterFn>(SeamName("LowPassFilter", build));
  k.magnitudes = TheHost().Fn<host::entries::MagnitudeSpectrum>(build);
  k.mel = seams.Function<MelFilterBankFn>(SeamName("MelFilterBank", build));
  k.transform = TheHost().Fn<host::entries::CosineTransform>(build);
  k.scores = seams.Function<CalcScoresFn>(SeamName("CalcScores", build));
  return k;
}

// what each stage reads, made once per block outside the timing by the plain pipeline
struct StageInputs {
  Inputs inputs;
  int32_t sampleRate;
  std::vector<float> shaped[kBlocks];    // the analysis block before its spectrum
  std::vector<float> spectrum[kBlocks];  // its magnitudes
  std::vector<float> decibels[kBlocks];  // its mel channels in decibels
  std::vector<float> work;               // the filter's block, refreshed every run

  // Each stage's input is derived with the plain loops, so every build is timed on the same data.
  // Only the filter and the resampling shape the block here; unrolling, pre-emphasis, window and
  // normalisation are left out.
  explicit StageInputs(int32_t rate) : inputs(rate), sampleRate(rate) {
    for (int32_t b = 0; b < kBlocks; ++b) {
      std::vector<float> ordered = inputs.blocks[b];
      PlainLowPass(ordered.data(), kSamples, static_cast<float>(rate), kTargetRate / 2, 500.0f);
      int32_t m = 0;
      float* block = PlainDownSample(ordered.data(), kSamples, rate, kTargetRate, &m);
      shaped[b].assign(block, block + m);
      std::free(block);
      spectrum[b].resize(static_cast<size_t>(m));
      PlainMagnitudes(shaped[b].data(), spectrum[b].data(), m);
      float* mel = PlainMelBank(spectrum[b].data(), m, kTargetRate, kMelDiv);
      for (int32_t i = 0; i < kMelDiv; ++i) decibels[b].push_back(10.0f * log10f(mel[i]));
      std::free(mel);
    }
    // Sized for the filter's 1024 samples, which also covers the other stages that write here: up
    // to 372 magnitudes or 30 transform outputs.
    work.resize(kSamples);
  }
};

void StageFilter(StageInputs& in, int32_t b, const StageKernels& k) {
  // The filter works in place, so the block is restored on each run. The copy is timed, equally
  // for every variant.
  std::memcpy(in.work.data(), in.inputs.blocks[b].data(), kSamples * sizeof(float));
  if (k.plain()) {
    PlainLowPass(in.work.data(), kSamples, static_cast<float>(in.sampleRate), kTargetRate / 2, 500.0f);
  } else {
    NativeArray view{in.work.data(), kSamples, 1};
    // Tells the kernel which outputs the resampling will keep: every third at 48 kHz, each one at
    // 44.1 kHz. The plain filter takes no such argument.
    const int32_t step = in.sampleRate % kTargetRate == 0 ? in.sampleRate / kTargetRate : 1;
    k.filter(&view, static_cast<float>(in.sampleRate), kTargetRate / 2, 500.0f, step);
  }
  benchmark::DoNotOptimize(in.work.data());
}

void StageFft(StageInputs& in, int32_t b, const StageKernels& k) {
  const int32_t m = static_cast<int32_t>(in.shaped[b].size());
  float* out = in.work.data();
  if (k.plain())
    PlainMagnitudes(in.shaped[b].data(), out, m);
  else
    k.magnitudes(in.shaped[b].data(), out, m);
  benchmark::DoNotOptimize(out);
}

void StageMel(StageInputs& in, int32_t b, const StageKernels& k) {
  const int32_t m = static_cast<int32_t>(in.spectrum[b].size());
  if (k.plain()) {
    float* mel = PlainMelBank(in.spectrum[b].data(), m, kTargetRate, kMelDiv);
    benchmark::DoNotOptimize(mel);
    std::free(mel);
  } else {
    NativeArray view{in.spectrum[b].data(), m, 1};
    // Starts empty because the kernel allocates the channels itself. The buffer is released inside
    // the timing, as in the plain branch, so both include their allocation.
    NativeArray mel{};
    k.mel(&view, &mel, kTargetRate, kMelDiv);
    benchmark::DoNotOptimize(mel.buffer);
    host::FreeTrackedService(mel.buffer, mel.allocatorLabel);
  }
}

void StageTransform(StageInputs& in, int32_t b, const StageKernels& k) {
  float* out = in.work.data();
  if (k.plain())
    PlainCosineTransform(in.decibels[b].data(), out, kMelDiv);
  else
    k.transform(in.decibels[b].data(), out, kMelDiv);
  benchmark::DoNotOptimize(out);
}

void ScoreBy(int32_t method, StageInputs& in, int32_t b, const StageKernels& k) {
  LipSyncJob job = in.inputs.Job(in.sampleRate, b);
  job.compareMethod = method;
  // Fills the vector that job.mfcc already points to. The values are mel channels 1 to 12 in
  // decibels, used directly as coefficients.
  std::memcpy(in.inputs.mfcc.data(), in.decibels[b].data() + 1, kCoefficients * sizeof(float));
  if (k.plain()) {
    PlainScores(job);
  } else {
    k.scores(&job, in.inputs.scores.data());
  }
  benchmark::DoNotOptimize(in.inputs.scores.data());
}

void StageScoring(StageInputs& in, int32_t b, const StageKernels& k) { ScoreBy(REREZ_COMPARE_L2_NORM, in, b, k); }

// the tool's default method
void StageScoringCosine(StageInputs& in, int32_t b, const StageKernels& k) {
  ScoreBy(REREZ_COMPARE_COSINE_SIMILARITY, in, b, k);
}

// A common signature for all stages lets RunStage time any of them with one loop.
struct Stage {
  const char* name;
  void (*run)(StageInputs&, int32_t block, const StageKernels&);
};
constexpr Stage kStages[] = {{"filter", StageFilter},       {"fft", StageFft},        {"mel", StageMel},
                             {"transform", StageTransform}, {"scoring", StageScoring},
                             {"scoring_cosine", StageScoringCosine}};

void RunStage(benchmark::State& state, const Stage& stage, int32_t sampleRate, Build build, bool plain) {
  AddContext();
  // Checked when the benchmark runs, so without the test library the stage is still listed and
  // reports why it was skipped. Returning before the loop is required after SkipWithError.
  if (!plain && SeamHost() == nullptr) {
    state.SkipWithError("the stages need librerez_testing (configure with the tests on)");
    return;
  }
  // Function lookups happen here, outside the timing. For the plain variant the build is ignored
  // and the empty struct selects the plain loops.
  const StageKernels kernels = plain ? StageKernels{} : KernelsOf(build);
  StageInputs inputs(sampleRate);
  size_t round = 0;
  for (auto _ : state) {
    stage.run(inputs, static_cast<int32_t>(round++ % kBlocks), kernels);
    benchmark::ClobberMemory();
  }
}

const char* Variant(Build build) { return build == Build::Avx2 ? "avx2" : "sse2"; }

void Register() {
  for (const AnalysisSize& size : kSizes) {
    for (const Build build : {Build::Avx2, Build::Sse2}) {
      if (!BuildRuns(build)) continue;
      // the library is loaded when the benchmark runs, not while static objects are still being made
      benchmark::RegisterBenchmark((std::string("Analysis/") + Variant(build) + "/" + size.name).c_str(),
                                   [=](benchmark::State& s) {
                                     RunAnalysis(s, size.sampleRate, TheHost().Fn<host::entries::LipSyncJob>(build));
                                   });
    }
    // Registered once per size, outside the build loop, since the plain pipeline has no builds.
    benchmark::RegisterBenchmark((std::string("Analysis/scalar/") + size.name).c_str(),
                                 [=](benchmark::State& s) { RunAnalysis(s, size.sampleRate, PlainLipSyncJob); });
  }
#if REREZ_BENCH_AUBIO
  benchmark::RegisterBenchmark("Analysis/aubio_mfcc/16k", RunAubio);
#endif
  for (const AnalysisSize& size : kSizes) {
    for (const Stage& stage : kStages) {
      for (const Build build : {Build::Avx2, Build::Sse2}) {
        if (!BuildRuns(build)) continue;
        // The stage is captured by reference, which stays valid after Register returns because
        // kStages has static storage; the rest is captured by value.
        benchmark::RegisterBenchmark(
            (std::string("Stage/") + stage.name + "/" + Variant(build) + "/" + size.name).c_str(),
            [=, &stage](benchmark::State& s) { RunStage(s, stage, size.sampleRate, build, false); });
      }
      benchmark::RegisterBenchmark((std::string("Stage/") + stage.name + "/scalar/" + size.name).c_str(),
                                   [=, &stage](benchmark::State& s) { RunStage(s, stage, size.sampleRate, Build::Sse2, true); });
    }
  }
}

// Initialising this constant registers the benchmarks before main runs; the comma expression only
// supplies a value.
const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
