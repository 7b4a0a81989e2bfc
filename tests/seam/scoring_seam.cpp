// scoring_seam.cpp: CalcScore and CalcScores reached directly, for the raw scores the analysis job
// normalises away, and the scores' powers a register at a time, for arguments no profile gives
// exactly.
#include <math.h>
#include <string.h>

#include "lipsync/cosine_power.h"
#include "lipsync/ten_power.h"
#include "lipsync/scoring.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" float CalcScoreSeam(const LipSyncJob* job, int32_t index) REREZ_SEAM("CalcScore");

float CalcScoreSeam(const LipSyncJob* job, int32_t index) { return CalcScore(job, index); }

extern "C" void CalcScoresSeam(const LipSyncJob* job, float* scores) REREZ_SEAM("CalcScores");

void CalcScoresSeam(const LipSyncJob* job, float* scores) { CalcScores(job, scores); }

// out[i] = CosinePower(in[i]) or PowerOfTen(in[i]), as many at a time as a register rounds
// itself, the register's other lanes holding dead, an argument whose power is +0
template <Vec (*kPower)(Vec)>
void PowersOf(const float* in, float* out, int32_t count, float dead) {
  constexpr int32_t kAtOnce = cosine_power::kMostRoundedLanes;
  for (int32_t first = 0; first < count; first += kAtOnce) {
    const int32_t lanes = count - first < kAtOnce ? count - first : kAtOnce;
    float lane[kLanes];
    for (float& x : lane) x = dead;
    memcpy(lane, in + first, static_cast<size_t>(lanes) * sizeof(float));
    Store(lane, kPower(Load<Vec>(lane)));
    memcpy(out + first, lane, static_cast<size_t>(lanes) * sizeof(float));
  }
  EndWideRegisters();
}

extern "C" void CosinePowerSeam(const float* bases, float* powers, int32_t count) REREZ_SEAM("CosinePower");

void CosinePowerSeam(const float* bases, float* powers, int32_t count) {
  PowersOf<CosinePower>(bases, powers, count, 0.0f);
}

extern "C" void PowerOfTenSeam(const float* exponents, float* powers, int32_t count) REREZ_SEAM("PowerOfTen");

void PowerOfTenSeam(const float* exponents, float* powers, int32_t count) {
  PowersOf<PowerOfTen>(exponents, powers, count, -HUGE_VALF);
}

}  // namespace rerez::REREZ_BUILD_NS
