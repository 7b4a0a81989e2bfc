// spring_loop.cpp: combination, snapshot, tail initialisation, update and write-back on the host job system.
#include "host/spring_loop.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_error.h"

namespace rerez::host {
namespace {

// Merges the spring models of a scene into one contiguous batch and advances that batch step by
// step. Construction combines the models and then checks the result, since the checks read what
// the combination wrote. Each step takes a snapshot of the transforms, initialises the tails, lets
// the scene run the update and writes the rotations back. These stages communicate through the
// batch's arrays, so their order is part of the result. Job records are rebuilt as views of the
// batch's vectors, which must not be resized while a job runs.
std::string Str(int64_t v) { return std::to_string(v); }

template <class T>
NativeArray ArrayOf(std::vector<T>& v) {
  return NativeArray{v.data(), static_cast<int32_t>(v.size()), REREZ_ALLOCATOR_NONE};
}

// The default count means everything from first to the end: 10 elements with first = 4 give a view
// of 6. An explicit count of 0 stays an empty view. first must not exceed the size, or the
// unsigned subtraction wraps.
template <class T>
StridedView StridedOf(std::vector<T>& v, size_t first = 0, size_t count = SIZE_MAX) {
  const size_t n = count == SIZE_MAX ? v.size() - first : count;
  return StridedView{v.data() + first, static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(n)};
}

// A job scheduled over count indices reads or writes index count - 1 of each of these views.
struct ViewLength {
  const char* name;
  int64_t length;
};
// Throws for the first short view in list order. Longer views pass, and a count of 0 accepts empty
// ones.
void RequireLengths(const char* job, int64_t count, std::initializer_list<ViewLength> views) {
  for (const ViewLength& view : views) {
    if (view.length < count)
      throw HostError(std::string(job) + " is scheduled over " + Str(count) + " indices but its " + view.name +
                      " holds " + Str(view.length));
  }
}

// What the tail initialisation reaches besides index s of springs: the spans' joints in logics and
// the three tail arrays, each chain's centre and each joint's tail (or head) transform.
void CheckTailInit(const SpringBatch& b) {
  const int64_t joints = static_cast<int64_t>(b.logics.size());
  const int64_t transforms = static_cast<int64_t>(b.transforms.size());
  RequireLengths("TailInitJob", joints,
                 {{"currentTails", static_cast<int64_t>(b.currentTails.size())},
                  {"prevTails", static_cast<int64_t>(b.prevTails.size())},
                  {"nextTails", static_cast<int64_t>(b.nextTails.size())}});
  for (size_t s = 0; s < b.springs.size(); ++s) {
    const BlittableSpring& spring = b.springs[s];
    const std::string name = "TailInitJob: spring " + Str(static_cast<int64_t>(s));
    // Takes a 64-bit index so that callers can add the spring's transform offset without wrapping
    // before the range test.
    auto checkTransform = [&](int64_t t, const char* what) {
      if (t < 0 || t >= transforms)
        throw HostError(name + "'s " + what + " reaches transform " + Str(t) + " of " + Str(transforms));
    };
    const BlittableSpan span = spring.logicSpan;
    // A spring without joints is skipped before its centre is looked at, so its other indices may
    // hold anything.
    if (span.count <= 0) continue;
    // Added in 64 bits: with 10 joints, start 6 and count 4 end exactly at 10 and pass, while
    // start 7 is refused.
    if (span.startIndex < 0 || int64_t{span.startIndex} + span.count > joints)
      throw HostError(name + "'s joints " + Str(span.startIndex) + " + " + Str(span.count) + " run past the " +
                      Str(joints) + " joints");
    // The sign is tested before the offset is added; a centre of -1 with an offset of 20 would
    // otherwise pass as transform 19.
    if (spring.centerTransformIndex >= 0)
      checkTransform(int64_t{spring.centerTransformIndex} + spring.transformIndexOffset, "centre");
    for (int32_t j = span.startIndex; j < span.startIndex + span.count; ++j) {
      const BlittableJointImmutable& logic = b.logics[static_cast<size_t>(j)];
      // A tail index of -1 falls back to the joint's head. With head 7 and a spring offset of 20,
      // the transform checked is 27.
      const int32_t t = TruncateIndex(logic.tailTransformIndex) == -1 ? TruncateIndex(logic.headTransformIndex)
                                                                  : TruncateIndex(logic.tailTransformIndex);
      checkTransform(int64_t{t} + spring.transformIndexOffset, "tail");
    }
  }
}

}  // namespace

// The kernels are filled in by position, so this order has to follow the fields of SpringKernels.
SpringKernels SpringKernelsOf(const Host& host, Build build) {
  return SpringKernels{host.Fn<entries::CombineSpringsJob>(build),   host.Fn<entries::CombineJointsJob>(build),
                       host.Fn<entries::CombineCollidersJob>(build), host.Fn<entries::TransformSnapshotJob>(build),
                       host.Fn<entries::TailInitJob>(build),         host.Fn<entries::SpringBoneUpdateJob>(build),
                       host.Fn<entries::RotationWriteBackJob>(build)};
}

SpringLoop::SpringLoop(SpringScene& scene, JobSystem& jobs, const SpringKernels& kernels, SpringLoopOptions options)
    : scene_(scene), jobs_(jobs), kernels_(kernels), options_(options) {
  if (options.batchSize < 1 || options.transformBatchSize < 1)
    throw HostError("spring loop: batch sizes must be at least 1");
  // Lists the hierarchy's indices 0 to size - 1 in order, so position i of the access array refers
  // to the same transform as the hierarchy's index i.
  std::vector<int32_t> all(static_cast<size_t>(scene.hierarchy().size()));
  std::iota(all.begin(), all.end(), 0);
  transforms_ = std::make_unique<TransformAccessArray>(scene.hierarchy(), std::move(all));
  Combine();
  CheckTailInit(scene_.batch());
  scene_.UpdateJob(options_.deltaTime);  // checks the batch as the update job will read it
}

SpringLoop::~SpringLoop() = default;

// Works in two passes: the first adds up the record counts, the second fills the slots. All
// destination vectors reach their final size in between, so the views taken in the second pass
// stay valid.
void SpringLoop::Combine() {
  SpringBatch& b = scene_.batch();
  size_t springs = 0, joints = 0, colliders = 0;
  for (int32_t m = 0; m < scene_.modelCount(); ++m) {
    const SpringModel& model = scene_.model(m);
    // One joint job copies both arrays under a single count, so each logic record needs its joint
    // record.
    if (model.joints.size() != model.logics.size())
      throw HostError("spring loop: model " + Str(m) + " has " + Str(static_cast<int64_t>(model.logics.size())) +
                      " logic records but " + Str(static_cast<int64_t>(model.joints.size())) + " joint records");
    springs += model.springs.size();
    joints += model.logics.size();
    colliders += model.colliders.size();
  }
  // assign replaces whatever the batch held, so combining starts from default records and not from
  // earlier contents.
  b.springs.assign(springs, BlittableSpring{});
  b.logics.assign(joints, BlittableJointImmutable{});
  b.joints.assign(joints, BlittableJointMutable{});
  b.colliders.assign(colliders, BlittableCollider{});
  b.models.clear();
  b.transforms.assign(static_cast<size_t>(scene_.hierarchy().size()), BlittableTransform{});
  // NaN marks a tail that has not been initialised; it carries through arithmetic, where a zero
  // would pass for a real position.
  b.prevTails.assign(joints, float3{NAN, NAN, NAN});
  b.currentTails.assign(joints, float3{NAN, NAN, NAN});
  b.nextTails.assign(joints, float3{NAN, NAN, NAN});

  // each model's records go to its slots: destination views start at the model's first slot
  size_t springAt = 0, jointAt = 0, colliderAt = 0;
  for (int32_t m = 0; m < scene_.modelCount(); ++m) {
    SpringModel& model = scene_.model(m);
    const size_t ns = model.springs.size(), nj = model.logics.size(), nc = model.colliders.size();

    // Besides its records, a spring job gets the model's number and where its colliders, joints
    // and transforms begin. If model 0 has 2 springs, 5 joints and 3 colliders, model 1 writes
    // from spring slot 2 and is given collider start 3 and joint start 5.
    CombineSpringsJob springJob{ArrayOf(model.springs), StridedOf(b.springs, springAt, ns), m,
                                static_cast<int32_t>(colliderAt), static_cast<int32_t>(jointAt), model.firstTransform};
    RequireLengths("CombineSpringsJob", static_cast<int64_t>(ns),
                   {{"sourceSprings", springJob.sourceSprings.length},
                    {"destinationSprings", springJob.destinationSprings.length}});
    jobs_.RunParallelFor(kernels_.combineSprings, &springJob, static_cast<int32_t>(ns), options_.batchSize);

    CombineJointsJob jointJob{StridedOf(model.logics), StridedOf(model.joints), StridedOf(b.logics, jointAt, nj),
                              StridedOf(b.joints, jointAt, nj)};
    RequireLengths("CombineJointsJob", static_cast<int64_t>(nj),
                   {{"sourceLogics", jointJob.sourceLogics.length},
                    {"sourceJoints", jointJob.sourceJoints.length},
                    {"destinationLogics", jointJob.destinationLogics.length},
                    {"destinationJoints", jointJob.destinationJoints.length}});
    jobs_.RunParallelFor(kernels_.combineJoints, &jointJob, static_cast<int32_t>(nj), options_.batchSize);

    CombineCollidersJob colliderJob{ArrayOf(model.colliders), StridedOf(b.colliders, colliderAt, nc)};
    RequireLengths("CombineCollidersJob", static_cast<int64_t>(nc),
                   {{"sourceColliders", colliderJob.sourceColliders.length},
                    {"destinationColliders", colliderJob.destinationColliders.length}});
    jobs_.RunParallelFor(kernels_.combineColliders, &colliderJob, static_cast<int32_t>(nc), options_.batchSize);

    // Appended once per model in loop order, so the settings of model m sit at index m, the number
    // given to its spring job.
    b.models.push_back(model.settings);
    // The starts move on only after all three jobs of this model have used them.
    springAt += ns;
    jointAt += nj;
    colliderAt += nc;
  }
}

void SpringLoop::Step() {
  SpringBatch& b = scene_.batch();
  const int32_t transforms = transforms_->size();
  const int32_t springs = static_cast<int32_t>(b.springs.size());

  TransformSnapshotJob snapshot{ArrayOf(b.transforms)};
  // The job is scheduled over the access array but reaches the batch's own array, so the two sizes
  // are compared on every step.
  RequireLengths("TransformSnapshotJob", transforms, {{"transforms", snapshot.transforms.length}});
  jobs_.RunTransformAccess(kernels_.snapshot, &snapshot, *transforms_, options_.transformBatchSize,
                           options_.workStealing);

  TailInitJob tailInit{ArrayOf(b.springs),         ArrayOf(b.logics),         ArrayOf(b.transforms),
                       StridedOf(b.currentTails), StridedOf(b.prevTails), StridedOf(b.nextTails)};
  // Repeated although the constructor checked the same batch: the scene gives out the batch for
  // writing, so its indices may have changed since.
  CheckTailInit(b);
  jobs_.RunParallelFor(kernels_.tailInit, &tailInit, springs, options_.batchSize);

  // the scene checks the update job's record against its batch before it schedules it
  scene_.Step(jobs_, kernels_.update, options_.deltaTime, options_.batchSize);

  // Views the same transforms array as the snapshot, with the same access array, after the update
  // has run.
  RotationWriteBackJob writeBack{ArrayOf(b.transforms)};
  RequireLengths("RotationWriteBackJob", transforms, {{"transforms", writeBack.transforms.length}});
  jobs_.RunTransformAccess(kernels_.writeBack, &writeBack, *transforms_, options_.transformBatchSize,
                           options_.workStealing);
  // Reached only when no stage has thrown, so the counter holds completed steps.
  ++steps_;
}

// A count of zero or less does nothing; an exception from a step ends the loop with the earlier
// steps kept.
void SpringLoop::Run(int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) Step();
}

}  // namespace rerez::host
