// scoring.cpp: CalcScore's three comparison methods.
#include "lipsync/scoring.h"

#include <math.h>

#include "frame/scratch.h"
#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {

// Every sum runs over the coefficients in increasing order, so the loops stay scalar; L is a
// dozen or so values and the one power evaluation dominates.
float CalcScore(const LipSyncJob* job, int32_t index) {
  const int32_t method = job->compareMethod;
  if (method != REREZ_COMPARE_L1_NORM && method != REREZ_COMPARE_L2_NORM &&
      method != REREZ_COMPARE_COSINE_SIMILARITY)
    return 0.0f;
  const int32_t L = job->mfcc.length;
  const float* mfcc = ElementsOf<const float>(job->mfcc);
  const float* means = ElementsOf<const float>(job->means);
  const float* deviations = ElementsOf<const float>(job->standardDeviations);
  const float* profile = ElementsOf<const float>(job->phonemeProfiles) + index * L;

  float first = 0.0f, second = 0.0f, third = 0.0f;
  for (int32_t i = 0; i < L; ++i) {
    const float a = (mfcc[i] - means[i]) / deviations[i];
    const float b = (profile[i] - means[i]) / deviations[i];
    if (method == REREZ_COMPARE_COSINE_SIMILARITY) {
      first = first + a * b;
      second = second + a * a;
      third = third + b * b;
    } else if (method == REREZ_COMPARE_L1_NORM) {
      first = first + fabsf(a - b);
    } else {
      first = first + (a - b) * (a - b);
    }
  }
  const float count = static_cast<float>(L);
  if (method == REREZ_COMPARE_L1_NORM) return PowScalar(10.0f, (-first) / count);
  if (method == REREZ_COMPARE_L2_NORM) return PowScalar(10.0f, -sqrtf(first / count));
  const float c = first / (sqrtf(second) * sqrtf(third));
  // a negative cosine and the 0 / 0 of a zero vector both score 0
  return PowScalar(c > 0.0f ? c : 0.0f, 100.0f);
}

}  // namespace rerez::REREZ_BUILD_NS
