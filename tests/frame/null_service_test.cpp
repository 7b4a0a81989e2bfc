// null_service_test.cpp: a resolver that returns null for services: the entries that need one
// report it in one line and abort, the others work, and a raise without rerez_abort is reported.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// Tests initialise the library with resolvers that withhold some or all host services and watch
// what the entries do. Entries that need a withheld service must die with a message naming both,
// entries that do not must still compute, and a raise without rerez_abort must print its
// exception. Death cases load a copied library inside the child process, while the non-fatal test
// re-initialises the shared one and has to restore it at the end.
void* WithoutAllocator(const char* name) {
  // The substring matches both MallocTracked and FreeTracked, while JobsUtility:: does not contain
  // it, so work stealing stays available.
  return std::strstr(name, "UnsafeUtility::") != nullptr ? nullptr : host::ResolveService(name);
}
void* NothingAtAll(const char*) { return nullptr; }
void* WithoutAbort(const char* name) {
  return std::strcmp(name, "rerez_abort") == 0 ? nullptr : host::ResolveService(name);
}

// A copy of a library under its own name: a separate instance, initialised only by the test.
class NullServiceDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Runs after the test body. The error_code overload keeps a failed removal from throwing, and an
  // empty copy_ means that no copy was made.
  void TearDown() override {
    std::error_code error;
    if (!copy_.empty()) std::filesystem::remove(copy_, error);
  }
  // Process id and test name together keep parallel runs and different tests on different files.
  // The path is stored in copy_ so that TearDown can delete it, which leaves room for one copy per
  // test.
  std::string CopyOf(const std::string& library) {
    copy_ = (std::filesystem::temp_directory_path() /
             ("librerez_null_service_" + std::to_string(getpid()) + "_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".so"))
                .string();
    std::filesystem::copy_file(library, copy_, std::filesystem::copy_options::overwrite_existing);
    return copy_;
  }
  std::string copy_;
};

// One fatal scenario: the library is initialised with resolver, then call must end the process
// with error output matching the regular expression in message.
struct DeathCase {
  const char* name;
  HostServiceResolver resolver;
  std::function<void(const host::Library&)> call;
  const char* message;
};

// Patterns that open with ^ and close with \n$ also demand that nothing else is printed; the two
// without the ending check only the start. Where several services are null, the pattern fixes
// which one is named: FreeTracked for the allocator cases, and GetWorkStealingRange rather than
// rerez_abort when nothing resolves.
const DeathCase kDeathCases[] = {
    {"FftWithoutAllocator", &WithoutAllocator,
     [](const host::Library& l) {
       float re[8] = {1}, im[8] = {};
       l.entries().FFT(re, im, 8);
     },
     "^rerez: entry 1f185357d8f7184329fa69e18e086449 \\(FFT\\) needs the host service "
     "Unity\\.Collections\\.LowLevel\\.Unsafe\\.UnsafeUtility::FreeTracked, for which the resolver returned null\n$"},
    {"LipSyncJobWithoutAllocator", &WithoutAllocator,
     [](const host::Library& l) { l.entries().RunLipSyncJob(nullptr, nullptr, nullptr, nullptr, 0); },
     "^rerez: entry c5a316b7c86bb17f6511d5c3a58d2180 \\(LipSyncJob\\) needs the host service "
     "Unity\\.Collections\\.LowLevel\\.Unsafe\\.UnsafeUtility::FreeTracked"},
    {"ParallelJobWithNothing", &NothingAtAll,
     [](const host::Library& l) { l.entries().RunIndexRebase16Job(nullptr, nullptr, nullptr, nullptr, 0); },
     "^rerez: entry 4a59e80e6754bd1224c7ad944b0108f5 \\(IndexRebase16Job\\) needs the host service "
     "Unity\\.Jobs\\.LowLevel\\.Unsafe\\.JobsUtility::GetWorkStealingRange, for which the resolver returned null\n$"},
    {"WriteBackWithNothing", &NothingAtAll,
     [](const host::Library& l) { l.entries().RunRotationWriteBackJob(nullptr, nullptr, nullptr, nullptr, 0); },
     "^rerez: entry 745593658aa442760d35fd94cd6a1a1e \\(RotationWriteBackJob\\) needs the host service "
     "Unity\\.Jobs\\.LowLevel\\.Unsafe\\.JobsUtility::GetWorkStealingRange"},
};

TEST_F(NullServiceDeathTest, AnEntryWhoseServiceIsNullNamesBothInOneLineAndAborts) {
  const std::string path = CopyOf(TheHost().library().path());
  for (const DeathCase& c : kDeathCases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so each case loads and initialises its own instance
    // and nothing carries over to the next.
    EXPECT_DEATH(
        {
          host::Library library(path);
          library.Initialize(c.resolver);
          c.call(library);
        },
        c.message);
  }
}

TEST(NullService, EntriesThatDoNotNeedTheMissingServicesWork) {
  host::Library& library = TheHost().library();
  const float data[4] = {3, -4, 0, 0};
  for (HostServiceResolver resolver : {&WithoutAllocator, &NothingAtAll}) {
    library.Initialize(resolver);
    EXPECT_EQ(library.entries().NativeProbe(), 1);
    // For {3, -4, 0, 0} the largest magnitude is 4 and the norm is sqrt(9 + 16) = 5.
    EXPECT_EQ(library.entries().MaxAbsolute(data, 4), 4.0f);
    EXPECT_FLOAT_EQ(library.entries().EuclideanNorm(data, 4), 5.0f);
  }
  // a resolver that gives everything binds every entry again
  library.Initialize(host::StandardResolver());
  float re[4] = {1, 0, 0, 0}, im[4] = {};
  library.entries().FFT(re, im, 4);
  // The input is a unit impulse, whose transform has real part 1 in each bin.
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(re[k], 1.0f) << k;
}

TEST_F(NullServiceDeathTest, ARaiseWithoutRerezAbortNamesTheExceptionAndAborts) {
  using DisposeFn = void (*)(NativeArray*);
  const std::string path = CopyOf(TestingHost().library().path());
  // disposing an array of the invalid allocator raises InvalidOperationException
  const auto disposeInvalid = [&path] {
    host::Library library(path);
    library.Initialize(&WithoutAbort);
    int value = 0;
    // The buffer is non-null because disposal leaves an array with a null buffer alone, as
    // scratch_test.cpp expects, and the raise would not be reached.
    NativeArray array{&value, 1, REREZ_ALLOCATOR_INVALID};
    library.Function<DisposeFn>(SeamSymbol("Dispose", Build::Dispatch))(&array);
  };
  EXPECT_DEATH(disposeInvalid(),
      "^rerez: System\\.InvalidOperationException: The NativeArray can not be Disposed because it was not allocated "
      "with a valid allocator\\. \\(raised with no rerez_abort: the resolver returned null for it\\)\n$");
}

}  // namespace
}  // namespace rerez::test
