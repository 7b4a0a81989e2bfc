// calibration_reference.cpp: mean and deviation, two passes, plainly.
#include "tests/ref/calibration_reference.h"

#include <cmath>

namespace rerez::ref {

// Computes the mean, then in a second pass the deviation around it: 2 and 4 give 3 and 1. Empty
// input divides 0 by 0 and yields NaN.
double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double PopulationDeviation(const std::vector<double>& values) {
  const double mean = Mean(values);
  double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<double>(values.size()));
}

}  // namespace rerez::ref
