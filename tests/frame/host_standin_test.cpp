// host_standin_test.cpp: the host stand-in reports misuse clearly and stays usable.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using host::TempAllocator;

TEST(TempAllocatorTracking, RecordsWrongLabelsAndDoubleFrees) {
  TempAllocator& allocator = TempAllocator::Instance();
  allocator.SetTracking(true);
  void* block = host::MallocTrackedService(64, 4, 2, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
  EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0xCD) << "new blocks are poisoned";
  host::FreeTrackedService(block, 3);
  host::FreeTrackedService(block, 2);
  const host::TempStats stats = allocator.Stats();
  allocator.SetTracking(false);
  ASSERT_EQ(stats.errors.size(), 2u);
  EXPECT_NE(stats.errors[0].find("label 3"), std::string::npos) << stats.errors[0];
  EXPECT_NE(stats.errors[1].find("double free"), std::string::npos) << stats.errors[1];
  EXPECT_EQ(stats.allocations, 1);
  EXPECT_EQ(stats.peakBytes, 64);
}

TEST(TempAllocatorArena, RefusesMisuseWithAClearError) {
  void* block = host::MallocTrackedService(16, 4, 2, 0);
  EXPECT_THROW(host::MallocTrackedService(16, 4, 5, 0), host::HostError);
  EXPECT_THROW(host::MallocTrackedService(16, 3, 2, 0), host::HostError);
  std::thread other([&] { EXPECT_THROW(host::FreeTrackedService(block, 2), host::HostError); });
  other.join();
  host::FreeTrackedService(block, 2);
  EXPECT_THROW(host::FreeTrackedService(block, 2), host::HostError) << "a second free";
}

TEST(TempAllocatorArena, HonoursAlignmentAndReusesMemoryOnceEverythingIsFree) {
  void* a = host::MallocTrackedService(10, 64, 2, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  host::FreeTrackedService(a, 2);
  void* b = host::MallocTrackedService(10, 64, 2, 0);
  EXPECT_EQ(a, b) << "the arena resets when its last block is freed";
  host::FreeTrackedService(b, 2);
}

TEST(JobSystem, ReportsAWorkersExceptionAfterEveryWorkerStopped) {
  host::JobSystem jobs(8);
  std::atomic<int> finished{0};
  try {
    jobs.RunOnWorkers(8, [&](int jobIndex) {
      if (jobIndex == 3) throw host::HostException("System.ArgumentException", "from worker 3");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    FAIL() << "the exception must reach the scheduler";
  } catch (const host::HostException& e) {
    EXPECT_EQ(e.message(), "from worker 3");
    EXPECT_EQ(finished.load(), 7) << "every other worker finished first";
  }
  // and the pool is usable afterwards
  std::atomic<int> ran{0};
  jobs.RunOnWorkers(8, [&](int) { ++ran; });
  EXPECT_EQ(ran.load(), 8);
}

// Runs back to back find every thread spinning; after a pause the workers have gone to sleep and
// must be woken, and a scheduler that waits long on a slow worker sleeps and must be woken too.
TEST(JobSystem, WakesSleepingWorkersAndASleepingScheduler) {
  host::JobSystem jobs(8);
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 0 : 40));
    std::atomic<int> mask{0};
    jobs.RunOnWorkers(8, [&](int jobIndex) {
      if (jobIndex == 5 && round == 2) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      mask.fetch_or(1 << jobIndex);
    });
    EXPECT_EQ(mask.load(), 0xFF) << "round " << round;
  }
}

// A job index whose worker is late runs on the scheduling thread; the worker arriving later (even
// during the next run, or a run with fewer job indices) must not run it again or run the next one's.
TEST(JobSystem, RunsEveryJobIndexOnceWhoeverClaimsIt) {
  host::JobSystem jobs(8);
  std::atomic<int> runs[8];
  for (int round = 0; round < 3000; ++round) {
    const int jobCount = 1 + round % 8;
    for (std::atomic<int>& r : runs) r.store(0);
    jobs.RunOnWorkers(jobCount, [&](int jobIndex) {
      runs[jobIndex].fetch_add(1);
      if (round % 500 == 7 && jobIndex == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    for (int j = 0; j < 8; ++j) ASSERT_EQ(runs[j].load(), j < jobCount ? 1 : 0) << "round " << round << ", job index " << j;
  }
}

TEST(JobSystem, WorkStealingHandsOutEveryIndexOnce) {
  host::HostWorkRanges ranges;
  ranges.Split(10, 4, 1);
  int32_t begin = 0, end = 0;
  std::vector<host::Batch> batches;
  while (host::GetWorkStealingRangeService(&ranges, 0, &begin, &end)) batches.push_back({begin, end});
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[2].begin, 8);
  EXPECT_EQ(batches[2].end, 10);
}

TEST(JobSystem, WorkStealingTakesTheOwnShareFirstThenStealsFromTheBack) {
  // 9 batches of 2 indices over three job indices: shares {0, 1, 2}, {3, 4, 5}, {6, 7, 8}
  host::HostWorkRanges ranges;
  ranges.Split(17, 2, 3);
  int32_t begin = 0, end = 0;
  const auto next = [&](int32_t jobIndex) {
    return host::GetWorkStealingRangeService(&ranges, jobIndex, &begin, &end) ? begin / 2 : -1;
  };
  EXPECT_EQ(next(1), 3);
  EXPECT_EQ(next(1), 4);
  EXPECT_EQ(next(1), 5);
  EXPECT_EQ(next(1), 8) << "then the back of the next share";
  EXPECT_EQ(next(2), 6) << "the owner still starts at its front";
  EXPECT_EQ(next(1), 7);
  EXPECT_EQ(next(1), 2);
  EXPECT_EQ(next(0), 0);
  EXPECT_EQ(next(0), 1);
  EXPECT_EQ(next(0), -1);
  EXPECT_EQ(next(2), -1);
  EXPECT_EQ(next(3), -1) << "a job index outside the split gets nothing";
  ranges.Split(17, 2, 3);
  EXPECT_EQ(next(2), 6);
  EXPECT_EQ(next(2), 7);
  EXPECT_EQ(next(2), 8);
  EXPECT_EQ(begin, 16);
  EXPECT_EQ(end, 17) << "the last batch is cut at the count";
}

}  // namespace
}  // namespace rerez::test
