// lipsync_analysis.h: a sound replayed through the analysis job frame by frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/lipsync_jobs.h"
#include "tools/rerez/common/progress_bar.h"
#include "tools/rerez/lipsync/coefficient_statistics.h"
#include "tools/rerez/lipsync/profile_file.h"
#include "tools/rerez/lipsync/template_scoring.h"
#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// A frame is voiced when its coefficients are finite and its volume reaches voicedLevel times the
// loudest frame of the file (and is above the noise floor of 16-bit audio).
inline constexpr double kDefaultVoicedLevel = 0.3;

struct AnalysisRequest {
  AnalysisSettings settings;
  const Profile* profile = nullptr;  // null: coefficients only, no scores
  Normalization normalize = Normalization::Profile;
  // with Speech normalisation, the statistics to standardise with; null: those of the sound's own
  // voiced frames, gathered by a first pass without scores
  const CoefficientStatistics* speech = nullptr;
  TemplateMerge merge = kDefaultMerge;
  double voicedLevel = kDefaultVoicedLevel;
  host::Build build = host::Build::Dispatch;
  // advanced by the seconds of audio analysed, as the analysis goes; null: none
  ProgressBar* progress = nullptr;
};

// Brings audio to the mixer's rate (sound/mixer_rate.h) and replays it through a ring of
// settings.ringSize samples, one LipSyncJob per frame on host's
// job system (which must not be running a task already: give each worker its own Host). Every
// template of the profile is one of the job's profiles; the timeline has one merged score per
// phoneme.
Timeline AnalyseAudio(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request);

// One analysis job record set up for a sound of one sample rate, run on one ring after another.
class FrameAnalyser {
 public:
  // the rates and settings of the request, and the job's inputs (null: coefficients only); a
  // sample rate below the analysis rate is a ToolError naming source
  FrameAnalyser(host::Host& host, const AnalysisRequest& request, int32_t sampleRate, const std::string& source,
                const JobScoring* scoring);

  // the phoneme names, in score order (none without scoring)
  const std::vector<std::string>& phonemes() const { return scoring_.phonemes; }
  // other standardisation and templates for the frames from now on (the same phonemes and count)
  void SetScoring(const JobScoring& scoring);

  // Runs the job once on a ring of the settings' size whose oldest sample is at startIndex; time
  // is the end of the block in seconds. voiced is left false.
  TimelineFrame Analyse(const std::vector<float>& ring, int32_t startIndex, double time);

 private:
  host::Host& host_;
  rerez_JobKernel kernel_;
  TemplateMerge merge_;
  bool scored_;
  JobScoring scoring_;
  host::LipSyncAnalysis analysis_;
  // the analysis checked and laid out on the first frame, then run on every ring; none after
  // SetScoring until the next frame
  std::unique_ptr<host::LipSyncRunner> runner_;
};

// the same replay, of audio as it is, with the job's inputs given (null: coefficients only)
Timeline ReplayThroughJob(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request,
                          const JobScoring* scoring);

// below one step of 16-bit audio nothing is voiced, however quiet the sound
inline constexpr float kNoiseFloor = 1.0f / 32768.0f;

// whether the frame's coefficients and volume are finite
bool FiniteFrame(const TimelineFrame& frame);
// The progress of analysing files, in seconds of audio: their announced lengths from the start, and
// a file that announced none (standard input, some Ogg files) adds its length once read.
class AnalysisProgress {
 public:
  AnalysisProgress(const std::string& label, const std::vector<std::string>& files);
  ProgressBar* progress() { return &progress_; }
  // after files[i] was read
  void Read(size_t i, const MonoAudio& audio);

 private:
  std::vector<double> announced_;
  ProgressBar progress_;
};

// sets TimelineFrame::voiced from the volumes and coefficients of all frames
void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel);

// the largest finite volume of the frames, 0 when there is none
float LoudestVolume(const std::vector<TimelineFrame>& frames);

}  // namespace rerez::tool
