// live_analysis.cpp: one live frame through the job, voicing and the speech statistics.
#include "tools/rerez/sound/live_analysis.h"

#include <algorithm>

#include "tools/rerez/lipsync/speech_normalisation.h"

namespace rerez::tool {
namespace {

// Scores each frame with what the frames before it taught. The analyser starts with the scoring
// chosen here; Analyse then scores a frame, marks it voiced or not, and lets a voiced one update
// the statistics, from which the scoring of the next frame is built.
JobScoring FirstScoring(const AnalysisRequest& request) {
  if (request.normalize == Normalization::Speech)
    return SpeechScoring(*request.profile, CoefficientStatistics(static_cast<size_t>(request.settings.coefficients)));
  return ProfileScoring(*request.profile);
}

}  // namespace

// The analyser is handed the address of first_, which is therefore declared, and so built, before
// it. With 10 s of memory at 60 frames a second keep_ is 1 - 1/600; the inner max stops it from
// going below 0.
LiveAnalysis::LiveAnalysis(host::Host& host, const AnalysisRequest& request, int32_t sampleRate, const std::string& source,
                           const LiveAnalysisOptions& options)
    : profile_(*request.profile),
      first_(FirstScoring(request)),
      analyser_(host, request, sampleRate, source, &first_),
      voicing_(options.voicedLevel, options.voicedFloor, options.loudnessWindow, request.settings.frameRate),
      normalize_(request.normalize),
      speech_(static_cast<size_t>(request.settings.coefficients)),
      keep_(1.0 - 1.0 / std::max(1.0, options.speechMemory * request.settings.frameRate)) {}

TimelineFrame LiveAnalysis::Analyse(const std::vector<float>& ring, int32_t startIndex, double time, float& level) {
  TimelineFrame f = analyser_.Analyse(ring, startIndex, time);
  level = voicing_.Mark(f);
  if (f.voiced && (normalize_ == Normalization::Speech || HasLoudnessCeilings(profile_))) {
    // older voiced frames fade, so the estimate follows a new speaker or microphone
    speech_.Fade(keep_);
    speech_.Add(f);
    // Without speech normalisation this is a copy, so first_ stays as it was built.
    JobScoring scoring = normalize_ == Normalization::Speech ? SpeechScoring(profile_, speech_) : first_;
    SetLoudnessCeilings(scoring, profile_, speech_.Loudness());
    analyser_.SetScoring(scoring);
  }
  return f;
}

}  // namespace rerez::tool
