// speech_normalisation.cpp: the speech's statistics and the templates moved into them.
#include "tools/rerez/lipsync/speech_normalisation.h"

#include <cmath>

namespace rerez::tool {

// Blends the speech's means and variances with the profile's, whose share is that of 60 frames,
// then carries each template over at the same standardised distance. Names and phoneme indices
// stay as ProfileScoring laid them out, and the ceilings stay infinite until SetLoudnessCeilings
// is called.
JobScoring SpeechScoring(const Profile& profile, const CoefficientStatistics& speech) {
  JobScoring s = ProfileScoring(profile);
  const size_t l = profile.means.size();
  const double w = speech.weight(), w0 = kProfilePriorFrames;
  std::vector<double> mean(l), deviation(l);
  for (size_t k = 0; k < l; ++k) {
    const double m0 = profile.means[k], d0 = profile.standardDeviations[k];
    mean[k] = (w * speech.Mean(k) + w0 * m0) / (w + w0);
    deviation[k] = std::sqrt((w * speech.Variance(k) + w0 * d0 * d0) / (w + w0));
    s.means[k] = static_cast<float>(mean[k]);
    s.standardDeviations[k] = static_cast<float>(deviation[k]);
  }
  for (size_t i = 0; i < s.templates.size(); ++i) {
    const size_t k = i % l;
    // Uses the profile's own mean and deviation, since those in s already hold the blend.
    const double z = (s.templates[i] - static_cast<double>(profile.means[k])) / profile.standardDeviations[k];
    s.templates[i] = static_cast<float>(mean[k] + deviation[k] * z);
  }
  return s;
}

}  // namespace rerez::tool
