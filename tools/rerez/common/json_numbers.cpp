// json_numbers.cpp: float to JSON without the noise of its double expansion.
#include "tools/rerez/common/json_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace rerez::tool {

nlohmann::ordered_json JsonFloat(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, v).ptr;
  *end = '\0';
  // the double nearest the float's shortest text prints as that text again
  return std::strtod(buffer, nullptr);
}

nlohmann::ordered_json JsonFloats(const std::vector<float>& values) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (float v : values) array.push_back(JsonFloat(v));
  return array;
}

}  // namespace rerez::tool
