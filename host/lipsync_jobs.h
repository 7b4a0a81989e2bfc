// lipsync_jobs.h: running the lip-sync analysis and the two texture jobs from C++ containers.
//
// Each Run* function checks what the host guarantees the job (throwing HostError otherwise), lays
// out the job record over the containers, runs the job once on the host's job system through the
// chosen kernel and returns what the job wrote.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "rerez/rerez.h"

namespace rerez::host {

// One analysis: the ring buffer and its rates, the comparison settings and the stored profiles.
struct LipSyncAnalysis {
  std::vector<float> ringBuffer;  // n samples at sampleRate
  int32_t startIndex = 0;         // position of the oldest sample
  int32_t sampleRate = 48000;
  int32_t targetSampleRate = 16000;
  int32_t melDiv = 30;
  int32_t compareMethod = REREZ_COMPARE_L2_NORM;  // any other value scores 0
  int32_t coefficientCount = 12;                  // L, at most melDiv - 1
  std::vector<float> means;                       // L values
  std::vector<float> standardDeviations;          // L values
  std::vector<float> phonemeProfiles;             // P * L values, profile p at p * L
  int32_t phonemeCount = 0;                       // P
};

struct LipSyncOutcome {
  std::vector<float> mfcc;    // L coefficients
  std::vector<float> scores;  // P normalised scores
  LipSyncResult result{};     // volume and best phoneme
};

// The initial value of every output float the job is given; a value the job did not write keeps it.
inline constexpr float kUnwrittenFloat = -12345.0f;

// Runs RunLipSyncJob (entries::LipSyncJob) of the given build on one worker.
LipSyncOutcome RunLipSync(Host& host, Build build, const LipSyncAnalysis& analysis);
// the same with an explicit kernel (a benchmark's or a test's)
LipSyncOutcome RunLipSync(Host& host, rerez_JobKernel kernel, const LipSyncAnalysis& analysis);
// The job record RunLipSync hands the kernel, over the analysis's containers and out's, unchecked
// (out's mfcc and scores sized by the caller): for a caller that runs the kernel itself.
LipSyncJob LipSyncJobRecord(const LipSyncAnalysis& analysis, LipSyncOutcome& out);

// One analysis run on one ring after another, as an engine runs it every frame: the record is
// checked and laid out once, over the runner's own copy of the analysis, and only the ring's
// samples and startIndex change from run to run. Each run's outputs start as kUnwrittenFloat, as
// RunLipSync's do, so that a run gives what RunLipSync gives for the same ring.
class LipSyncRunner {
 public:
  // checks the analysis as RunLipSync does (HostError)
  LipSyncRunner(Host& host, rerez_JobKernel kernel, LipSyncAnalysis analysis);
  LipSyncRunner(const LipSyncRunner&) = delete;
  LipSyncRunner& operator=(const LipSyncRunner&) = delete;

  // runs the job on ring, which holds as many samples as the analysis's ringBuffer, its oldest at
  // startIndex; the outcome holds until the next run
  const LipSyncOutcome& Run(const std::vector<float>& ring, int32_t startIndex);

 private:
  Host& host_;
  rerez_JobKernel kernel_;
  LipSyncAnalysis analysis_;
  LipSyncOutcome out_;
  LipSyncJob job_{};
};

// The strip: one colour per weight slot, phonemeCount weights and one level per column.
struct PhonemeStrip {
  int32_t width = 0;
  int32_t height = 0;
  int32_t phonemeCount = 0;
  float blendRate = 1.0f;
  std::vector<PaletteColor> colors;  // not empty when phonemeCount > 0
  std::vector<float> weights;        // width * phonemeCount, weight k of column x at x * phonemeCount + k
  std::vector<float> volumes;        // width levels
  int32_t pixelCount = -1;           // pixels handed to the job; -1: width * height
};

struct Heatmap {
  int32_t width = 0;
  int32_t height = 0;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::vector<float> values;  // width * height, row by row
  int32_t pixelCount = -1;    // pixels handed to the job; -1: width * height
};

// The initial value of every pixel handed to a texture job; a pixel it did not write keeps it.
inline constexpr PixelRgba32 kUnwrittenPixel = 0xA5A5A5A5u;

// The job's pixels (pixelCount of them), row 0 first.
std::vector<PixelRgba32> RunPhonemeStripTexture(Host& host, Build build, const PhonemeStrip& strip);
std::vector<PixelRgba32> RunHeatmapTexture(Host& host, Build build, const Heatmap& heatmap);

// the bytes of a pixel, red first
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
inline Rgba BytesOf(PixelRgba32 pixel) {
  return Rgba{static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel >> 16),
              static_cast<uint8_t>(pixel >> 24)};
}

}  // namespace rerez::host
