// job_system.cpp: the worker pool and the work-stealing service.
#include "host/job_system.h"

#include <algorithm>

#include "host/host_error.h"
#include "host/transform_hierarchy.h"

namespace rerez::host {

uint8_t GetWorkStealingRangeService(void* ranges, int32_t jobIndex, int32_t* begin, int32_t* end) {
  HostWorkRanges& r = *static_cast<HostWorkRanges*>(ranges);
  if (r.script != nullptr) {
    if (jobIndex < 0 || static_cast<size_t>(jobIndex) >= r.script->size()) return 0;
    const std::vector<Batch>& batches = (*r.script)[static_cast<size_t>(jobIndex)];
    size_t& cursor = r.scriptCursor[static_cast<size_t>(jobIndex)];
    if (cursor >= batches.size()) return 0;
    *begin = batches[cursor].begin;
    *end = batches[cursor].end;
    ++cursor;
    return 1;
  }
  const int32_t start = r.next.fetch_add(r.batchSize, std::memory_order_relaxed);
  if (start >= r.count) return 0;
  *begin = start;
  *end = std::min(r.count - start, r.batchSize) + start;
  return 1;
}

namespace {

constexpr uint64_t kJobCountBits = 16;
constexpr uint64_t kJobCountMask = (uint64_t{1} << kJobCountBits) - 1;
constexpr int kSpins = 1 << 14;
constexpr int kPausesBeforeYield = 1 << 10;

// a pause in a busy wait; past the first stretch it also gives the core away, so waiting threads
// do not starve the ones still working when there are more threads than cores
void Pause(int spin) {
  if (spin >= kPausesBeforeYield) {
    std::this_thread::yield();
    return;
  }
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

JobSystem::JobSystem(int workerCount) {
  if (workerCount < 0) throw HostError("job system: negative worker count " + std::to_string(workerCount));
  workerCount_ = workerCount == 0 ? std::max(1u, std::thread::hardware_concurrency()) : workerCount;
  if (static_cast<uint64_t>(workerCount_) > kJobCountMask)
    throw HostError("job system: at most " + std::to_string(kJobCountMask) + " workers");
  for (int w = 1; w < workerCount_; ++w) threads_.emplace_back([this, w] { WorkerLoop(w); });
}

JobSystem::~JobSystem() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void JobSystem::RunTask(int jobIndex) {
  try {
    (*task_)(jobIndex);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!firstError_) firstError_ = std::current_exception();
  }
}

void JobSystem::WorkerLoop(int worker) {
  uint64_t seen = 0;
  for (;;) {
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (int spin = 0; ticket == seen && spin < kSpins && !stopping_.load(std::memory_order_relaxed); ++spin) {
      Pause(spin);
      ticket = ticket_.load(std::memory_order_acquire);
    }
    if (ticket == seen) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_.load() || ticket_.load() != seen; });
      ticket = ticket_.load(std::memory_order_acquire);
    }
    if (stopping_.load()) return;
    seen = ticket;
    if (static_cast<uint64_t>(worker) >= (ticket & kJobCountMask)) continue;
    RunTask(worker);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_all();
    }
  }
}

void JobSystem::RunOnWorkers(int jobCount, const std::function<void(int)>& task) {
  if (jobCount > workerCount_) throw HostError("job system: more job indices than workers");
  if (jobCount <= 0) return;
  task_ = &task;
  firstError_ = nullptr;
  pending_.store(jobCount - 1, std::memory_order_relaxed);
  if (jobCount > 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const uint64_t sequence = (ticket_.load() >> kJobCountBits) + 1;
      ticket_.store((sequence << kJobCountBits) | static_cast<uint64_t>(jobCount), std::memory_order_release);
    }
    wake_.notify_all();
  }
  RunTask(0);
  for (int spin = 0; pending_.load(std::memory_order_acquire) != 0 && spin < kSpins; ++spin) Pause(spin);
  if (pending_.load(std::memory_order_acquire) != 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_.load() == 0; });
  }
  task_ = nullptr;
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(error, firstError_);
  }
  if (error) std::rethrow_exception(error);
}

void JobSystem::RunSingle(rerez_JobKernel kernel, void* jobData) {
  RunOnWorkers(1, [&](int) {
    HostWorkRanges ranges;
    kernel(jobData, nullptr, nullptr, &ranges, 0);
  });
}

void JobSystem::RunParallelFor(rerez_JobKernel kernel, void* jobData, int32_t count, int32_t batchSize,
                               void* additionalData) {
  if (batchSize < 1) throw HostError("parallel-for: batch size must be at least 1");
  HostWorkRanges ranges;
  ranges.count = count;
  ranges.batchSize = batchSize;
  RunOnWorkers(workerCount_, [&](int jobIndex) { kernel(jobData, additionalData, nullptr, &ranges, jobIndex); });
}

void JobSystem::RunScripted(rerez_JobKernel kernel, void* jobData, void* additionalData,
                            const std::vector<std::vector<Batch>>& batchesPerJobIndex, std::vector<int32_t> rangePairs) {
  HostWorkRanges ranges;
  ranges.script = &batchesPerJobIndex;
  ranges.scriptCursor.assign(batchesPerJobIndex.size(), 0);
  ranges.abi.rangePairs = rangePairs.empty() ? nullptr : rangePairs.data();
  const int jobs = static_cast<int>(std::max(batchesPerJobIndex.size(), rangePairs.size() / 2));
  // scripted runs are serial so that the call order is the script's order
  for (int jobIndex = 0; jobIndex < jobs; ++jobIndex) kernel(jobData, additionalData, nullptr, &ranges, jobIndex);
}

void JobSystem::RunTransformAccess(rerez_JobKernel kernel, void* jobData, TransformAccessArray& transforms,
                                   int32_t batchSize, bool workStealing) {
  if (batchSize < 1) throw HostError("transform-access job: batch size must be at least 1");
  TransformAccessHeader header{transforms.handle(), workStealing ? 1 : 0, 0};
  const int32_t count = transforms.size();
  HostWorkRanges ranges;
  ranges.count = count;
  ranges.batchSize = batchSize;
  std::vector<int32_t> pairs;
  for (int w = 0; w < workerCount_; ++w) {
    pairs.push_back(static_cast<int32_t>(int64_t{count} * w / workerCount_));
    pairs.push_back(static_cast<int32_t>(int64_t{count} * (w + 1) / workerCount_));
  }
  ranges.abi.rangePairs = pairs.data();
  RunOnWorkers(workerCount_, [&](int jobIndex) { kernel(jobData, &header, nullptr, &ranges, jobIndex); });
}

}  // namespace rerez::host
