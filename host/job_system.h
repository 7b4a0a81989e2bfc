// job_system.h: the engine's job system as the library meets it: single jobs, work-stealing
// parallel-fors and transform-access parallel-fors, on a pool of worker threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::host {

class TransformAccessArray;

// Words that different workers write during a run (a share's batch counter, a job index's claim)
// lie this far apart. A cache line each is not enough: with shares 64 or 128 bytes apart, a worker
// taking batches from its own share slowed the others' spring-bone batches (the processor also
// fetches lines near the ones asked for, so a neighbour's writes still reach them), and a step of
// the update summed over 15 workers took 7 % longer than with the shares 512 bytes apart.
inline constexpr size_t kWorkerWordSpacing = 512;

struct Batch {
  int32_t begin;
  int32_t end;
};

// The host's WorkRanges: the prefix the library knows (the pair table at byte offset 16), then the
// host's own state. Split divides [0, count) into batches of batchSize indices and gives each job
// index a contiguous share of them; GetWorkStealingRange hands a job index the batches of its own
// share from the front and, once that is empty, steals single batches from the back of the others'.
// A worker thus meets the same indices step after step and their records stay in its caches.
// When a script is set, each job index receives exactly its scripted batches in order instead.
struct HostWorkRanges {
  WorkRanges abi{};
  int32_t count = 0;
  int32_t batchSize = 1;
  const std::vector<std::vector<Batch>>* script = nullptr;
  std::vector<size_t> scriptCursor;

  // one share: batches [front, back) of the whole run, packed into one word so that the owner
  // taking from the front and a thief taking from the back agree on the last batch
  struct alignas(kWorkerWordSpacing) Share {
    std::atomic<uint64_t> frontBack{0};
  };
  // the shares of up to kInlineShares job indices live in the record itself (no allocation per run)
  static constexpr int32_t kInlineShares = 32;
  Share inlineShares[kInlineShares];
  std::unique_ptr<Share[]> moreShares;
  Share* shares = inlineShares;
  int32_t shareCount = 0;
  // shares that still hold a batch; whoever takes the last batch of a share counts it down, so a
  // worker whose share is empty learns from this one word whether there is anything to steal
  alignas(64) std::atomic<int32_t> activeShares{0};

  void Split(int32_t indexCount, int32_t indicesPerBatch, int32_t jobIndices);
};

uint8_t GetWorkStealingRangeService(void* ranges, int32_t jobIndex, int32_t* begin, int32_t* end);

class JobSystem {
 public:
  // workerCount 0: one worker per hardware thread; 1: every call runs on the scheduling thread
  explicit JobSystem(int workerCount = 0);
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  int workerCount() const { return workerCount_; }

  // kind A: one call with jobData
  void RunSingle(rerez_JobKernel kernel, void* jobData);

  // kind B: one call per worker (jobIndex 0 .. workers - 1), batches of batchSize indices of
  // [0, count) from the work-stealing shares (HostWorkRanges)
  void RunParallelFor(rerez_JobKernel kernel, void* jobData, int32_t count, int32_t batchSize,
                      void* additionalData = nullptr);

  // kind B with exactly the given batches per job index (tests use it for empty and inverted
  // batches); rangePairs, when given, becomes the fixed-range pair table
  void RunScripted(rerez_JobKernel kernel, void* jobData, void* additionalData,
                   const std::vector<std::vector<Batch>>& batchesPerJobIndex, std::vector<int32_t> rangePairs = {});

  // kind C over the transforms of an access array: work-stealing batches of batchSize sorted
  // positions, or (workStealing false) one fixed, even share of the sorted positions per worker
  void RunTransformAccess(rerez_JobKernel kernel, void* jobData, TransformAccessArray& transforms, int32_t batchSize,
                          bool workStealing);

  // Runs task(jobIndex) for jobIndex 0 .. jobCount - 1, each once, on distinct workers where there
  // are several (the calling thread is worker 0); a job index that its worker has not started by
  // the time the calling thread finishes its own runs on the calling thread instead, so a run does
  // not wait for a worker the system has not scheduled yet. Every task finishes before it returns; then the
  // first exception a task threw (such as a HostException from the library) is rethrown here.
  // Not re-entrant: one run at a time per job system, started from one thread, and a task must
  // not start another run on the same job system (the workers are all busy with this one). Every
  // Run* above goes through here.
  template <class Task>
  void RunOnWorkers(int jobCount, const Task& task) {
    Run(jobCount, TaskRef{[](const void* object, int jobIndex) { (*static_cast<const Task*>(object))(jobIndex); }, &task});
  }

 private:
  // a task as the workers see it: no std::function, so a run allocates nothing and a worker reaches
  // the task through the cache line it already holds for the ticket
  struct TaskRef {
    void (*call)(const void* object, int jobIndex);
    const void* object;
  };

  void Run(int jobCount, TaskRef task);
  void WorkerLoop(int worker);
  void RunTask(int jobIndex);
  // true for the first thread that claims jobIndex in the run with this sequence number
  bool Claim(int jobIndex, uint64_t sequence);
  // runs a claimed task of a worker's job index and counts it off
  void FinishTask(int jobIndex);

  int workerCount_;
  std::vector<std::thread> threads_;  // workers 1 .. workerCount - 1
  // Each run publishes a ticket: its sequence number above the low 16 bits, its job count in them.
  // Workers spin on it for a moment after each run, as an engine's do, so back-to-back jobs start
  // without a sleep and wake-up; then they sleep on the condition variable.
  // The ticket, the count of unfinished tasks and the rest each have a cache line of their own:
  // the waiting workers read the ticket in a loop while the finishing ones count down pending_.
  alignas(64) std::atomic<uint64_t> ticket_{0};
  TaskRef task_{};  // written before the ticket that publishes it
  std::atomic<bool> stopping_{false};
  alignas(64) std::atomic<int> pending_{0};
  alignas(64) std::atomic<int> sleepers_{0};  // workers asleep on wake_ (or about to be)
  std::atomic<bool> callerSleeps_{false};     // the scheduling thread is asleep on done_
  std::atomic<bool> hasError_{false};         // firstError_ is set
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::exception_ptr firstError_;  // guarded by mutex_
  // per job index, the sequence number of the last run in which a thread claimed it: a worker and
  // the scheduling thread both claim, and the one that raises it to the run's number runs the task
  struct alignas(kWorkerWordSpacing) Claimed {
    std::atomic<uint64_t> sequence{0};
  };
  std::unique_ptr<Claimed[]> claimed_;
};

}  // namespace rerez::host
