// rerez_test.cpp: the shared hosts and the per-build fixture.
#include "tests/support/rerez_test.h"

#ifndef REREZ_TESTING_LIBRARY_PATH
#error "REREZ_TESTING_LIBRARY_PATH must name librerez_testing"
#endif

namespace rerez::test {

// Keeps the two hosts the tests share, names the internal functions they reach, and checks how
// kernels use scratch memory. Each host is a function's static, so it is made on first use and
// then serves the whole process. The scratch checks read the one TempAllocator instance, so
// tracking has to be on before the kernel runs.
host::Host& TheHost() {
  static host::Host theHost;
  return theHost;
}

host::Host& TestingHost() {
  static host::Host testingHost(host::Host::Options{REREZ_TESTING_LIBRARY_PATH, 1});
  return testingHost;
}

std::string SeamSymbol(const char* name, Build build) {
  // Dispatch is resolved first, which leaves just two builds for the suffix below.
  if (build == Build::Dispatch) build = host::ChosenBuild();
  return std::string("rerez.seam.") + name + (build == Build::Avx2 ? REREZ_SUFFIX_AVX2 : REREZ_SUFFIX_SSE2);
}

void PerBuild::SetUp() {
  if (GetParam() == Build::Avx2 && !host::ProcessorHasAvx2Build())
    GTEST_SKIP() << "this processor does not run the AVX2 build";
}

std::string BuildParamName(const ::testing::TestParamInfo<Build>& info) { return host::BuildName(info.param); }

ScratchTracking::ScratchTracking() { host::TempAllocator::Instance().SetTracking(true); }

ScratchTracking::~ScratchTracking() {
  // Taken before tracking is switched off at the end.
  const host::TempStats stats = host::TempAllocator::Instance().Stats();
  EXPECT_EQ(stats.liveBlocks, 0) << "scratch blocks still live at the end of the scope";
  EXPECT_TRUE(stats.errors.empty()) << "temporary allocator misuse: " << (stats.errors.empty() ? "" : stats.errors[0]);
  host::TempAllocator::Instance().SetTracking(false);
}

host::TempStats ScratchTracking::Stats() const { return host::TempAllocator::Instance().Stats(); }

std::vector<host::TempEvent> ScratchTracking::Events() const { return host::TempAllocator::Instance().Events(); }

// Meant for use while the tracking scope is still open; what names the case in each message, and
// every recorded error is reported.
void ExpectScratchContract(const ScratchTracking& tracking, int64_t maxLiveBytes, const std::string& what) {
  const host::TempStats stats = tracking.Stats();
  for (const std::string& error : stats.errors) ADD_FAILURE() << what << ": " << error;
  EXPECT_EQ(stats.liveBlocks, 0) << what << ": scratch still live after the call";
  EXPECT_EQ(stats.allocations, stats.frees) << what;
  EXPECT_LE(stats.peakBytes, maxLiveBytes) << what << ": more scratch live at once than promised";
}

}  // namespace rerez::test
