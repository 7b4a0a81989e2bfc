// scoring.cpp: CalcScore's three comparison methods, one phoneme or all of them.
#include "lipsync/scoring.h"

#include <math.h>
#include <string.h>

#include "frame/scratch.h"
#include "frame/simd.h"
#include "lipsync/cosine_power.h"
#include "lipsync/ten_power.h"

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

namespace {

// Up to kRegisters registers of phonemes at a time, lane l of register r holding phoneme
// first + r * kLanes + l: each lane runs CalcScore's own sums in the same coefficient order with
// the same operations (the frame's standardised coefficient computed once for all registers), and
// the powers give SLEEF's vector pow's bits, which are its scalar form's lane for lane, so every
// score is CalcScore's, bit for bit. Lanes past the last phoneme read its profile again and are
// not stored.
template <int kRegisters>
void ScoreLanes(const LipSyncJob* job, int32_t first, int32_t count, float* scores) {
  const int32_t method = job->compareMethod;
  const int32_t L = job->mfcc.length;
  const float* mfcc = ElementsOf<const float>(job->mfcc);
  const float* means = ElementsOf<const float>(job->means);
  const float* deviations = ElementsOf<const float>(job->standardDeviations);
  const float* profiles = ElementsOf<const float>(job->phonemeProfiles) + first * L;
  const int32_t last = count - 1;

  Vec sum1[kRegisters], sum2[kRegisters], sum3[kRegisters];
  for (int r = 0; r < kRegisters; ++r) sum1[r] = sum2[r] = sum3[r] = Set<Vec>(0.0f);
  for (int32_t i = 0; i < L; ++i) {
    const Vec mean = Set<Vec>(means[i]);
    const Vec deviation = Set<Vec>(deviations[i]);
    const Vec a = Div(Sub(Set<Vec>(mfcc[i]), mean), deviation);
    for (int r = 0; r < kRegisters; ++r) {
      float column[kLanes];
      for (int32_t l = 0; l < kLanes; ++l) {
        const int32_t p = r * kLanes + l;
        column[l] = profiles[(p < last ? p : last) * L + i];
      }
      const Vec b = Div(Sub(Load<Vec>(column), mean), deviation);
      if (method == REREZ_COMPARE_COSINE_SIMILARITY) {
        sum1[r] = Add(sum1[r], Mul(a, b));
        sum2[r] = Add(sum2[r], Mul(a, a));
        sum3[r] = Add(sum3[r], Mul(b, b));
      } else if (method == REREZ_COMPARE_L1_NORM) {
        sum1[r] = Add(sum1[r], Abs(Sub(a, b)));
      } else {
        sum1[r] = Add(sum1[r], Mul(Sub(a, b), Sub(a, b)));
      }
    }
  }
  for (int r = 0; r < kRegisters && r * kLanes < count; ++r) {
    const int32_t lanes = count - r * kLanes < kLanes ? count - r * kLanes : kLanes;
    float* out = scores + first + r * kLanes;
    const Vec length = Set<Vec>(static_cast<float>(L));
    const Vec minusOne = Set<Vec>(-1.0f);
    Vec base, exponent;
    if (method == REREZ_COMPARE_L1_NORM) {
      base = Set<Vec>(10.0f);
      exponent = Div(Mul(sum1[r], minusOne), length);
    } else if (method == REREZ_COMPARE_L2_NORM) {
      base = Set<Vec>(10.0f);
      exponent = Mul(Sqrt(Div(sum1[r], length)), minusOne);
    } else {
      const Vec c = Div(sum1[r], Mul(Sqrt(sum2[r]), Sqrt(sum3[r])));
      const Vec zero = Set<Vec>(0.0f);
      base = Select(Greater(c, zero), c, zero);
      exponent = Set<Vec>(100.0f);
    }
    // most of a frame's phonemes score +0, and a register of them is written without its powers
    const bool allZero = method == REREZ_COMPARE_COSINE_SIMILARITY
                             ? Bits(Less(base, Set<Vec>(kZeroCosine))) == kAllLanes
                             : Bits(Less(exponent, Set<Vec>(kZeroExponent))) == kAllLanes;
    if (allZero) {
      memset(out, 0, static_cast<size_t>(lanes) * sizeof(float));
      continue;
    }
    float powers[kLanes];
    Store(powers, method == REREZ_COMPARE_COSINE_SIMILARITY ? CosinePower(base) : PowerOfTen(exponent));
    memcpy(out, powers, static_cast<size_t>(lanes) * sizeof(float));
  }
}

}  // namespace

void CalcScores(const LipSyncJob* job, float* scores) {
  const int32_t count = job->scores.length;
  if (!IsCompareMethod(job->compareMethod)) {
    if (count > 0) memset(scores, 0, static_cast<size_t>(count) * sizeof(float));
    return;
  }
  // registers in pairs while more than one is left
  int32_t first = 0;
  for (; count - first > kLanes; first += 2 * kLanes)
    ScoreLanes<2>(job, first, count - first < 2 * kLanes ? count - first : 2 * kLanes, scores);
  if (first < count) ScoreLanes<1>(job, first, count - first, scores);
}

}  // namespace rerez::REREZ_BUILD_NS
