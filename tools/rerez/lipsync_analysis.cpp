// lipsync_analysis.cpp: the replay loop around the analysis job, and the texture jobs.
#include "tools/rerez/lipsync_analysis.h"

#include <algorithm>
#include <cmath>

#include "host/lipsync_jobs.h"
#include "tools/rerez/png_writer.h"
#include "tools/rerez/ring_replay.h"
#include "tools/rerez/tool_error.h"

namespace rerez::tool {
namespace {

// below one step of 16-bit audio nothing is voiced, however quiet the file
constexpr float kNoiseFloor = 1.0f / 32768.0f;

// one colour per phoneme slot, repeated by the job when there are more phonemes
const PaletteColor kPalette[] = {
    {0.90f, 0.25f, 0.20f, 1}, {0.95f, 0.75f, 0.15f, 1}, {0.25f, 0.70f, 0.30f, 1}, {0.20f, 0.55f, 0.90f, 1},
    {0.60f, 0.30f, 0.80f, 1}, {0.95f, 0.50f, 0.70f, 1}, {0.30f, 0.80f, 0.80f, 1}, {0.60f, 0.45f, 0.30f, 1},
};

// the largest finite volume of the frames, 0 when there is none
float LoudestVolume(const std::vector<TimelineFrame>& frames) {
  // An infinite volume let in here would put MarkVoiced's threshold out of reach of the finite
  // frames and flatten their levels in WriteStrip to 0.
  float loudest = 0.0f;
  for (const TimelineFrame& f : frames)
    if (std::isfinite(f.volume)) loudest = std::max(loudest, f.volume);
  return loudest;
}

// libpng writes an image of at most 2^32 - 1 bytes (2^30 pixels of RGBA); checked before anything
// that size is computed
void CheckPictureSize(const std::string& path, int64_t width, int64_t height, const char* option) {
  // Counted in 64 bits: 100000 frames by 20000 rows make 8000000000 bytes, which would wrap in 32
  // bits and could pass.
  if (width * height * 4 <= 0xFFFFFFFF) return;
  throw ToolError("'" + path + "': a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels is more than the 2^30 pixels a PNG file of this tool holds; a smaller " + option + " makes it fit");
}

}  // namespace

// Fills one LipSyncAnalysis with what stays the same for the whole sound, then for each replayed
// frame changes only its ring and start index, runs the job and keeps the outcome as a
// TimelineFrame. Voicing comes last because it is measured against the loudest frame of all.
Timeline AnalyseAudio(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request) {
  const AnalysisSettings& s = request.settings;
  // below the analysis rate the job brings nothing down and reads the spectrum at the wrong scale
  if (audio.sampleRate < s.targetSampleRate)
    throw ToolError("'" + source + "': the sample rate " + std::to_string(audio.sampleRate) + " Hz is below the analysis rate " +
                    std::to_string(s.targetSampleRate) + " Hz (--target-rate)");
  Timeline timeline;
  timeline.source = source;
  timeline.sampleRate = audio.sampleRate;
  timeline.settings = s;

  host::LipSyncAnalysis analysis;
  analysis.ringBuffer.assign(static_cast<size_t>(s.ringSize), 0.0f);
  analysis.sampleRate = audio.sampleRate;
  analysis.targetSampleRate = s.targetSampleRate;
  analysis.melDiv = s.melChannels;
  analysis.compareMethod = s.compareMethod;
  analysis.coefficientCount = s.coefficients;
  if (request.profile != nullptr) {
    const Profile& p = *request.profile;
    // The statistics go in at the length the profile has, so the profile must have been made with
    // the same number of coefficients as the request; CheckProfileSettings reports one that was
    // not.
    analysis.means = p.means;
    analysis.standardDeviations = p.standardDeviations;
    for (const PhonemeProfile& ph : p.phonemes) {
      analysis.phonemeProfiles.insert(analysis.phonemeProfiles.end(), ph.mfcc.begin(), ph.mfcc.end());
      // Names are added in the order of the phonemes, so an index into the scores is also an index
      // into these names.
      timeline.phonemes.push_back(ph.name);
    }
    analysis.phonemeCount = static_cast<int32_t>(p.phonemes.size());
  } else {
    // no scoring: the job reads neither, but its contract still wants L of each
    analysis.means.assign(static_cast<size_t>(s.coefficients), 0.0f);
    analysis.standardDeviations.assign(static_cast<size_t>(s.coefficients), 1.0f);
  }

  const rerez_JobKernel kernel = host.Fn<host::entries::LipSyncJob>(request.build);
  RingReplay replay(audio.samples.data(), static_cast<int64_t>(audio.samples.size()), audio.sampleRate, s.ringSize,
                    s.frameRate);
  timeline.frames.reserve(static_cast<size_t>(replay.frameCount()));
  ReplayFrame frame;
  while (replay.Next(frame)) {
    // The ring is copied as it lies, without rotating it, so the start index has to come from the
    // same replayed frame.
    std::copy(replay.ring().begin(), replay.ring().end(), analysis.ringBuffer.begin());
    analysis.startIndex = frame.startIndex;
    host::LipSyncOutcome outcome = host::RunLipSync(host, kernel, analysis);
    TimelineFrame f;
    f.time = frame.time;
    f.volume = outcome.result.volume;
    // Tested against the phoneme count before it is used to look into the scores. A frame that
    // fails a test keeps the default phoneme of -1.
    const int32_t best = outcome.result.bestPhonemeIndex;
    // all scores 0 (silence, or nothing alike) still names phoneme 0; that is no phoneme at all
    if (best >= 0 && best < analysis.phonemeCount && outcome.scores[static_cast<size_t>(best)] > 0) f.phoneme = best;
    // Moved out only now, because the test above still reads the scores.
    f.scores = std::move(outcome.scores);
    f.mfcc = std::move(outcome.mfcc);
    timeline.frames.push_back(std::move(f));
  }
  MarkVoiced(timeline.frames, request.voicedLevel);
  return timeline;
}

// Touches nothing but the voiced flags, so it can be run again on the same frames with another
// level.
void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel) {
  const float loudest = LoudestVolume(frames);
  // With a loudest volume of 0.5 and a level of 0.3 the threshold is 0.15. In a file of pure
  // silence the noise floor keeps it above 0; without that, frames of volume 0 would reach a
  // threshold of 0 and count as voiced.
  const double threshold = std::max(static_cast<double>(kNoiseFloor), voicedLevel * loudest);
  for (TimelineFrame& f : frames) {
    // One NaN or infinite coefficient rules the whole frame out, as it would spoil any mean taken
    // over the voiced frames.
    const bool finite = std::all_of(f.mfcc.begin(), f.mfcc.end(), [](float c) { return std::isfinite(c); });
    f.voiced = finite && std::isfinite(f.volume) && f.volume >= threshold;
  }
}

