// analysis_settings.h: the settings of one lip-sync analysis run, with their checks.
//
// They arrive as options and are stored in profiles and timelines.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "rerez/rerez.h"

namespace rerez::tool {

// the highest rate of a sound file or of the analysis, in hertz
inline constexpr int32_t kMaxSampleRate = 384000;

struct AnalysisSettings {
  int32_t ringSize = 1024;           // --ring-size: samples in the ring the job reads
  double frameRate = 60;             // --frame-rate: analyses per second
  int32_t targetSampleRate = 16000;  // --target-rate: analysis rate in hertz
  int32_t melChannels = 30;          // --mel-channels: the job's melDiv
  int32_t coefficients = 12;         // --coefficients: cepstral coefficients kept (L)
  int32_t compareMethod = REREZ_COMPARE_COSINE_SIMILARITY;  // --compare
};

// Keeps the job's contract: throws UsageError naming the option that breaks it (a ring or rate
// that is not positive, more than 1000 frames per second, a target rate of 1000 Hz or less, which leaves the low-pass filter no pass
// band, no coefficient, or as many coefficients as mel channels).
void ValidateSettings(const AnalysisSettings& settings);

// "l1", "l2", "cosine"; other values are "unknown"
const char* CompareMethodName(int32_t method);
// -1 for a name that is none of the three
int32_t CompareMethodFromName(const std::string& name);

// {"ringSize", "frameRate", "targetSampleRate", "melChannels", "coefficients", "compareMethod"}
nlohmann::ordered_json SettingsJson(const AnalysisSettings& settings);

}  // namespace rerez::tool
