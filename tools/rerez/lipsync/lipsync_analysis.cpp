// lipsync_analysis.cpp: the replay loop around the analysis job.
#include "tools/rerez/lipsync/lipsync_analysis.h"

#include <algorithm>
#include <cmath>

#include "host/lipsync_jobs.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/speech_normalisation.h"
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
  if (request.profile == nullptr) return ReplayThroughJob(host, audio, source, request, nullptr);
  JobScoring scoring;
  if (request.normalize == Normalization::Profile) {
    scoring = ProfileScoring(*request.profile);
  } else if (request.speech != nullptr) {
    scoring = SpeechScoring(*request.profile, *request.speech);
  } else {
    CoefficientStatistics speech(static_cast<size_t>(request.settings.coefficients));
    speech.AddVoiced(ReplayThroughJob(host, audio, source, request, nullptr).frames);
    scoring = SpeechScoring(*request.profile, speech);
  }
  return ReplayThroughJob(host, audio, source, request, &scoring);
}

Timeline ReplayThroughJob(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request,
                          const JobScoring* scoring) {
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
  if (scoring != nullptr) {
    analysis.means = scoring->means;
    analysis.standardDeviations = scoring->standardDeviations;
    analysis.phonemeProfiles = scoring->templates;
    analysis.phonemeCount = scoring->TemplateCount();
    timeline.phonemes = scoring->phonemes;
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
    // all scores 0 (silence, or nothing alike) is no phoneme at all, though the job names its first
    if (scoring != nullptr) f.phoneme = MergeTemplateScores(*scoring, outcome.scores, request.merge, f.scores);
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
