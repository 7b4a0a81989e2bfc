// live_analysis.cpp: one live frame through the job, voicing and the speech statistics.
#include "tools/rerez/sound/live_analysis.h"

#include <algorithm>

#include "tools/rerez/lipsync/speech_normalisation.h"

namespace rerez::tool {
namespace {

JobScoring FirstScoring(const AnalysisRequest& request) {
  if (request.normalize == Normalization::Speech)
    return SpeechScoring(*request.profile, CoefficientStatistics(static_cast<size_t>(request.settings.coefficients)));
  return ProfileScoring(*request.profile);
}

}  // namespace

LiveAnalysis::LiveAnalysis(host::Host& host, const AnalysisRequest& request, int32_t sampleRate, const std::string& source,
                           const LiveAnalysisOptions& options)
    : profile_(*request.profile),
      first_(FirstScoring(request)),
      analyser_(host, request, sampleRate, source, &first_),
      voicing_(options.voicedLevel, options.voicedFloor, options.loudnessWindow, request.settings.frameRate),
      keep_(1.0 - 1.0 / std::max(1.0, options.speechMemory * request.settings.frameRate)) {
  if (request.normalize == Normalization::Speech) speech_.emplace(static_cast<size_t>(request.settings.coefficients));
}

TimelineFrame LiveAnalysis::Analyse(const std::vector<float>& ring, int32_t startIndex, double time, float& level) {
  TimelineFrame f = analyser_.Analyse(ring, startIndex, time);
  level = voicing_.Mark(f);
  if (speech_ && f.voiced) {
    // older voiced frames fade, so the estimate follows a new speaker or microphone
    speech_->Fade(keep_);
    speech_->Add(f.mfcc.data());
    analyser_.SetScoring(SpeechScoring(profile_, *speech_));
  }
  return f;
}

}  // namespace rerez::tool
