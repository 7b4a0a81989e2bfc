// live_analysis.h: the analysis of a stream without its end: the job per frame, voicing from a
// running loudness estimate, and speech normalisation and the consonant ceiling from running
// statistics of the voiced frames.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/lipsync/coefficient_statistics.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/sound/running_voicing.h"

namespace rerez::tool {

struct LiveAnalysisOptions {
  double voicedLevel = kDefaultVoicedLevel;
  double voicedFloor = 0.005;   // --voiced-floor: volume below which nothing is voiced
  double loudnessWindow = 4.0;  // --loudness-window: seconds of the running loudest frame
  double speechMemory = 10.0;   // --speech-memory: seconds of voiced frames the speech statistics hold
};

class LiveAnalysis {
 public:
  // request.profile is required; with request.normalize Speech the job standardises by the
  // running statistics of the voiced frames so far (the profile's alone before the first), and
  // their running loudness sets the consonant ceiling (none before the first)
  LiveAnalysis(host::Host& host, const AnalysisRequest& request, int32_t sampleRate, const std::string& source,
               const LiveAnalysisOptions& options);

  const std::vector<std::string>& phonemes() const { return analyser_.phonemes(); }

  // One frame: the job on the ring, voiced or not; level is its volume over the running loudest
  // (at most 1). A voiced frame then joins the speech statistics for the frames after it.
  TimelineFrame Analyse(const std::vector<float>& ring, int32_t startIndex, double time, float& level);

 private:
  const Profile& profile_;
  JobScoring first_;  // the scoring of the first frame
  FrameAnalyser analyser_;
  RunningVoicing voicing_;
  Normalization normalize_;
  CoefficientStatistics speech_;
  double keep_;
};

}  // namespace rerez::tool
