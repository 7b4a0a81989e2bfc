// lipsync_jobs.cpp: the lip-sync job records laid out over C++ containers, checked and run.
#include "host/lipsync_jobs.h"

#include <string>
#include <type_traits>

#include "host/host_error.h"

namespace rerez::host {
namespace {

// The view borrows the vector's storage, so the vector must outlive the job and must not be
// resized while a record points at it. An empty vector becomes a null pointer with length 0. The
// length is cast to 32 bits unchecked here, so callers bound the size first where it matters.
template <class T>
NativeArray ViewOf(std::vector<T>& values) {
  return NativeArray{values.empty() ? nullptr : values.data(), static_cast<int32_t>(values.size()), REREZ_ALLOCATOR_NONE};
}

template <class T>
NativeArray ViewOf(const std::vector<T>& values) {
  return ViewOf(const_cast<std::vector<T>&>(values));  // the jobs only read their inputs
}

// what is text, or a function making it: a check that holds builds no message (the analysis
// checks its record once per frame)
template <class What>
void Require(bool condition, const What& what) {
  if (condition) return;
  // A string literal is not invocable and goes straight to HostError; a lambda is called only
  // here, once its check has failed.
  if constexpr (std::is_invocable_v<const What&>)
    throw HostError(what());
  else
    throw HostError(what);
}

std::string Count(size_t n) { return std::to_string(n); }

// the pixel buffer of a width x height job: pixelCount pixels, at least width * height
std::vector<PixelRgba32> PixelsFor(const char* job, int32_t width, int32_t height, int32_t pixelCount) {
  Require(width >= 0 && height >= 0, [&] { return std::string(job) + ": negative width or height"; });
  // Widened before multiplying, so the product itself cannot overflow: 65536 x 32768 gives exactly
  // 2^31 and is refused below, while 65535 x 32768 passes.
  const int64_t needed = int64_t{width} * height;
  Require(needed < (int64_t{1} << 31), [&] { return std::string(job) + ": width * height does not fit in 32 bits"; });
  // Only a negative pixelCount means "exactly the image". Zero is taken literally and passes only
  // when width or height is 0; a larger count leaves extra pixels after the image.
  const int64_t count = pixelCount < 0 ? needed : pixelCount;
  Require(count >= needed, [&] {
    return std::string(job) + ": " + std::to_string(count) + " pixels for a " + std::to_string(width) + " x " +
           std::to_string(height) + " image";
  });
  return std::vector<PixelRgba32>(static_cast<size_t>(count), kUnwrittenPixel);
}

}  // namespace

LipSyncOutcome RunLipSync(Host& host, Build build, const LipSyncAnalysis& analysis) {
  return RunLipSync(host, host.Fn<entries::LipSyncJob>(build), analysis);
}

namespace {

void RequireStart(int32_t startIndex, int64_t n) {
  // n is 64-bit, so the sum is too. With startIndex 2147483647, n = 1 passes and n = 2 is refused.
  // startIndex may be n or more; an empty ring needs only a non-negative one.
  Require(startIndex >= 0 && (n == 0 || startIndex + (n - 1) <= INT32_MAX),
          "LipSyncJob: startIndex must be >= 0 and startIndex + n - 1 must fit in 32 bits");
}

// what the host guarantees the job, its ring's oldest sample at startIndex
void RequireRecord(const LipSyncAnalysis& a) {
  const int32_t L = a.coefficientCount;
  const int32_t P = a.phonemeCount;
  const int64_t n = static_cast<int64_t>(a.ringBuffer.size());
  // ViewOf narrows the ring's size to int32_t, so a longer ring would reach the job with a wrong
  // length.
  Require(n < (int64_t{1} << 31), "LipSyncJob: the ring buffer does not fit a 32-bit count");
  Require(a.sampleRate > 0 && a.targetSampleRate > 0, "LipSyncJob: sample rates must be positive");
  // the filter's tap count 3.1 * sampleRate / 500 must fit in 32 bits
  Require(a.sampleRate <= 600000000, "LipSyncJob: sampleRate too high for the filter's tap count");
  // The division is an integer one: 1001 / 2 is 500 and is refused, so 1002 is the lowest rate
  // accepted.
  Require(a.targetSampleRate / 2 > 500, "LipSyncJob: targetSampleRate / 2 must exceed the 500 Hz transition width");
  Require(a.melDiv >= 0, "LipSyncJob: negative melDiv");
  // Together with L >= 0 this needs melDiv of at least 1. It also has to precede the size checks
  // below, where a negative L cast to size_t would become a huge count.
  Require(L >= 0 && L <= a.melDiv - 1,
          [&] { return "LipSyncJob: coefficientCount " + std::to_string(L) + " must lie in [0, melDiv - 1]"; });
  RequireStart(a.startIndex, n);
  Require(P >= 0, "LipSyncJob: negative phonemeCount");
  Require(a.means.size() >= static_cast<size_t>(L),
          [&] { return "LipSyncJob: " + Count(a.means.size()) + " means for " + std::to_string(L) + " coefficients"; });
  Require(a.standardDeviations.size() >= static_cast<size_t>(L), [&] {
    return "LipSyncJob: " + Count(a.standardDeviations.size()) + " standard deviations for " + std::to_string(L) +
           " coefficients";
  });
  // Longer vectors are accepted, shorter ones are not: 5 phonemes of 12 coefficients need at least
  // 60 values.
  Require(static_cast<int64_t>(a.phonemeProfiles.size()) >= int64_t{P} * L, [&] {
    return "LipSyncJob: " + Count(a.phonemeProfiles.size()) + " profile values for " + std::to_string(P) +
           " phonemes of " + std::to_string(L) + " coefficients";
  });
}

// every output as the job finds it: not written
void MarkUnwritten(LipSyncOutcome& out, const LipSyncAnalysis& a) {
  // Sizes the outputs from the counts, so RequireRecord must already have ruled out negative ones.
  out.mfcc.assign(static_cast<size_t>(a.coefficientCount), kUnwrittenFloat);
  out.scores.assign(static_cast<size_t>(a.phonemeCount), kUnwrittenFloat);
  out.result = LipSyncResult{kUnwrittenFloat, -12345};
}

}  // namespace

LipSyncOutcome RunLipSync(Host& host, rerez_JobKernel kernel, const LipSyncAnalysis& a) {
  RequireRecord(a);
  LipSyncOutcome out;
  MarkUnwritten(out, a);
  // The record points into out, which therefore has to be sized before this and left alone until
  // the run returns.
  LipSyncJob job = LipSyncJobRecord(a, out);
  host.jobs().RunSingle(kernel, &job);
  return out;
}

LipSyncRunner::LipSyncRunner(Host& host, rerez_JobKernel kernel, LipSyncAnalysis analysis)
    : host_(host), kernel_(kernel), analysis_(std::move(analysis)) {
  // Everything here uses the members, not the moved-from parameter, because job_ keeps pointers
  // into analysis_ and out_ for the runner's whole life. Those pointers are also why a runner is
  // not copyable: a copy's record would still point into the first one.
  RequireRecord(analysis_);
  MarkUnwritten(out_, analysis_);
  job_ = LipSyncJobRecord(analysis_, out_);
}

const LipSyncOutcome& LipSyncRunner::Run(const std::vector<float>& ring, int32_t startIndex) {
  // Only the ring and its start are checked on each run; the constructor's other checks still hold
  // because analysis_ does not change.
  Require(ring.size() == analysis_.ringBuffer.size(), [&] {
    return "LipSyncJob: a ring of " + Count(ring.size()) + " samples for a record of " + Count(analysis_.ringBuffer.size());
  });
  RequireStart(startIndex, static_cast<int64_t>(ring.size()));
  // the same sizes as before, so the record's views stay where they are
  MarkUnwritten(out_, analysis_);
  // Borrowed for this run only: RunSingle returns after the kernel has finished, and the next run
  // replaces the view.
  job_.input = ViewOf(ring);
  job_.startIndex = startIndex;
  host_.jobs().RunSingle(kernel_, &job_);
  return out_;
}

// The record has no field for coefficientCount or phonemeCount. The lengths of mfcc and scores
// carry them, since the input vectors may be longer than needed.
LipSyncJob LipSyncJobRecord(const LipSyncAnalysis& a, LipSyncOutcome& out) {
  LipSyncJob job{};
  job.input = ViewOf(a.ringBuffer);
  job.startIndex = a.startIndex;
  job.sampleRate = a.sampleRate;
  job.targetSampleRate = a.targetSampleRate;
  job.melDiv = a.melDiv;
  job.compareMethod = a.compareMethod;
  job.means = ViewOf(a.means);
  job.standardDeviations = ViewOf(a.standardDeviations);
  job.phonemeProfiles = ViewOf(a.phonemeProfiles);
  job.mfcc = ViewOf(out.mfcc);
  job.scores = ViewOf(out.scores);
  job.result = &out.result;
  return job;
}

std::vector<PixelRgba32> RunPhonemeStripTexture(Host& host, Build build, const PhonemeStrip& s) {
  // Comes first because it rejects a negative width, which the weight and level checks below rely
  // on.
  std::vector<PixelRgba32> pixels = PixelsFor("PhonemeStripTextureJob", s.width, s.height, s.pixelCount);
  Require(s.phonemeCount >= 0, "PhonemeStripTextureJob: negative phonemeCount");
  // For example, 4 columns of 3 phonemes need 12 weights.
  const int64_t weightCount = int64_t{s.width} * s.phonemeCount;
  Require(weightCount < (int64_t{1} << 31), "PhonemeStripTextureJob: width * phonemeCount does not fit in 32 bits");
  Require(static_cast<int64_t>(s.weights.size()) >= weightCount, [&] {
    return "PhonemeStripTextureJob: " + Count(s.weights.size()) + " weights for " + std::to_string(weightCount);
  });
  Require(s.volumes.size() >= static_cast<size_t>(s.width), [&] {
    return "PhonemeStripTextureJob: " + Count(s.volumes.size()) + " levels for " + std::to_string(s.width) + " columns";
  });
  Require(s.phonemeCount == 0 || !s.colors.empty(), [&] {
    return "PhonemeStripTextureJob: no colours for " + std::to_string(s.phonemeCount) + " weights per column";
  });

  PhonemeStripTextureJob job{};
  job.pixels = ViewOf(pixels);
  job.colors = ViewOf(s.colors);
  job.weights = ViewOf(s.weights);
  job.volumes = ViewOf(s.volumes);
  job.width = s.width;
  job.height = s.height;
  job.phonemeCount = s.phonemeCount;
  job.blendRate = s.blendRate;
  host.jobs().RunSingle(host.Fn<entries::PhonemeStripTextureJob>(build), &job);
  return pixels;
}

std::vector<PixelRgba32> RunHeatmapTexture(Host& host, Build build, const Heatmap& h) {
  std::vector<PixelRgba32> pixels = PixelsFor("HeatmapTextureJob", h.width, h.height, h.pixelCount);
  // PixelsFor has already bounded the product to [0, 2^31), so the cast to size_t keeps its value.
  Require(h.values.size() >= static_cast<size_t>(int64_t{h.width} * h.height), [&] {
    return "HeatmapTextureJob: " + Count(h.values.size()) + " values for a " + std::to_string(h.width) + " x " +
           std::to_string(h.height) + " grid";
  });

  HeatmapTextureJob job{};
  job.pixels = ViewOf(pixels);
  job.values = ViewOf(h.values);
  job.width = h.width;
  job.height = h.height;
  job.minValue = h.minValue;
  job.maxValue = h.maxValue;
  // An exception from the kernel is rethrown by this call, so the caller then gets no pixels at
  // all.
  host.jobs().RunSingle(host.Fn<entries::HeatmapTextureJob>(build), &job);
  return pixels;
}

}  // namespace rerez::host
