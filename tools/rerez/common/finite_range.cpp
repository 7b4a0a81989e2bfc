// finite_range.cpp: the range check of real-valued options.
#include "tools/rerez/common/finite_range.h"

#include <sstream>

namespace rerez::tool {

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

}  // namespace rerez::tool
