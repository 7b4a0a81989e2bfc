// json_numbers.h: floats and settings as JSON values, shared by timelines and profiles.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "tools/rerez/analysis_settings.h"

namespace rerez::tool {

// the float's shortest decimal form as a JSON number (0.1f is written 0.1); null when not finite
nlohmann::ordered_json JsonFloat(float v);
nlohmann::ordered_json JsonFloats(const std::vector<float>& values);

// {"ringSize", "frameRate", "targetSampleRate", "melChannels", "coefficients", "compareMethod"}
nlohmann::ordered_json SettingsJson(const AnalysisSettings& settings);

}  // namespace rerez::tool
