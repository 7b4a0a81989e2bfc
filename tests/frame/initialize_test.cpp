// initialize_test.cpp: the resolver lookups of rerez.initialize, re-initialisation, and an entry
// called before initialisation.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// Tests compare the service names the library asks its resolver for with a sequence built from
// kServiceSets and the host's entry table, then check that a repeated initialisation leaves the
// entries working. Others check that the host's load and lookup errors name what was missing, and
// that an entry called too early aborts with its own name. The lookup tests re-initialise the one
// library held by TheHost(), while the death test loads a copied file so that the shared
// instance's state cannot hide the failure.
const char* const kAbort = "rerez_abort";
const char* const kWorkStealing = "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange";
const char* const kMalloc = "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked";
const char* const kFree = "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked";
const char* const kSortedToUser = "UnityEngine.Jobs.TransformAccessArray::GetSortedToUserIndex";
const char* const kSortedAccess = "UnityEngine.Jobs.TransformAccessArray::GetSortedTransformAccess";

// each job's services in the order its binder looks them up
const std::map<std::string, std::vector<std::string>> kServiceSets = {
    {"S1", {kAbort}},
    {"S2", {kAbort, kWorkStealing}},
    {"S3", {kAbort, kFree, kMalloc}},
    {"S4",
     {kAbort, kWorkStealing, kSortedToUser, kSortedAccess, "UnityEngine.Jobs.TransformAccess::GetRotation",
      "UnityEngine.Jobs.TransformAccess::GetLocalPosition", "UnityEngine.Jobs.TransformAccess::GetLocalRotation",
      "UnityEngine.Jobs.TransformAccess::GetLocalScale", "UnityEngine.Jobs.TransformAccess::GetLocalToWorldMatrix"}},
    {"S5", {kAbort, kWorkStealing, kSortedToUser, kSortedAccess, "UnityEngine.Jobs.TransformAccess::SetRotation"}},
};

// Joins the service sets in the order of kEntries, not in the map's key order. Repeats are kept on
// purpose: each entry has its own lookups, so kAbort appears once for every entry.
std::vector<std::string> ExpectedLookups() {
  std::vector<std::string> names;
  for (const host::EntryInfo& entry : host::kEntries) {
    // at() throws for a set name the map lacks, so a new set in the entry table fails here instead
    // of counting as no lookups.
    const auto& set = kServiceSets.at(entry.serviceSet);
    names.insert(names.end(), set.begin(), set.end());
  }
  return names;
}

TEST(Initialize, MakesSixtyThreeLookupsInTableOrder) {
  host::Library& library = TheHost().library();  // loaded and initialised before recording
  host::LookupRecorder recorder;
  library.Initialize(host::StandardResolver());
  // The expected list grows and shrinks with the entry table, so the literal count is what notices
  // a table change that both sides would follow.
  EXPECT_EQ(recorder.names().size(), 63u);
  EXPECT_EQ(recorder.names(), ExpectedLookups());
}

// Compares a result from before the second initialisation with one from after it. The entry is
// fetched anew for the second call, so the lookup through TheHost() is covered too.
TEST(Initialize, SecondInitialisationLeavesTheSameWorkingState) {
  const auto rms = TheHost().Fn<host::entries::RootMeanSquare>();
  const float data[2] = {3, 4};
  const float before = rms(data, 2);
  {
    // The inner block ends the recorder's life before the entries are called again.
    host::LookupRecorder recorder;
    TheHost().library().Initialize(host::StandardResolver());
    EXPECT_EQ(recorder.names(), ExpectedLookups());
  }
  // Exact equality is meant: the same input through the same code should give the same float, so
  // no tolerance is allowed.
  EXPECT_EQ(TheHost().Fn<host::entries::RootMeanSquare>()(data, 2), before);
  EXPECT_EQ(TheHost().Fn<host::entries::NativeProbe>()(), 1);
}

TEST(Initialize, TheHostRefusesUnknownServiceNames) {
  try {
    host::ResolveService("UnityEngine.Jobs.TransformAccess::GetWorldScale");
    // FAIL records the failure and returns from the test, so a call that wrongly succeeds does not
    // fall through to the catch.
    FAIL() << "an unknown name must be refused";
  } catch (const host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("GetWorldScale"), std::string::npos) << e.what();
  }
}

// Covers three separate failures: a file that cannot be loaded, a library that loads without the
// initialise symbol, and an unknown symbol in a good library.
TEST(Initialize, TheHostNamesALibraryItCannotLoad) {
  try {
    host::Library library("/nonexistent/librerez.so");
    FAIL();
  } catch (const host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/librerez.so"), std::string::npos) << e.what();
  }
  try {
    host::Library notRerez("libm.so.6");  // loads, but holds no entry
    FAIL();
  } catch (const host::HostError& e) {
    // The whole message is fixed here, symbol and path included; the other two cases look only for
    // the name and leave the wording free.
    EXPECT_STREQ(e.what(), "rerez host: symbol 'rerez.initialize' not found in 'libm.so.6'");
  }
  try {
    TheHost().library().Symbol("rerez.finalize");
    FAIL();
  } catch (const host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("rerez.finalize"), std::string::npos) << e.what();
  }
}

// A second copy of the library under another name is a separate, uninitialised instance. It lies
// beside the library and carries the process id, so build trees and runs testing at once never
// share it.
std::string UninitialisedCopy() {
  const std::filesystem::path copy = std::filesystem::path(REREZ_LIBRARY_PATH).parent_path() /
                                     ("librerez_uninitialised_test." + std::to_string(getpid()) + ".so");
  std::filesystem::copy_file(REREZ_LIBRARY_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  return copy.string();
}

TEST(InitializeDeathTest, AnEntryCalledBeforeInitialisationNamesItselfAndAborts) {
  // The threadsafe style runs the death test in a freshly started process rather than a bare fork,
  // which matters in a program that also runs worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = UninitialisedCopy();
  EXPECT_DEATH(
      {
        host::Library library(path);
        library.EntryFn<host::entries::MaxAbsolute>(Build::Dispatch)(nullptr, 0);
      },
      "rerez: entry 8632364a433195a5066eb606a849fb4b \\(MaxAbsolute\\) was called before rerez.initialize");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace rerez::test
