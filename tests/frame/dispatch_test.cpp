// dispatch_test.cpp: the exported entries run the build that the processor level chose.
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// A long convolution: the AVX2 build fuses its multiply-adds and the SSE2 build does not, so the
// two builds' results differ in their last bits and show which build an entry reached.
std::vector<float> Convolve(Build build) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1, 1);
  std::vector<float> input(1024), output(1024, 0.0f), kernel(298);
  for (float& x : input) x = uniform(random);
  TheHost().Fn<host::entries::SincLowPassFilter>(build)(output.data(), 1024, input.data(), kernel.data(), 298,
                                                         0.3f);
  return output;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Dispatch, EntriesRunTheBuildOfTheProcessorLevel) {
  const std::vector<float> dispatched = Convolve(Build::Dispatch);
  const std::vector<float> sse2 = Convolve(Build::Sse2);
  if (host::ChosenBuild() == Build::Sse2) {
    EXPECT_TRUE(SameBits(dispatched, sse2)) << "below level 6 the entries must run the SSE2 build";
    return;
  }
  const std::vector<float> avx2 = Convolve(Build::Avx2);
  ASSERT_FALSE(SameBits(sse2, avx2)) << "the builds agree to the bit here, so this case cannot tell them apart";
  EXPECT_TRUE(SameBits(dispatched, avx2)) << "at level 6 the entries must run the AVX2 build";
}

}  // namespace
}  // namespace rerez::test
