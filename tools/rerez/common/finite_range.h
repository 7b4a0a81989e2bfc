// finite_range.h: a range check for real-valued options that also refuses NaN and infinities.
#pragma once

#include <CLI/CLI.hpp>

namespace rerez::tool {

// Like CLI::Range(low, high) for a double, but a value must compare as lying inside the bounds,
// so "nan" (which compares false with everything) and "inf" are out of range too.
CLI::Validator FiniteRange(double low, double high);

}  // namespace rerez::tool