void WriteStrip(host::Host& host, host::Build build, const Timeline& t, int32_t height, float blendRate,
                const std::string& path) {
  if (t.frames.empty()) throw ToolError("'" + path + "': no frames to draw");
  if (t.phonemes.empty()) throw ToolError("'" + path + "': the strip needs phoneme scores, so a profile");
  // Comes before the frame count is narrowed to int32_t: with a height of at least 1, a width that
  // passes is below 2^30 and fits.
  CheckPictureSize(path, static_cast<int64_t>(t.frames.size()), height, "--strip-height");
  host::PhonemeStrip strip;
  strip.width = static_cast<int32_t>(t.frames.size());
  strip.height = height;
  strip.phonemeCount = static_cast<int32_t>(t.phonemes.size());
  strip.blendRate = blendRate;
  strip.colors.assign(std::begin(kPalette), std::end(kPalette));
  const float loudest = LoudestVolume(t.frames);
  for (const TimelineFrame& f : t.frames) {
    // Weights lie frame after frame: with 5 phonemes, score 2 of frame 3 is at 3 * 5 + 2 = 17.
    // This holds as long as each frame has one score per phoneme.
    strip.weights.insert(strip.weights.end(), f.scores.begin(), f.scores.end());
    // Every frame adds a level, 0 if its volume is not finite, so levels and columns stay in step.
    // In a silent file the test also avoids dividing 0 by 0.
    strip.volumes.push_back(loudest > 0 && std::isfinite(f.volume) ? f.volume / loudest : 0.0f);
  }
  const std::vector<PixelRgba32> pixels = host::RunPhonemeStripTexture(host, build, strip);
  WritePng(path, strip.width, strip.height, pixels.data());
}

// Draws the coefficients alone, so unlike WriteStrip it also works on a timeline analysed without
// a profile.
void WriteHeatmap(host::Host& host, host::Build build, const Timeline& t, int32_t rowHeight, const std::string& path) {
  if (t.frames.empty()) throw ToolError("'" + path + "': no frames to draw");
  host::Heatmap heatmap;
  const int32_t l = t.settings.coefficients;
  // The height is multiplied in 64 bits here, so that the 32-bit product below is computed only
  // once it is known to fit.
  CheckPictureSize(path, static_cast<int64_t>(t.frames.size()), int64_t{l} * rowHeight, "--heatmap-row");
  heatmap.width = static_cast<int32_t>(t.frames.size());
  heatmap.height = l * rowHeight;
  // Starts inside out, so the first finite coefficient sets both ends; if there is none, lo stays
  // above hi and the default range is taken.
  float lo = INFINITY, hi = -INFINITY;
  for (const TimelineFrame& f : t.frames)
    for (float c : f.mfcc)
      if (std::isfinite(c)) lo = std::min(lo, c), hi = std::max(hi, c);
  if (!(lo < hi)) lo = 0.0f, hi = 1.0f;  // nothing finite or nothing varies: any range draws it
  heatmap.minValue = lo;
  heatmap.maxValue = hi;
  // Stored row by row, with frames as columns. At a row height of 4, rows 0 to 3 repeat mfcc[0]
  // and row 4 begins mfcc[1].
  heatmap.values.resize(static_cast<size_t>(heatmap.width) * static_cast<size_t>(heatmap.height));
  for (int32_t y = 0; y < heatmap.height; ++y)
    for (int32_t x = 0; x < heatmap.width; ++x)
      heatmap.values[static_cast<size_t>(y) * heatmap.width + x] = t.frames[static_cast<size_t>(x)].mfcc[static_cast<size_t>(y / rowHeight)];
  const std::vector<PixelRgba32> pixels = host::RunHeatmapTexture(host, build, heatmap);
  WritePng(path, heatmap.width, heatmap.height, pixels.data());
}

}  // namespace rerez::tool
