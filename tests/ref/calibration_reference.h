// calibration_reference.h: the statistics of a phoneme profile, in double precision.
#pragma once

#include <vector>

namespace rerez::ref {

// the mean of the values
double Mean(const std::vector<double>& values);
// the population standard deviation: sqrt(sum of (x - mean)^2 / count)
double PopulationDeviation(const std::vector<double>& values);

}  // namespace rerez::ref
