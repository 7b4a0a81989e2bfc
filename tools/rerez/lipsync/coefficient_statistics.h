// coefficient_statistics.h: the mean and deviation of each coefficient over the frames seen so far.
//
// Calibration gathers them per voice, speech normalisation over the voiced frames of the sound
// being analysed; a live input can keep a running estimate by letting older frames fade.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

class CoefficientStatistics {
 public:
  explicit CoefficientStatistics(size_t coefficients);

  // one frame's coefficients (all finite), counted weight times
  void Add(const float* mfcc, double weight = 1.0);
  // its coefficients and its volume (finite, above 0), once
  void Add(const TimelineFrame& frame);
  // every voiced frame
  void AddVoiced(const std::vector<TimelineFrame>& frames);
  // multiplies the weight of everything seen so far by keep (0 to 1): with keep = 1 - 1/n per
  // frame, a running estimate over about the last n frames
  void Fade(double keep);

  size_t coefficients() const { return means_.size(); }
  double weight() const { return weight_; }  // the frames seen, each by its weight
  // population values; all 0 before the first frame
  std::vector<float> Means() const;
  std::vector<float> Deviations() const;
  double Mean(size_t k) const { return means_[k]; }
  double Variance(size_t k) const { return weight_ > 0 ? squares_[k] / weight_ : 0.0; }
  // The speech's loudness: the geometric mean of the volumes of the frames added with one (by
  // their weights, fading as the coefficients do); 0 before the first.
  double Loudness() const { return volumeWeight_ > 0 ? std::exp(logVolume_) : 0.0; }

 private:
  double weight_ = 0;
  std::vector<double> means_;
  std::vector<double> squares_;  // weighted sum of squared deviations from the running mean
  double volumeWeight_ = 0;
  double logVolume_ = 0;  // running mean of the logarithms of the volumes
};

}  // namespace rerez::tool
