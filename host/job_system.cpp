// job_system.cpp: the worker pool and the work-stealing service.
#include "host/job_system.h"

#include <algorithm>

#include "host/host_error.h"
#include "host/transform_hierarchy.h"

namespace rerez::host {
namespace {

// takes one batch from a share, from its front (the owner) or its back (a thief); -1 when empty
int32_t TakeBatch(HostWorkRanges& r, int32_t share, bool fromFront) {
  std::atomic<uint64_t>& frontBack = r.shares[static_cast<size_t>(share)].frontBack;
  uint64_t seen = frontBack.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t front = static_cast<uint32_t>(seen >> 32), back = static_cast<uint32_t>(seen);
    if (front >= back) return -1;
    const uint64_t taken = fromFront ? (uint64_t{front + 1} << 32 | back) : (uint64_t{front} << 32 | (back - 1));
    if (frontBack.compare_exchange_weak(seen, taken, std::memory_order_relaxed)) {
      if (front + 1 == back) r.activeShares.fetch_sub(1, std::memory_order_relaxed);
      return static_cast<int32_t>(fromFront ? front : back - 1);
    }
  }
}

}  // namespace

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
  if (jobIndex < 0 || jobIndex >= r.shareCount) return 0;
  int32_t batch = TakeBatch(r, jobIndex, /*fromFront=*/true);
  for (int32_t k = 1; k < r.shareCount && batch < 0 && r.activeShares.load(std::memory_order_relaxed) > 0; ++k) {
    batch = TakeBatch(r, (jobIndex + k) % r.shareCount, /*fromFront=*/false);
  }
  if (batch < 0) return 0;
  const int64_t start = int64_t{batch} * r.batchSize;
  *begin = static_cast<int32_t>(start);
  *end = static_cast<int32_t>(std::min<int64_t>(r.count, start + r.batchSize));
  return 1;
}

void HostWorkRanges::Split(int32_t indexCount, int32_t indicesPerBatch, int32_t jobIndices) {
  if (indicesPerBatch < 1) throw HostError("work ranges: batch size must be at least 1");
  if (jobIndices < 1) throw HostError("work ranges: at least one job index");
  count = std::max(indexCount, 0);
  batchSize = indicesPerBatch;
  const int64_t batches = (int64_t{count} + batchSize - 1) / batchSize;
  if (jobIndices > kInlineShares) {
    moreShares = std::make_unique<Share[]>(static_cast<size_t>(jobIndices));
    shares = moreShares.get();
  }
  shareCount = jobIndices;
  int32_t active = 0;
  for (int32_t w = 0; w < jobIndices; ++w) {
    const uint64_t front = static_cast<uint64_t>(batches * w / jobIndices);
    const uint64_t back = static_cast<uint64_t>(batches * (w + 1) / jobIndices);
    shares[static_cast<size_t>(w)].frontBack.store(front << 32 | back, std::memory_order_relaxed);
    if (front < back) ++active;
  }
  activeShares.store(active, std::memory_order_relaxed);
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
  claimed_ = std::make_unique<Claimed[]>(static_cast<size_t>(workerCount_));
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
    task_.call(task_.object, jobIndex);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!firstError_) firstError_ = std::current_exception();
    hasError_.store(true, std::memory_order_relaxed);
  }
}

// A worker late for a run (woken or scheduled after the others took every batch) may still be
// reading an older ticket when the next run starts: it claims with the sequence number it saw,
// which no longer raises the index's number, so it never runs a newer run's task.
bool JobSystem::Claim(int jobIndex, uint64_t sequence) {
  std::atomic<uint64_t>& last = claimed_[static_cast<size_t>(jobIndex)].sequence;
  uint64_t seen = last.load(std::memory_order_relaxed);
  while (seen < sequence)
    if (last.compare_exchange_weak(seen, sequence, std::memory_order_acq_rel)) return true;
  return false;
}

void JobSystem::FinishTask(int jobIndex) {
  RunTask(jobIndex);
  if (pending_.fetch_sub(1) == 1 && callerSleeps_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_all();
  }
}

// Sleeping and waking go through the mutex only when somebody sleeps: a worker counts itself in
// sleepers_ before it checks the ticket a last time, the scheduler publishes the ticket before it
// reads sleepers_ (both sequentially consistent), so one of the two always sees the other. The
// end of a run works the same way with callerSleeps_ and pending_. Back-to-back runs, where every
// thread is still spinning, thus take no lock and make no system call.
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
      sleepers_.fetch_add(1);
      wake_.wait(lock, [&] { return stopping_.load() || ticket_.load() != seen; });
      sleepers_.fetch_sub(1);
      ticket = ticket_.load(std::memory_order_acquire);
    }
    if (stopping_.load()) return;
    seen = ticket;
    if (static_cast<uint64_t>(worker) >= (ticket & kJobCountMask)) continue;
    if (Claim(worker, ticket >> kJobCountBits)) FinishTask(worker);
  }
}

void JobSystem::Run(int jobCount, TaskRef task) {
  if (jobCount > workerCount_) throw HostError("job system: more job indices than workers");
  if (jobCount <= 0) return;
  task_ = task;
  pending_.store(jobCount - 1, std::memory_order_relaxed);
  const uint64_t sequence = (ticket_.load(std::memory_order_relaxed) >> kJobCountBits) + 1;
  if (jobCount > 1) {
    ticket_.store((sequence << kJobCountBits) | static_cast<uint64_t>(jobCount));
    if (sleepers_.load() > 0) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      wake_.notify_all();
    }
  }
  RunTask(0);
  // the job indices no worker has started yet run here, rather than the run waiting for them
  for (int jobIndex = 1; jobIndex < jobCount; ++jobIndex)
    if (Claim(jobIndex, sequence)) FinishTask(jobIndex);
  for (int spin = 0; pending_.load(std::memory_order_acquire) != 0 && spin < kSpins; ++spin) Pause(spin);
  if (pending_.load(std::memory_order_acquire) != 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    callerSleeps_.store(true);
    done_.wait(lock, [&] { return pending_.load() == 0; });
    callerSleeps_.store(false);
  }
  task_ = TaskRef{};
  if (!hasError_.load(std::memory_order_acquire)) return;
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(error, firstError_);
    hasError_.store(false, std::memory_order_relaxed);
  }
  std::rethrow_exception(error);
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
  ranges.Split(count, batchSize, workerCount_);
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
  transforms.hierarchy().Refresh();
  TransformAccessHeader header{transforms.handle(), workStealing ? 1 : 0, 0};
  const int32_t count = transforms.size();
  HostWorkRanges ranges;
  ranges.Split(count, batchSize, workerCount_);
  std::vector<int32_t> pairs;
  for (int w = 0; w < workerCount_; ++w) {
    pairs.push_back(static_cast<int32_t>(int64_t{count} * w / workerCount_));
    pairs.push_back(static_cast<int32_t>(int64_t{count} * (w + 1) / workerCount_));
  }
  ranges.abi.rangePairs = pairs.data();
  RunOnWorkers(workerCount_, [&](int jobIndex) { kernel(jobData, &header, nullptr, &ranges, jobIndex); });
}

}  // namespace rerez::host
