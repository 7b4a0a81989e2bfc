// scoring.cpp: CalcScore's three comparison methods, one phoneme or all of them.
#include "lipsync/scoring.h"

#include <math.h>
#include <string.h>

#include "frame/scratch.h"
#include "frame/simd.h"
#include "lipsync/rounded_power.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

bool IsCompareMethod(int32_t method) {
  return method == REREZ_COMPARE_L1_NORM || method == REREZ_COMPARE_L2_NORM || method == REREZ_COMPARE_COSINE_SIMILARITY;
}

// The score of phoneme index is base^exponent. Every sum runs over the coefficients in increasing
// order, so the loop stays scalar; L is a dozen or so values.
void PowerOperands(const LipSyncJob* job, int32_t index, float* base, float* exponent) {
  const int32_t method = job->compareMethod;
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
  if (method == REREZ_COMPARE_L1_NORM) {
    *base = 10.0f;
    *exponent = (-first) / count;
  } else if (method == REREZ_COMPARE_L2_NORM) {
    *base = 10.0f;
    *exponent = -sqrtf(first / count);
  } else {
    const float c = first / (sqrtf(second) * sqrtf(third));
    // a negative cosine and the 0 / 0 of a zero vector both score 0
    *base = c > 0.0f ? c : 0.0f;
    *exponent = 100.0f;
  }
}

}  // namespace

float CalcScore(const LipSyncJob* job, int32_t index) {
  if (!IsCompareMethod(job->compareMethod)) return 0.0f;
  float base, exponent;
  PowerOperands(job, index, &base, &exponent);
  return PowScalar(base, exponent);
}

// A register of phonemes at a time, lane l holding phoneme first + l: each lane runs CalcScore's
// own sums in the same coefficient order with the same operations, and the powers give SLEEF's
// vector pow's bits, which are its scalar form's lane for lane, so every score is CalcScore's, bit
// for bit. Lanes past the last phoneme read its profile again and are not stored.
void ScoreLanes(const LipSyncJob* job, int32_t first, int32_t lanes, float* scores) {
  const int32_t method = job->compareMethod;
  const int32_t L = job->mfcc.length;
  const float* mfcc = ElementsOf<const float>(job->mfcc);
  const float* means = ElementsOf<const float>(job->means);
  const float* deviations = ElementsOf<const float>(job->standardDeviations);
  const float* profiles = ElementsOf<const float>(job->phonemeProfiles);

  Vec sum1 = Set<Vec>(0.0f), sum2 = Set<Vec>(0.0f), sum3 = Set<Vec>(0.0f);
  for (int32_t i = 0; i < L; ++i) {
    float column[kLanes];
    for (int32_t l = 0; l < kLanes; ++l) column[l] = profiles[(first + (l < lanes ? l : lanes - 1)) * L + i];
    const Vec mean = Set<Vec>(means[i]);
    const Vec deviation = Set<Vec>(deviations[i]);
    const Vec a = Div(Sub(Set<Vec>(mfcc[i]), mean), deviation);
    const Vec b = Div(Sub(Load<Vec>(column), mean), deviation);
    if (method == REREZ_COMPARE_COSINE_SIMILARITY) {
      sum1 = Add(sum1, Mul(a, b));
      sum2 = Add(sum2, Mul(a, a));
      sum3 = Add(sum3, Mul(b, b));
    } else if (method == REREZ_COMPARE_L1_NORM) {
      sum1 = Add(sum1, Abs(Sub(a, b)));
    } else {
      sum1 = Add(sum1, Mul(Sub(a, b), Sub(a, b)));
    }
  }
  const Vec count = Set<Vec>(static_cast<float>(L));
  const Vec minusOne = Set<Vec>(-1.0f);
  Vec base, exponent;
  if (method == REREZ_COMPARE_L1_NORM) {
    base = Set<Vec>(10.0f);
    exponent = Div(Mul(sum1, minusOne), count);
  } else if (method == REREZ_COMPARE_L2_NORM) {
    base = Set<Vec>(10.0f);
    exponent = Mul(Sqrt(Div(sum1, count)), minusOne);
  } else {
    const Vec c = Div(sum1, Mul(Sqrt(sum2), Sqrt(sum3)));
    const Vec zero = Set<Vec>(0.0f);
    base = Select(Greater(c, zero), c, zero);
    exponent = Set<Vec>(100.0f);
  }
  // most of a frame's phonemes score +0, and a register of them is written without its powers
  constexpr int kAllLanes = (1 << kLanes) - 1;
  const bool allZero = method == REREZ_COMPARE_COSINE_SIMILARITY
                           ? Bits(Less(base, Set<Vec>(kZeroCosine))) == kAllLanes
                           : Bits(Less(exponent, Set<Vec>(kZeroExponent))) == kAllLanes;
  if (allZero) {
    memset(scores + first, 0, static_cast<size_t>(lanes) * sizeof(float));
    return;
  }
  float powers[kLanes];
  Store(powers, method == REREZ_COMPARE_COSINE_SIMILARITY ? CosinePower(base) : PowerOfTen(exponent));
  memcpy(scores + first, powers, static_cast<size_t>(lanes) * sizeof(float));
}

void CalcScores(const LipSyncJob* job, float* scores) {
  const int32_t count = job->scores.length;
  if (!IsCompareMethod(job->compareMethod)) {
    if (count > 0) memset(scores, 0, static_cast<size_t>(count) * sizeof(float));
    return;
  }
  for (int32_t first = 0; first < count; first += kLanes)
    ScoreLanes(job, first, count - first < kLanes ? count - first : kLanes, scores);
}

}  // namespace rerez::REREZ_BUILD_NS
