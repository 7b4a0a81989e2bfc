// finite_range.h: range checks of numeric options that name their bounds; real values refuse NaN
// and infinities too.
#pragma once

#include <CLI/CLI.hpp>

namespace rerez::tool {

// Like CLI::Range(low, high) for a double, but a value must compare as lying inside the bounds,
// so "nan" (which compares false with everything) and "inf" are out of range too.
CLI::Validator FiniteRange(double low, double high);

// the same for a whole-number option, its real bounds in the message ("Value -1 not in range 0 to
// 1024") where CLI::NonNegativeNumber names the largest double
CLI::Validator WholeRange(long long low, long long high);

}  // namespace rerez::tool
