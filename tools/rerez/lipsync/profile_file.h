// profile_file.h: phoneme profiles: what calibrate writes and analyze compares with.
//
// Schema "rerez-profile", version 1:
//   {"format": "rerez-profile", "version": 1,
//    "settings": {"ringSize", "targetSampleRate", "melChannels", "coefficients"},
//    "means": [L numbers], "standardDeviations": [L numbers, each above 0],
//    "phonemes": [{"name": unique non-empty string, "mfcc": [L numbers], "frames": count}, ...]}
// with L = settings.coefficients. The settings are those that shape the coefficients; the frame
// rate and the comparison method are free.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/analysis_settings.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

struct PhonemeProfile {
  std::string name;
  std::vector<float> mfcc;  // mean coefficients over the phoneme's voiced frames
  int64_t frames = 0;       // voiced frames that went into it
};

struct Profile {
  AnalysisSettings settings;  // ringSize, targetSampleRate, melChannels, coefficients are kept
  std::vector<float> means;
  std::vector<float> standardDeviations;
  std::vector<PhonemeProfile> phonemes;
};

void WriteProfile(const Profile& profile, std::ostream& out);
// reads and checks every field; an error names the file, the line and the field
Profile ReadProfile(const std::string& path);

// ToolError when the profile was made with other settings, naming each option that differs
void CheckProfileSettings(const Profile& profile, const std::string& profilePath, const AnalysisSettings& settings);

// One recording of one phoneme: its name, its file and its analysed frames.
struct CalibrationTake {
  std::string phoneme;
  std::string file;
  std::vector<TimelineFrame> frames;
};

// Means per phoneme (takes of the same name pooled, in first-seen order) over voiced frames, and
// per-coefficient means and population standard deviations over all of them. A phoneme without a
// voiced frame, or a coefficient that never varies, is a ToolError.
Profile Calibrate(const std::vector<CalibrationTake>& takes, const AnalysisSettings& settings);

}  // namespace rerez::tool
