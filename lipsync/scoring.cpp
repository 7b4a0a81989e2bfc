// scoring.cpp: CalcScore's three comparison methods, one phoneme or all of them.
#include "lipsync/scoring.h"

#include <math.h>
#include <string.h>

#include "frame/scratch.h"
#include "frame/simd.h"
#include "frame/simd_shuffles.h"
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
// the same operations (the frame's standardised coefficients computed once for all registers), and
// the powers give SLEEF's vector pow's bits, which are its scalar form's lane for lane, so every
// score is CalcScore's, bit for bit. Lanes past the last phoneme repeat its values and are not
// stored.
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
  auto accumulate = [method](Vec a, Vec b, Vec& first, Vec& second, Vec& third) {
    if (method == REREZ_COMPARE_COSINE_SIMILARITY) {
      first = Add(first, Mul(a, b));
      second = Add(second, Mul(a, a));
      third = Add(third, Mul(b, b));
    } else if (method == REREZ_COMPARE_L1_NORM) {
      first = Add(first, Abs(Sub(a, b)));
    } else {
      first = Add(first, Mul(Sub(a, b), Sub(a, b)));
    }
  };
  int32_t i = 0;
  // four coefficients at a time: each phoneme's four standardised values are one division of a
  // quad, as are the frame's, and a transpose puts the phonemes' quads in their lanes
  for (; i + 4 <= L; i += 4) {
    const __m128 mean = _mm_loadu_ps(means + i), deviation = _mm_loadu_ps(deviations + i);
    float a[4];
    _mm_storeu_ps(a, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(mfcc + i), mean), deviation));
    for (int r = 0; r < kRegisters; ++r) {
      __m128 rows[kLanes];
      for (int32_t l = 0; l < kLanes; ++l) {
        // lanes past the last phoneme copy its quad rather than divide it again
        const int32_t p = r * kLanes + l;
        rows[l] = l > 0 && p > last ? rows[l - 1]
                                    : _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(profiles + (p < last ? p : last) * L + i), mean),
                                                 deviation);
      }
      Vec b[4];
      FromQuads(rows, b);
      for (int c = 0; c < 4; ++c) accumulate(Set<Vec>(a[c]), b[c], sum1[r], sum2[r], sum3[r]);
    }
  }
  for (; i < L; ++i) {
    const Vec mean = Set<Vec>(means[i]);
    const Vec deviation = Set<Vec>(deviations[i]);
    const Vec a = Div(Sub(Set<Vec>(mfcc[i]), mean), deviation);
    for (int r = 0; r < kRegisters; ++r) {
      float column[kLanes];
      for (int32_t l = 0; l < kLanes; ++l) {
        const int32_t p = r * kLanes + l;
        column[l] = profiles[(p < last ? p : last) * L + i];
      }
      accumulate(a, Div(Sub(Load<Vec>(column), mean), deviation), sum1[r], sum2[r], sum3[r]);
    }
  }
  const Vec length = Set<Vec>(static_cast<float>(L));
  const Vec minusOne = Set<Vec>(-1.0f);
  for (int r = 0; r < kRegisters && r * kLanes < count; ++r) {
    const int32_t lanes = count - r * kLanes < kLanes ? count - r * kLanes : kLanes;
    float* out = scores + first + r * kLanes;
    // the score is base^100 for the cosine and 10^exponent for the norms
    Vec base = Set<Vec>(0.0f), exponent = Set<Vec>(0.0f);
    if (method == REREZ_COMPARE_L1_NORM) {
      exponent = Div(Mul(sum1[r], minusOne), length);
    } else if (method == REREZ_COMPARE_L2_NORM) {
      exponent = Mul(Sqrt(Div(sum1[r], length)), minusOne);
    } else {
      const Vec c = Div(sum1[r], Mul(Sqrt(sum2[r]), Sqrt(sum3[r])));
      const Vec zero = Set<Vec>(0.0f);
      base = Select(Greater(c, zero), c, zero);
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
