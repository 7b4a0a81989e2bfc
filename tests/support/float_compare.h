// float_compare.h: comparing single-precision results with double-precision references.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rerez::test {

// distance in units in the last place between two floats (0 for equal values, NaN against NaN is 0)
inline int64_t UlpDistance(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return 0;
  if (std::isnan(a) || std::isnan(b)) return INT64_MAX;
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? int64_t{INT32_MIN} - i : int64_t{i};
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// actual within maxUlps of the reference rounded to float
inline ::testing::AssertionResult WithinUlps(float actual, double reference, int64_t maxUlps) {
  const float expected = static_cast<float>(reference);
  const int64_t d = UlpDistance(actual, expected);
  if (d <= maxUlps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is " << d << " ulps from " << expected << " (reference "
                                       << reference << "), more than " << maxUlps;
}

// |actual - reference| <= absolute + relative * |reference|; NaN matches NaN, infinities match exactly
inline ::testing::AssertionResult Near(double actual, double reference, double relative, double absolute = 0) {
  if (std::isnan(reference) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (std::isinf(reference) && actual == reference) return ::testing::AssertionSuccess();
  const double tolerance = absolute + relative * std::fabs(reference);
  if (std::fabs(actual - reference) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from the reference " << reference << " by "
                                       << std::fabs(actual - reference) << ", more than " << tolerance;
}

// the relative L2 error of a whole block (spectra, cepstra): |actual - reference| / |reference|
inline ::testing::AssertionResult RelativeL2Within(const std::vector<float>& actual, const std::vector<double>& reference,
                                                   double relative) {
  if (actual.size() != reference.size())
    return ::testing::AssertionFailure() << actual.size() << " values, the reference has " << reference.size();
  double error = 0, norm = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    error += (actual[i] - reference[i]) * (actual[i] - reference[i]);
    norm += reference[i] * reference[i];
  }
  const double ratio = std::sqrt(error / norm);
  if (ratio <= relative) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "relative L2 error " << ratio << ", more than " << relative;
}

}  // namespace rerez::test
