// coefficient_statistics.cpp: weighted running means and variances (West's update, which stays
// exact for large values that vary little, unlike sums of squares).
#include "tools/rerez/lipsync/coefficient_statistics.h"

#include <cmath>

namespace rerez::tool {

// Keeps running means and squared deviations of the coefficients, and beside them a running mean
// of log volume with a weight of its own. Frames are folded in one at a time and not stored;
// Variance divides by the weight only when asked, so results can be read at any point.
CoefficientStatistics::CoefficientStatistics(size_t coefficients) : means_(coefficients, 0.0), squares_(coefficients, 0.0) {}

void CoefficientStatistics::Add(const float* mfcc, double weight) {
  // Also refuses NaN, and keeps the division below from being 0 / 0.
  if (!(weight > 0)) return;
  weight_ += weight;
  const double share = weight / weight_;
  for (size_t k = 0; k < means_.size(); ++k) {
    // The old and the new distance from the mean are multiplied, so the order matters. Adding 2
    // and then 4 moves the mean from 2 to 3 and adds 2 * 1 = 2, a variance of 2 / 2 = 1.
    const double before = mfcc[k] - means_[k];
    means_[k] += share * before;
    squares_[k] += weight * before * (mfcc[k] - means_[k]);
  }
}

void CoefficientStatistics::Add(const TimelineFrame& f) {
  Add(f.mfcc.data());
  // A volume of 0 has no logarithm; the frame's coefficients still count.
  if (!(f.volume > 0) || !std::isfinite(f.volume)) return;
  volumeWeight_ += 1;
  logVolume_ += (std::log(static_cast<double>(f.volume)) - logVolume_) / volumeWeight_;
}

void CoefficientStatistics::AddVoiced(const std::vector<TimelineFrame>& frames) {
  for (const TimelineFrame& f : frames)
    if (f.voiced) Add(f);
}

void CoefficientStatistics::Fade(double keep) {
  // Weight and squares shrink together, so means and variances stay as they are and only later
  // frames gain influence.
  weight_ *= keep;
  volumeWeight_ *= keep;
  for (double& s : squares_) s *= keep;
}

std::vector<float> CoefficientStatistics::Means() const {
  std::vector<float> means;
  for (double m : means_) means.push_back(static_cast<float>(m));
  return means;
}

std::vector<float> CoefficientStatistics::Deviations() const {
  std::vector<float> deviations;
  for (size_t k = 0; k < means_.size(); ++k) deviations.push_back(static_cast<float>(std::sqrt(Variance(k))));
  return deviations;
}

}  // namespace rerez::tool
