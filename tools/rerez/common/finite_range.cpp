// finite_range.cpp: the range checks of numeric options.
#include "tools/rerez/common/finite_range.h"

#include <sstream>

namespace rerez::tool {

// Builds option validators that follow CLI11's convention: an empty string accepts the value, any
// other text is the error shown. The bounds are captured by value because the validator outlives
// this call. The stream prints them in short form, 0.5 where std::to_string would give 0.500000.
CLI::Validator FiniteRange(double low, double high) {
  std::ostringstream description;
  description << "FLOAT in [" << low << " - " << high << "]";
  return CLI::Validator(
      [low, high](std::string& input) {
        double value = 0;
        const bool converted = CLI::detail::lexical_cast(input, value);
        if (converted && value >= low && value <= high) return std::string();
        std::ostringstream message;
        message << "Value " << input << " not in range " << low << " to " << high;
        return message.str();
      },
      description.str());
}

CLI::Validator WholeRange(long long low, long long high) {
  const std::string bounds = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, bounds](std::string& input) {
        long long value = 0;
        // Text that does not convert to a whole number gets the same message as one outside the
        // bounds.
        if (CLI::detail::lexical_cast(input, value) && value >= low && value <= high) return std::string();
        return "Value " + input + " not in range " + bounds;
      },
      "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

}  // namespace rerez::tool
