// json_numbers.h: floats as JSON values, shared by timelines and profiles.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace rerez::tool {

// the float's shortest decimal form as a JSON number (0.1f is written 0.1); null when not finite
nlohmann::ordered_json JsonFloat(float v);
nlohmann::ordered_json JsonFloats(const std::vector<float>& values);

}  // namespace rerez::tool
