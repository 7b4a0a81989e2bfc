// lipsync_analysis.h: a sound replayed through the analysis job frame by frame.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/lipsync/profile_file.h"
#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// A frame is voiced when its coefficients are finite and its volume reaches voicedLevel times the
// loudest frame of the file (and is above the noise floor of 16-bit audio).
inline constexpr double kDefaultVoicedLevel = 0.3;

struct AnalysisRequest {
  AnalysisSettings settings;
  const Profile* profile = nullptr;  // null: coefficients only, no scores
  double voicedLevel = kDefaultVoicedLevel;
  host::Build build = host::Build::Dispatch;
};

// Replays audio through a ring of settings.ringSize samples, one LipSyncJob per frame on host's
// job system (which must not be running a task already: give each worker its own Host).
Timeline AnalyseAudio(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request);

// sets TimelineFrame::voiced from the volumes and coefficients of all frames
void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel);

// the largest finite volume of the frames, 0 when there is none
float LoudestVolume(const std::vector<TimelineFrame>& frames);

}  // namespace rerez::tool
