// lipsync_analysis.cpp: the replay loop around the analysis job.
#include "tools/rerez/lipsync/lipsync_analysis.h"

#include <algorithm>
#include <cmath>

#include "host/lipsync_jobs.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/sound/ring_replay.h"

namespace rerez::tool {
namespace {

// below one step of 16-bit audio nothing is voiced, however quiet the file
constexpr float kNoiseFloor = 1.0f / 32768.0f;

}  // namespace

float LoudestVolume(const std::vector<TimelineFrame>& frames) {
  float loudest = 0.0f;
  for (const TimelineFrame& f : frames)
    if (std::isfinite(f.volume)) loudest = std::max(loudest, f.volume);
  return loudest;
}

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
    analysis.means = p.means;
    analysis.standardDeviations = p.standardDeviations;
    for (const PhonemeProfile& ph : p.phonemes) {
      analysis.phonemeProfiles.insert(analysis.phonemeProfiles.end(), ph.mfcc.begin(), ph.mfcc.end());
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
    std::copy(replay.ring().begin(), replay.ring().end(), analysis.ringBuffer.begin());
    analysis.startIndex = frame.startIndex;
    host::LipSyncOutcome outcome = host::RunLipSync(host, kernel, analysis);
    TimelineFrame f;
    f.time = frame.time;
    f.volume = outcome.result.volume;
    const int32_t best = outcome.result.bestPhonemeIndex;
    // all scores 0 (silence, or nothing alike) still names phoneme 0; that is no phoneme at all
    if (best >= 0 && best < analysis.phonemeCount && outcome.scores[static_cast<size_t>(best)] > 0) f.phoneme = best;
    f.scores = std::move(outcome.scores);
    f.mfcc = std::move(outcome.mfcc);
    timeline.frames.push_back(std::move(f));
  }
  MarkVoiced(timeline.frames, request.voicedLevel);
  return timeline;
}

void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel) {
  const float loudest = LoudestVolume(frames);
  const double threshold = std::max(static_cast<double>(kNoiseFloor), voicedLevel * loudest);
  for (TimelineFrame& f : frames) {
    const bool finite = std::all_of(f.mfcc.begin(), f.mfcc.end(), [](float c) { return std::isfinite(c); });
    f.voiced = finite && std::isfinite(f.volume) && f.volume >= threshold;
  }
}

}  // namespace rerez::tool
