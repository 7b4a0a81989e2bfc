// lipsync_analysis.h: a sound replayed through the analysis job frame by frame.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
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
};

// Replays audio through a ring of settings.ringSize samples, one LipSyncJob per frame on host's
// job system (which must not be running a task already: give each worker its own Host). Every
// template of the profile is one of the job's profiles; the timeline has one merged score per
// phoneme.
Timeline AnalyseAudio(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request);

// the same replay with the job's inputs given (null: coefficients only)
Timeline ReplayThroughJob(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request,
                          const JobScoring* scoring);

// sets TimelineFrame::voiced from the volumes and coefficients of all frames
void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel);

// the largest finite volume of the frames, 0 when there is none
float LoudestVolume(const std::vector<TimelineFrame>& frames);

}  // namespace rerez::tool
