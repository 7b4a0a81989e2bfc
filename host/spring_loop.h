// spring_loop.h: the whole spring-bone loop on the host stand-in, every job run through the library on the host job system.
//
// A SpringLoop takes a finished SpringScene (its models, chains and colliders all added), merges
// the models into the scene's batch with the three combination jobs (one run of each per model)
// and then, step after step, runs what the engine runs each frame: the transform snapshot of
// every hierarchy transform, the tail initialisation (the first step seeds every tail, later ones
// only tails marked unset), the update job, and the write-back of every transform's rotation to
// the hierarchy. Between steps the tails move on: prev = current, current = next.
//
// Every job's views are checked against what the job is scheduled over before it runs: a view too
// short for the scheduled count, or an index that reaches past its array, is a HostError naming
// the job and the view, and the job does not run. A HostException raised by the library reaches
// the caller of Step after the job's workers have stopped.
#pragma once

#include <cstdint>
#include <memory>

#include "host/entries.h"
#include "host/job_system.h"
#include "host/spring_scene.h"
#include "host/transform_hierarchy.h"

namespace rerez::host {

class Host;

// the library's spring-bone job kernels, all from one build (or the exported entries)
struct SpringKernels {
  rerez_JobKernel combineSprings;
  rerez_JobKernel combineJoints;
  rerez_JobKernel combineColliders;
  rerez_JobKernel snapshot;
  rerez_JobKernel tailInit;
  rerez_JobKernel update;
  rerez_JobKernel writeBack;
};
SpringKernels SpringKernelsOf(const Host& host, Build build = Build::Dispatch);

struct SpringLoopOptions {
  float deltaTime = 1.0f / 60.0f;
  int32_t batchSize = 1;           // indices per work-stealing batch of the parallel-for jobs
  int32_t transformBatchSize = 4;  // sorted positions per batch of the transform-access jobs
  bool workStealing = true;        // transform-access jobs: false gives each worker one fixed range
};

class SpringLoop {
 public:
  // The scene and the job system must outlive the loop. The batch is built here, with every tail
  // unset (NaN); an inconsistent scene is a HostError.
  SpringLoop(SpringScene& scene, JobSystem& jobs, const SpringKernels& kernels, SpringLoopOptions options = {});
  ~SpringLoop();
  SpringLoop(const SpringLoop&) = delete;
  SpringLoop& operator=(const SpringLoop&) = delete;

  // snapshot, tail initialisation, update, write-back; then the tails move on
  void Step();
  // Step, steps times
  void Run(int32_t steps);

  int32_t steps() const { return steps_; }
  const SpringBatch& batch() const { return scene_.batch(); }
  // every hierarchy transform, user index = hierarchy index = index into batch().transforms
  TransformAccessArray& transforms() { return *transforms_; }

 private:
  void Combine();

  SpringScene& scene_;
  JobSystem& jobs_;
  SpringKernels kernels_;
  SpringLoopOptions options_;
  std::unique_ptr<TransformAccessArray> transforms_;
  int32_t steps_ = 0;
};

}  // namespace rerez::host
