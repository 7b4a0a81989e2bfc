// profile_file.h: phoneme profiles: what calibrate writes and analyze compares with.
//
// Schema "rerez-profile", version 2:
//   {"format": "rerez-profile", "version": 2,
//    "settings": {"ringSize", "targetSampleRate", "melChannels", "coefficients"},
//    "normalize": "profile" or "speech",
//    "voices": [labels of the voices it was calibrated from] (optional),
//    "means": [L numbers], "standardDeviations": [L numbers, each above 0],
//    "phonemes": [{"name": unique non-empty string,
//                  "templates": [{"mfcc": [L numbers], "frames": count}, ...] (at least one),
//                  "loudest": a number above 0 (optional)}, ...]}
// with L = settings.coefficients. The settings are those that shape the coefficients; the frame
// rate and the comparison method are free. A phoneme's "loudest" is the loudest a frame of it may
// be, as a share of its speech's loudness (SetLoudnessCeilings); without it a frame of any volume
// may be one. Version 1 has no "normalize" (it is "profile"), "voices" nor "loudest", and each phoneme holds one template inline: {"name", "mfcc", "frames"}.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/analysis_settings.h"

namespace rerez::tool {

// How the job standardises coefficients: with the profile's means and deviations, or with those
// of the speech being analysed (its voiced frames), which takes away much of a speaker's and a
// microphone's colouring.
enum class Normalization { Profile, Speech };
const char* NormalizationName(Normalization n);  // "profile", "speech"

// One way a phoneme sounds: a coefficient vector and the voiced frames it stands for.
struct PhonemeTemplate {
  std::vector<float> mfcc;
  int64_t frames = 0;
};

struct PhonemeProfile {
  std::string name;
  std::vector<PhonemeTemplate> templates;  // at least one
  double loudest = 0;                      // 0: no ceiling
  int64_t Frames() const;                  // over all templates
};

struct Profile {
  int32_t version = 2;        // as read; WriteProfile writes version 2
  AnalysisSettings settings;  // ringSize, targetSampleRate, melChannels, coefficients are kept
  // what the templates were made for, and the normalisation analyze uses unless told otherwise
  Normalization normalize = Normalization::Profile;
  std::vector<std::string> voices;
  // With Profile normalisation, the statistics of the calibration's voiced frames. With Speech,
  // those of a typical calibration voice: templates lie in its coefficient space.
  std::vector<float> means;
  std::vector<float> standardDeviations;
  std::vector<PhonemeProfile> phonemes;
};

void WriteProfile(const Profile& profile, std::ostream& out);
// reads and checks every field of version 1 or 2; an error names the file, the line and the field
Profile ReadProfile(const std::string& path);

// ToolError when the profile was made with other settings, naming each option that differs
void CheckProfileSettings(const Profile& profile, const std::string& profilePath, const AnalysisSettings& settings);

}  // namespace rerez::tool
