// lipsync_analysis.cpp: the replay loop around the analysis job.
#include "tools/rerez/lipsync/lipsync_analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/lipsync_jobs.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/speech_normalisation.h"
#include "tools/rerez/sound/mixer_rate.h"
#include "tools/rerez/sound/ring_replay.h"

namespace rerez::tool {
// Runs sounds through the analysis job frame by frame, with or without scoring. AnalyseAudio
// settles the sample rate and the scoring, then ReplayThroughJob steps a ring over the samples,
// lets a FrameAnalyser turn each ring into a TimelineFrame and calls MarkVoiced last. Voicing has
// to wait for the whole sound, since its threshold depends on the loudest frame, found by
// LoudestVolume. AnalysisProgress counts the work in seconds of audio across files.
float LoudestVolume(const std::vector<TimelineFrame>& frames) {
  float loudest = 0.0f;
  for (const TimelineFrame& f : frames)
    if (std::isfinite(f.volume)) loudest = std::max(loudest, f.volume);
  return loudest;
}

Timeline AnalyseAudio(host::Host& host, const MonoAudio& file, const std::string& source, const AnalysisRequest& request) {
  // Empty when the audio can be used as it is; the reference below then points at the caller's
  // samples and nothing is copied.
  const std::optional<MonoAudio> resampled = AtMixerRate(file, request.settings.targetSampleRate);
  const MonoAudio& audio = resampled ? *resampled : file;
  if (request.profile == nullptr) return ReplayThroughJob(host, audio, source, request, nullptr);
  // the speech's statistics: given, or gathered by a pass without scores when the scoring needs
  // them (speech normalisation, a profile with a consonant level)
  CoefficientStatistics gathered(static_cast<size_t>(request.settings.coefficients));
  const CoefficientStatistics* speech = request.speech;
  // After this block speech is non-null whenever normalize is Speech, which the dereference below
  // relies on. With Profile normalisation, no ceilings and no statistics given it stays null, and
  // the sound is replayed only once.
  if (speech == nullptr && (request.normalize == Normalization::Speech || HasLoudnessCeilings(*request.profile))) {
    gathered.AddVoiced(ReplayThroughJob(host, audio, source, request, nullptr).frames);
    speech = &gathered;
  }
  JobScoring scoring =
      request.normalize == Normalization::Speech ? SpeechScoring(*request.profile, *speech) : ProfileScoring(*request.profile);
  // Statistics passed in by the caller set the ceilings under Profile normalisation too, where
  // they do not affect the standardisation.
  if (speech != nullptr) SetLoudnessCeilings(scoring, *request.profile, speech->Loudness());
  return ReplayThroughJob(host, audio, source, request, &scoring);
}

FrameAnalyser::FrameAnalyser(host::Host& host, const AnalysisRequest& request, int32_t sampleRate, const std::string& source,
                             const JobScoring* scoring)
    : host_(host), kernel_(host.Fn<host::entries::LipSyncJob>(request.build)), merge_(request.merge), scored_(scoring != nullptr) {
  const AnalysisSettings& s = request.settings;
  // below the analysis rate the job brings nothing down and reads the spectrum at the wrong scale
  if (sampleRate < s.targetSampleRate)
    throw ToolError("'" + source + "': the sample rate " + std::to_string(sampleRate) + " Hz is below the analysis rate " +
                    std::to_string(s.targetSampleRate) + " Hz (--target-rate)");
  // the ring's size for the record; the samples are each frame's ring
  analysis_.ringBuffer.assign(static_cast<size_t>(s.ringSize), 0.0f);
  analysis_.sampleRate = sampleRate;
  analysis_.targetSampleRate = s.targetSampleRate;
  analysis_.melDiv = s.melChannels;
  analysis_.compareMethod = s.compareMethod;
  analysis_.coefficientCount = s.coefficients;
  if (scoring != nullptr) {
    SetScoring(*scoring);
  } else {
    // no scoring: the job reads neither, but its contract still wants L of each
    analysis_.means.assign(static_cast<size_t>(s.coefficients), 0.0f);
    analysis_.standardDeviations.assign(static_cast<size_t>(s.coefficients), 1.0f);
  }
}

// The runner was laid out from the previous analysis_, so it is dropped and Analyse builds another
// on the next frame; if it were kept, the job could go on with the old templates. scoring_ is
// stored as well because merging the template scores needs it after each run.
void FrameAnalyser::SetScoring(const JobScoring& scoring) {
  scoring_ = scoring;
  analysis_.means = scoring.means;
  analysis_.standardDeviations = scoring.standardDeviations;
  analysis_.phonemeProfiles = scoring.templates;
  analysis_.phonemeCount = scoring.TemplateCount();
  runner_.reset();
}

TimelineFrame FrameAnalyser::Analyse(const std::vector<float>& ring, int32_t startIndex, double time) {
  if (runner_ == nullptr) runner_ = std::make_unique<host::LipSyncRunner>(host_, kernel_, analysis_);
  const host::LipSyncOutcome& outcome = runner_->Run(ring, startIndex);
  TimelineFrame f;
  f.time = time;
  f.volume = outcome.result.volume;
  // all scores 0 (silence, or nothing alike) is no phoneme at all, though the job names its first
  if (scored_) f.phoneme = MergeTemplateScores(scoring_, outcome.scores, merge_, f.volume, f.scores);
  f.mfcc = outcome.mfcc;
  return f;
}

Timeline ReplayThroughJob(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request,
                          const JobScoring* scoring) {
  const AnalysisSettings& s = request.settings;
  FrameAnalyser analyser(host, request, audio.sampleRate, source, scoring);
  Timeline timeline;
  timeline.source = source;
  timeline.sampleRate = audio.sampleRate;
  timeline.settings = s;
  timeline.phonemes = analyser.phonemes();

  // The replay is given a pointer to the samples, so audio has to outlive the loop.
  RingReplay replay(audio.samples.data(), static_cast<int64_t>(audio.samples.size()), audio.sampleRate, s.ringSize,
                    s.frameRate);
  timeline.frames.reserve(static_cast<size_t>(replay.frameCount()));
  ReplayFrame frame;
  // the pass that gathers speech statistics before the scored one is not counted
  ProgressBar* progress = scoring != nullptr || request.profile == nullptr ? request.progress : nullptr;
  double counted = 0;
  while (replay.Next(frame)) {
    // Advances by the difference to the last counted time, so the steps add up to the sound's
    // length: frames at 0.5 and 1.0 s of a 1.2 s sound advance 0.5 and 0.5, and the remaining 0.2
    // follows after the loop.
    if (progress != nullptr && frame.time > counted) progress->Advance(frame.time - counted), counted = frame.time;
    timeline.frames.push_back(analyser.Analyse(replay.ring(), frame.startIndex, frame.time));
  }
  const double seconds = static_cast<double>(audio.samples.size()) / audio.sampleRate;
  if (progress != nullptr && seconds > counted) progress->Advance(seconds - counted);
  MarkVoiced(timeline.frames, request.voicedLevel);
  return timeline;
}

bool FiniteFrame(const TimelineFrame& f) {
  return std::isfinite(f.volume) && std::all_of(f.mfcc.begin(), f.mfcc.end(), [](float c) { return std::isfinite(c); });
}

namespace {
std::vector<double> Announced(const std::vector<std::string>& files) {
  std::vector<double> seconds;
  for (const std::string& file : files) seconds.push_back(AnnouncedSeconds(file));
  return seconds;
}
}  // namespace

// progress_ is initialised from the sum of announced_, which works only because the class declares
// announced_ first.
AnalysisProgress::AnalysisProgress(const std::string& label, const std::vector<std::string>& files)
    : announced_(Announced(files)), progress_(label, std::accumulate(announced_.begin(), announced_.end(), 0.0), "s of audio", 1) {}

void AnalysisProgress::Read(size_t i, const MonoAudio& audio) {
  if (announced_[i] <= 0) progress_.AddToTotal(static_cast<double>(audio.samples.size()) / audio.sampleRate);
}

void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel) {
  const float loudest = LoudestVolume(frames);
  const double threshold = std::max(static_cast<double>(kNoiseFloor), voicedLevel * loudest);
  for (TimelineFrame& f : frames) f.voiced = FiniteFrame(f) && f.volume >= threshold;
}

}  // namespace rerez::tool
