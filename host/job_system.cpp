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

JobSystem::JobSystem(int workerCount) {
  if (workerCount < 0) throw HostError("job system: negative worker count " + std::to_string(workerCount));
  workerCount_ = workerCount == 0 ? std::max(1u, std::thread::hardware_concurrency()) : workerCount;
  if (workerCount_ > 1) {
    for (int w = 0; w < workerCount_; ++w) threads_.emplace_back([this, w] { WorkerLoop(w); });
  }
}

JobSystem::~JobSystem() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void JobSystem::WorkerLoop(int worker) {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (worker >= jobCount_) continue;
      task = task_;
    }
    std::exception_ptr error;
    try {
      (*task)(worker);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (error && !firstError_) firstError_ = error;
    if (--pending_ == 0) done_.notify_all();
  }
}

void JobSystem::RunOnWorkers(int jobCount, const std::function<void(int)>& task) {
  if (jobCount > workerCount_) throw HostError("job system: more job indices than workers");
  if (threads_.empty()) {
    std::exception_ptr error;
    for (int i = 0; i < jobCount; ++i) {
      try {
        task(i);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  jobCount_ = jobCount;
  pending_ = jobCount;
  firstError_ = nullptr;
  ++generation_;
  wake_.notify_all();
  done_.wait(lock, [&] { return pending_ == 0; });
  task_ = nullptr;
  if (firstError_) {
    std::exception_ptr error = firstError_;
    firstError_ = nullptr;
    std::rethrow_exception(error);
  }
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
