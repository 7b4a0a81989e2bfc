// scoring_test.cpp: CalcScore's raw scores by method, against the double-precision reference.
#include <sleef.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/ref/analysis_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

// sleef.h declares its FMA forms only to code compiled for FMA; the avx2 build's CalcScore calls
// this one, and the test calls it only where that build runs
extern "C" float Sleef_powf1_u10purecfma(float, float);

namespace rerez::test {
namespace {

using CalcScoreFn = float (*)(const LipSyncJob*, int32_t);
using CalcScoresFn = void (*)(const LipSyncJob*, float*);
using PowerFn = void (*)(const float*, float*, int32_t);

struct Profiles {
  std::vector<float> mfcc, means, deviations, profiles;
};

NativeArray View(std::vector<float>& v) {
  return NativeArray{v.empty() ? nullptr : v.data(), static_cast<int32_t>(v.size()), REREZ_ALLOCATOR_NONE};
}

// the record CalcScore reads, over p's arrays
LipSyncJob JobOf(Profiles& p, int32_t method) {
  LipSyncJob job{};
  job.compareMethod = method;
  job.mfcc = View(p.mfcc);
  job.means = View(p.means);
  job.standardDeviations = View(p.deviations);
  job.phonemeProfiles = View(p.profiles);
  return job;
}

class Scoring : public PerBuild {
 protected:
  float Score(Profiles& p, int32_t method, int32_t index = 0) {
    const LipSyncJob job = JobOf(p, method);
    return Seam<CalcScoreFn>("CalcScore", build())(&job, index);
  }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ExampleCase {
  const char* what;
  std::vector<float> mfcc, profile;
  float l1, l2, cosine;  // NaN: the method gives NaN
  double tolerance;      // relative
};

// L = 2 (or 0), means 0 and deviations 1; the worked examples of the scoring rules and the powers
// of ten they come to
const ExampleCase kExamples[] = {
    {"identical", {0.3f, -1.2f}, {0.3f, -1.2f}, 1.0f, 1.0f, 1.0f, 2e-5},  // the cosine may round above 1
    {"orthogonal", {1, 0}, {0, 1}, 0.1f, 0.1f, 0.0f, 1e-6},
    {"close", {1, 1}, {1, 0.9f}, 0.891251f, 0.849746f, 0.870784f, 1e-4},
    {"opposite", {1, -2}, {-1, 2}, std::pow(10.0f, -3.0f), std::pow(10.0f, -std::sqrt(10.0f)), 0.0f, 1e-5},
    {"zero vector", {0, 0}, {1, 2}, std::pow(10.0f, -1.5f), std::pow(10.0f, -std::sqrt(2.5f)), 0.0f, 1e-5},
    {"no coefficients", {}, {}, kNaN, kNaN, 0.0f, 0},
    // squared norms of 2e30 each: their product overflows, the product of their roots does not
    {"large", {1e15f, 1e15f}, {1e15f, 1e15f}, 1.0f, 1.0f, 1.0f, 2e-5},
};

TEST_P(Scoring, ExamplesByMethod) {
  for (const ExampleCase& c : kExamples) {
    Profiles p{c.mfcc, std::vector<float>(c.mfcc.size(), 0.0f), std::vector<float>(c.mfcc.size(), 1.0f), c.profile};
    const float expected[] = {c.l1, c.l2, c.cosine};
    for (int32_t method = 0; method < 3; ++method) {
      EXPECT_TRUE(Near(Score(p, method), expected[method], c.tolerance)) << c.what << ", method " << method;
    }
  }
}

TEST_P(Scoring, IdenticalVectorsScoreExactlyOneByTheNorms) {
  Profiles p{{2.5f, -7.0f, 0.125f}, {1.0f, -2.0f, 0.5f}, {0.3f, 1.7f, 2.0f}, {2.5f, -7.0f, 0.125f}};
  EXPECT_EQ(Score(p, REREZ_COMPARE_L1_NORM), 1.0f);
  EXPECT_EQ(Score(p, REREZ_COMPARE_L2_NORM), 1.0f);
}

TEST_P(Scoring, OtherMethodsScoreZeroWithoutReadingCoefficients) {
  // a NaN everywhere would show in any formula; the unknown methods read nothing
  Profiles p{{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}};
  for (int32_t method : {3, -1, 100}) EXPECT_EQ(Score(p, method), 0.0f) << "method " << method;
}

TEST_P(Scoring, StandardisedProfilesAgainstTheReference) {
  // 12 coefficients, three profiles; profile 2 is read at 2 * L, each coefficient standardised
  Profiles p;
  for (int32_t i = 0; i < 12; ++i) {
    p.mfcc.push_back(std::sin(0.9f * static_cast<float>(i)) * 20.0f);
    p.means.push_back(0.5f * static_cast<float>(i) - 3.0f);
    p.deviations.push_back(4.0f + static_cast<float>(i % 5));
  }
  for (int32_t profile = 0; profile < 3; ++profile) {
    for (int32_t i = 0; i < 12; ++i) {
      const float wobble = std::cos(1.3f * static_cast<float>(i + 7 * profile)) * (0.3f + 0.8f * profile);
      p.profiles.push_back(p.mfcc[i] + wobble);
    }
  }
  const ref::Signal mfcc(p.mfcc.begin(), p.mfcc.end());
  for (int32_t method = 0; method < 3; ++method) {
    for (int32_t index = 0; index < 3; ++index) {
      const double expected = ref::CalcScore(method, mfcc, p.means, p.deviations, p.profiles.data() + index * 12);
      // the cosine's hundredth power multiplies its rounding a hundredfold
      const double tolerance = method == REREZ_COMPARE_COSINE_SIMILARITY ? 2e-5 : 2e-6;
      EXPECT_TRUE(Near(Score(p, method, index), expected, tolerance)) << "method " << method << ", index " << index;
    }
  }
}

// The analysis job scores all phonemes at once, a register of powers at a time and coefficients
// four at a time: every raw score must be CalcScore's, bit for bit, for counts that fill registers
// and counts that leave a short one, coefficient counts with and without a rest after the fours,
// over cosines from identical to opposite (scores from 1 down to denormals and 0) and for every
// method, an unknown one included.
TEST_P(Scoring, AllPhonemesAtOnceGiveEachPhonemesBits) {
  std::mt19937 generator(17);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  // 12 and 13 coefficients: four at a time, and then one more alone; 3: only one at a time
  for (const int32_t L : {12, 13, 3}) {
    for (int32_t count : {0, 1, 3, 4, 5, 8, 9, 17, 40}) {
      Profiles p;
      for (int32_t i = 0; i < L; ++i) {
        p.mfcc.push_back(normal(generator) * 10.0f);
        p.means.push_back(normal(generator));
        p.deviations.push_back(2.0f + std::abs(normal(generator)));
      }
      for (int32_t index = 0; index < count; ++index) {
        // from the frame itself (score 1) through ever farther ones to its opposite
        const float spread = 0.05f * static_cast<float>(index);
        for (int32_t i = 0; i < L; ++i) {
          const float toward = index == count - 1 ? -p.mfcc[i] : p.mfcc[i];
          p.profiles.push_back(toward + spread * 10.0f * normal(generator));
        }
      }
      for (int32_t method : {0, 1, 2, 3}) {
        LipSyncJob job = JobOf(p, method);
        std::vector<float> scores(static_cast<size_t>(count) + 1, -7.0f);
        job.scores = NativeArray{scores.data(), count, REREZ_ALLOCATOR_NONE};
        Seam<CalcScoresFn>("CalcScores", build())(&job, scores.data());
        for (int32_t index = 0; index < count; ++index) {
          const float one = Seam<CalcScoreFn>("CalcScore", build())(&job, index);
          EXPECT_EQ(0, std::memcmp(&one, &scores[static_cast<size_t>(index)], sizeof(float)))
              << L << " coefficients, " << count << " phonemes, method " << method << ", phoneme " << index
              << ": " << one << " alone, " << scores[static_cast<size_t>(index)] << " with the others";
        }
        EXPECT_EQ(scores.back(), -7.0f) << "nothing past the last phoneme is written";
      }
    }
  }
}

// Powers so small they round to +0 are known without evaluating them, a register at a time: at
// the edge, cosines a few units in the last place either side of where the hundredth power stops
// being 0, and powers of ten either side of where they stop, run through registers that hold only
// zeros, only non-zeros and both; each must still be CalcScore's, bit for bit.
TEST_P(Scoring, ScoresAtTheEdgeOfZeroKeepTheirBits) {
  constexpr int32_t kCount = 600;
  struct Case {
    int32_t method;
    float from, to;  // the cosine (first coefficient of a unit-length profile) or the difference
  };
  const Case cases[] = {
      {REREZ_COMPARE_COSINE_SIMILARITY, 0.35354f, 0.35357f},
      {REREZ_COMPARE_L1_NORM, 541.9f, 541.7f},    // exponent -difference / 12 around -45.15
      {REREZ_COMPARE_L2_NORM, 156.44f, 156.40f},  // exponent -difference / sqrt(12)
  };
  for (const Case& c : cases) {
    Profiles p;
    p.mfcc.assign(12, 0.0f);
    p.mfcc[0] = 1.0f;
    p.means.assign(12, 0.0f);
    p.deviations.assign(12, 1.0f);
    for (int32_t index = 0; index < kCount; ++index) {
      const float x = c.from + (c.to - c.from) * static_cast<float>(index) / kCount;
      std::vector<float> profile(12, 0.0f);
      if (c.method == REREZ_COMPARE_COSINE_SIMILARITY) {
        profile[0] = x;
        profile[1] = std::sqrt(1.0f - x * x);
      } else {
        profile[0] = 1.0f + x;
      }
      p.profiles.insert(p.profiles.end(), profile.begin(), profile.end());
    }
    LipSyncJob job = JobOf(p, c.method);
    std::vector<float> scores(kCount);
    job.scores = NativeArray{scores.data(), kCount, REREZ_ALLOCATOR_NONE};
    Seam<CalcScoresFn>("CalcScores", build())(&job, scores.data());
    int32_t zeros = 0;
    for (int32_t index = 0; index < kCount; ++index) {
      const float one = Seam<CalcScoreFn>("CalcScore", build())(&job, index);
      zeros += one == 0.0f;
      ASSERT_EQ(0, std::memcmp(&one, &scores[static_cast<size_t>(index)], sizeof(float)))
          << "method " << c.method << ", phoneme " << index << ": " << one << " alone, " << scores[index] << " with the others";
    }
    // the sweep crosses the edge: both kinds of score occur
    EXPECT_GT(zeros, 16) << "method " << c.method;
    EXPECT_LT(zeros, kCount - 16) << "method " << c.method;
  }
}

// The cosine's power rounds most lanes itself and asks SLEEF only near a rounding midpoint, and
// the power of ten repeats SLEEF's steps from its logarithm of 10 on; each is right only if it is
// right for every argument, so whole ranges of floats are tried
// against the scalar pow CalcScore calls (purec in sse2, purecfma in avx2): every base from below
// where the cosine's power stops being 0 to past where SLEEF takes over again, and every 13th
// exponent from below where the power of ten stops being 0 to where it rounds to 1 (every one of
// them matched when tried), with 0, NaN, infinities, the edges and values past them beside.
TEST_P(Scoring, PowersAreSleefsForWholeRangesOfFloats) {
  const Build build = GetParam() == Build::Dispatch ? host::ChosenBuild() : GetParam();
  const bool fused = build == Build::Avx2;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* seam;
    bool cosine;  // the argument is the base of c^100, or else the exponent of 10^e
    std::vector<float> edges;
    float from, to;  // the floats swept, in order of their bits
    uint32_t stride;
  };
  const Case cases[] = {
      {"CosinePower", true,
       {0.0f, 1e-30f, 0.1f, 0.35f, 0x1.6a09e6p-2f, 0x1.6a09e8p-2f, 1.0f, 2.0f, 3.0f, 1e3f, 1e30f, kInfinity},
       0.35f, 2.5f, 1},
      {"PowerOfTen", false,
       {0.0f, -0.0f, 0x1p-149f, 0.5f, 38.0f, -0x1p-149f, -1e-30f, -1e-8f, -37.9f, -0x1.693c6ap+5f,
        -0x1.693c68p+5f, -0x1.693c6cp+5f, -50.0f, -1e30f, -kInfinity, kInfinity, kNaN},
       -0x1p-25f, -45.2f, 13},
  };
  for (const Case& c : cases) {
    const PowerFn power = Seam<PowerFn>(c.seam, GetParam());
    auto expected = [&](float x) {
      const float base = c.cosine ? x : 10.0f, exponent = c.cosine ? 100.0f : x;
      return fused ? Sleef_powf1_u10purecfma(base, exponent) : Sleef_powf1_u10purec(base, exponent);
    };
    std::vector<float> in = c.edges, out;
    int64_t wrong = 0;
    auto check = [&] {
      out.assign(in.size(), -1.0f);
      power(in.data(), out.data(), static_cast<int32_t>(in.size()));
      for (size_t i = 0; i < in.size(); ++i) {
        const float want = expected(in[i]);
        if (std::memcmp(&want, &out[i], sizeof(float)) != 0 && ++wrong <= 5)
          ADD_FAILURE() << c.seam << "(" << std::hexfloat << in[i] << "): " << out[i] << ", SLEEF " << want;
      }
      in.clear();
    };
    check();
    uint32_t first, last;
    std::memcpy(&first, &c.from, sizeof(float));
    std::memcpy(&last, &c.to, sizeof(float));
    for (uint32_t bits = first; bits <= last; bits += c.stride) {
      float x;
      std::memcpy(&x, &bits, sizeof(float));
      in.push_back(x);
      if (in.size() == 1 << 16) check();
    }
    check();
    EXPECT_EQ(wrong, 0) << c.seam;
  }
}

REREZ_INSTANTIATE_PER_BUILD(Scoring);

}  // namespace
}  // namespace rerez::test
