// rerez_test.h: what every test runner shares: the loaded library, cases per build, scratch checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "tests/support/checked_entry.h"

namespace rerez::test {

using host::Build;

// librerez as the engine loads it: initialised once per process, jobs run serially
host::Host& TheHost();
// the same kernels plus the test-only seams that reach internal functions ("rerez.seam.<name>_<build>")
host::Host& TestingHost();

// "rerez.seam.<name>_x64_sse2" / "_avx2"; Dispatch means the build this processor runs
std::string SeamSymbol(const char* name, Build build);

template <class Fn>
Fn Seam(const char* name, Build build) {
  return TestingHost().library().Function<Fn>(SeamSymbol(name, build));
}

// Every numeric case runs three times: through the exported entry and through each build's kernel.
// AVX2 cases on a processor without the AVX2 build are skipped, never passed.
class PerBuild : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override;
  Build build() const { return GetParam(); }
  template <class Entry>
  typename Entry::Fn Fn() const {
    return CheckedEntryFn<Entry>(TheHost().Fn<Entry>(GetParam()), GetParam());
  }
};

std::string BuildParamName(const ::testing::TestParamInfo<Build>& info);

#define REREZ_INSTANTIATE_PER_BUILD(Suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(Builds, Suite,                                                           \
                           ::testing::Values(::rerez::host::Build::Dispatch, ::rerez::host::Build::Sse2, \
                                             ::rerez::host::Build::Avx2),                            \
                           ::rerez::test::BuildParamName)

// Turns on the temporary allocator's tracking for a scope; at the end of the scope every scratch
// block must have been released and no misuse recorded.
class ScratchTracking {
 public:
  ScratchTracking();
  ~ScratchTracking();
  ScratchTracking(const ScratchTracking&) = delete;
  ScratchTracking& operator=(const ScratchTracking&) = delete;
  host::TempStats Stats() const;
  std::vector<host::TempEvent> Events() const;
};

// What a kernel promises the host of its temporaries: every one from the temporary allocator with
// label 2, all released before the kernel returns, and never more than maxLiveBytes live at once.
void ExpectScratchContract(const ScratchTracking& tracking, int64_t maxLiveBytes, const std::string& what);

// Runs statement and checks that it raised exactly this exception through rerez_abort.
#define EXPECT_HOST_EXCEPTION(statement, expectedType, expectedMessage)                       \
  do {                                                                                        \
    bool raised_ = false;                                                                     \
    try {                                                                                     \
      statement;                                                                              \
    } catch (const ::rerez::host::HostException& e) {                                         \
      raised_ = true;                                                                         \
      EXPECT_EQ(e.type(), std::string(expectedType));                                         \
      EXPECT_EQ(e.message(), std::string(expectedMessage));                                   \
    }                                                                                         \
    EXPECT_TRUE(raised_) << "expected " << (expectedType) << " from " #statement;             \
  } while (0)

}  // namespace rerez::test
