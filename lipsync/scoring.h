// scoring.h: CalcScore, how closely the current coefficients match one stored phoneme profile.
#pragma once

#include <stdint.h>

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS {

// The raw score of phoneme index against job->mfcc, in [0, 1] with 1 for identical vectors, by
// job->compareMethod: L1Norm 10^-(mean |a - b|), L2Norm 10^-sqrt(mean (a - b)^2), CosineSimilarity
// max(cos(a, b), 0)^100 (NaN counts as 0); any other method scores 0 and reads nothing. a and b
// are mfcc and the profile standardised with means and standardDeviations, recomputed on every
// call. Reads L = mfcc.length values of mfcc, means, standardDeviations and of the profile at
// phonemeProfiles[index * L]; the caller keeps 0 <= index < scores.length. L = 0 gives NaN for
// the norms and 0 for the cosine.
float CalcScore(const LipSyncJob* job, int32_t index);

// scores[p] = CalcScore(job, p) for every p in [0, job->scores.length), bit for bit.
void CalcScores(const LipSyncJob* job, float* scores);

}  // namespace rerez::REREZ_BUILD_NS
