// scoring_seam.cpp: CalcScore and CalcScores reached directly, for the raw scores the analysis job normalises away.
#include "lipsync/scoring.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" float CalcScoreSeam(const LipSyncJob* job, int32_t index) REREZ_SEAM("CalcScore");

float CalcScoreSeam(const LipSyncJob* job, int32_t index) { return CalcScore(job, index); }

extern "C" void CalcScoresSeam(const LipSyncJob* job, float* scores) REREZ_SEAM("CalcScores");

void CalcScoresSeam(const LipSyncJob* job, float* scores) { CalcScores(job, scores); }

}  // namespace rerez::REREZ_BUILD_NS
