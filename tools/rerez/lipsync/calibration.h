// calibration.h: phoneme templates from recordings of each phoneme by one or many voices.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/lipsync/coefficient_statistics.h"
#include "tools/rerez/lipsync/profile_file.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// One recording of one phoneme by one voice: its name, its file, the voice's label (empty for
// recordings given without one, which count as one voice) and its analysed frames.
struct CalibrationTake {
  std::string phoneme;
  std::string file;
  std::string voice;
  std::vector<TimelineFrame> frames;
};

// The share of a consonant class's calibration frames its loudest keeps. Measured with evaluate
// (tools/README.md): a lower share takes more vowels back from the classes but loses more of them.
inline constexpr double kLoudestShare = 0.98;

// Per voice (voiceOf gives each take's, of voiceCount), the statistics of the voiced frames of its
// vowels: takes of the consonant classes count only for a voice that has no other.
std::vector<CoefficientStatistics> VoiceStatistics(const std::vector<CalibrationTake>& takes, const std::vector<size_t>& voiceOf,
                                                   size_t voiceCount, size_t coefficients);

// Each consonant class's loudest (PhonemeProfile::loudest) from the voiced frames of the takes
// (of phonemeOf's phonemeCount phonemes and voiceOf's voices), each over its voice's loudness
// (voiceStats, VoiceStatistics' per voice): the level that kLoudestShare of the class's frames
// reach at most. 0 for the vowels and for a class without a voiced frame of a voice with vowels.
std::vector<double> LoudestLevels(const std::vector<CalibrationTake>& takes, const std::vector<size_t>& phonemeOf,
                                  size_t phonemeCount, const std::vector<size_t>& voiceOf,
                                  const std::vector<CoefficientStatistics>& voiceStats);

// templates per phoneme: a number of k-means clusters, or one per voice
struct TemplateCount {
  int clusters = 8;
  bool perVoice = false;
};

struct CalibrationOptions {
  Normalization normalize = Normalization::Speech;
  TemplateCount templates;
};

// The voiced frames of every take, standardised (Speech: each by the statistics of its own voice;
// Profile: all by the statistics of all of them), pooled per phoneme (in first-seen order) and
// clustered into templates. With Profile the profile keeps the statistics of all voiced frames,
// with Speech the mean over the voices of each voice's means and deviations; the templates are
// the clusters' centres brought back into that space. One voice, one cluster and Profile give
// version 1's profile: the mean per phoneme and the statistics of all voiced frames. A phoneme
// without a voiced frame, or a coefficient that never varies in a voice, is a ToolError.
Profile Calibrate(const std::vector<CalibrationTake>& takes, const AnalysisSettings& settings,
                  const CalibrationOptions& options = {});

}  // namespace rerez::tool
