// springbone_update_bench.cpp: the spring-bone update job per build beside a plain scalar rendering, and its scaling
// over worker threads beside two twins that run the same batches as pure arithmetic.
//
// The scene is 1000 chains of 10 joints hanging from a body, each chain tested against 0, 2 or 8
// colliders (spheres and capsules on the body, the common case for hair and skirts), with no
// angle limit; "touching" moves the colliders onto the strands' paths. "per_joint" is the time of
// one step divided by the joints stepped. Every iteration steps the same tails, while the head
// transforms keep what the previous step wrote, so inputs vary between repetitions. "tail_sum"
// adds every next tail of one step from the fresh scene: the variants agree in it to about six
// digits (the builds differ in their last bits where avx2 fuses).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "host/job_system.h"
#include "host/spring_scene.h"

namespace rerez::bench {
namespace {

constexpr int32_t kChains = 1000;
constexpr int32_t kJointsPerChain = 10;
constexpr int32_t kColliderCounts[] = {0, 2, 8};
constexpr int32_t kBatch = 8;
constexpr float kStep = 1.0f / 60.0f;

// touching: the colliders sit on the strands' paths (about a third of the chains reach one), else
// beside them, where no tail ever touches
std::unique_ptr<host::SpringScene> MakeScene(int32_t colliders, bool touching, int32_t chains = kChains) {
  auto scene = std::make_unique<host::SpringScene>();
  const int32_t m = scene->AddModel({0.2f, 0.0f, 0.1f});
  const int32_t body =
      scene->AddTransforms(m, {host::SceneNode{-1, {0.0f, 1.5f, 0.0f}, {0.0f, 0.1f, 0.0f, 0.995f}}})[0];
  for (int32_t c = 0; c < 8; ++c) {
    const float a = 0.8f * static_cast<float>(c);
    const float out = touching ? 0.38f + 0.06f * static_cast<float>(c) : 0.15f;
    const float3 p{out * std::cos(a), -0.2f - 0.1f * static_cast<float>(c), out * std::sin(a)};
    const float3 q{p.x, p.y - 0.3f, p.z};
    scene->AddCollider(m, body, BlittableCollider{p, q, touching ? 0.3f : 0.12f, static_cast<float>(c % 2), 0.0f});
  }
  BlittableJointMutable settings = host::DefaultJointSettings();
  settings.stiffnessForce = 0.8f;
  settings.gravityPower = 2.0f;
  settings.dragForce = 0.2f;
  settings.radius = 0.02f;
  for (int32_t k = 0; k < chains; ++k) {
    const float a = 0.0063f * static_cast<float>(k);
    scene->AddStrand(m, body, {0.2f * std::cos(a), 0.1f, 0.2f * std::sin(a)},
                     {0.03f * std::cos(a), -0.05f, 0.03f * std::sin(a)}, kJointsPerChain, settings, -1, 0, colliders);
  }
  scene->Build();
  // some inertia, so the tails move in every step
  host::SpringBatch& b = scene->batch();
  for (size_t j = 0; j < b.prevTails.size(); ++j) b.prevTails[j].x -= 0.01f * static_cast<float>(j % 7);
  return scene;
}

double TailSum(const host::SpringBatch& b) {
  double sum = 0;
  for (const float3& t : b.nextTails) sum += double{t.x} + t.y + t.z;
  return sum;
}

// ---- a plain scalar rendering of the step for this scene's kinds (sphere, capsule, no limit) ----

struct P3 {
  float x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(P3 v) { return std::sqrt(Dot(v, v)); }
P3 Of(const float3& v) { return {v.x, v.y, v.z}; }
P3 Of(const float4& v) { return {v.x, v.y, v.z}; }

quaternion Mul(quaternion a, quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
P3 Rotate(quaternion q, P3 v) {
  const P3 u{q.x, q.y, q.z};
  const P3 t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}
quaternion Inverse(quaternion q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}
quaternion Normalize(quaternion q) {
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}
quaternion RotationOf(const BlittableTransform& t) {
  return {t.localToWorld.c0.w, t.localToWorld.c1.w, t.localToWorld.c2.w, t.localToWorld.c3.w};
}
// column i of M(parent) × TRS(local), rows 0-2
void WorldBelow(const BlittableTransform& parent, BlittableTransform& h) {
  const quaternion q = h.localRotation;
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const P3 r[3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                   {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                   {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  const float s[3] = {h.localScale.x, h.localScale.y, h.localScale.z};
  const float4x4& m = parent.localToWorld;
  auto apply = [&](P3 v, float w1) { return Of(m.c0) * v.x + Of(m.c1) * v.y + Of(m.c2) * v.z + Of(m.c3) * w1; };
  float4* out[4] = {&h.localToWorld.c0, &h.localToWorld.c1, &h.localToWorld.c2, &h.localToWorld.c3};
  for (int c = 0; c < 4; ++c) {
    const P3 v = c < 3 ? apply(r[c] * s[c], 0.0f) : apply(Of(h.localPosition), 1.0f);
    out[c]->x = v.x;
    out[c]->y = v.y;
    out[c]->z = v.z;
  }
}
quaternion FromTo(P3 from, P3 to) {
  if (Dot(from, from) == 0 || Dot(to, to) == 0) return {0, 0, 0, 1};
  const P3 f = from * (1 / Length(from)), t = to * (1 / Length(to));
  const float d = Dot(f, t);
  if (d >= 1) return {0, 0, 0, 1};
  if (d <= -1) {
    P3 axis = Cross(f, {1, 0, 0});
    if (Dot(axis, axis) < 0.0001f) axis = Cross(f, {0, 1, 0});
    axis = axis * (1 / Length(axis));
    return {axis.x, axis.y, axis.z, -4.371139e-08f};
  }
  const float angle = std::acos(d);
  const P3 axis = Cross(f, t) * (1 / Length(Cross(f, t)));
  const float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}
// lossy scale of a rigid body with unit scale is 1: the scene's colliders sit on such a body
void PlainStep(host::SpringBatch& b, float dt) {
  for (const BlittableSpring& s : b.springs) {
    const P3 ext = Of(b.models[static_cast<size_t>(s.modelIndex)].externalForce);
    for (int32_t j = s.logicSpan.startIndex; j < s.logicSpan.startIndex + s.logicSpan.count; ++j) {
      const BlittableJointImmutable logic = b.logics[static_cast<size_t>(j)];
      const BlittableJointMutable joint = b.joints[static_cast<size_t>(j)];
      BlittableTransform& stored =
          b.transforms[static_cast<size_t>(static_cast<int32_t>(logic.headTransformIndex) + s.transformIndexOffset)];
      BlittableTransform h = stored;
      const BlittableTransform& parent =
          b.transforms[static_cast<size_t>(static_cast<int32_t>(logic.parentTransformIndex) + s.transformIndexOffset)];
      WorldBelow(parent, h);
      const quaternion parentRotation = RotationOf(parent);
      const P3 head = Of(h.localToWorld.c3);
      const P3 cur = Of(b.currentTails[static_cast<size_t>(j)]), prev = Of(b.prevTails[static_cast<size_t>(j)]);
      const quaternion r = Mul(parentRotation, logic.localRotation);
      const P3 restDir = Rotate(r, Of(logic.boneAxis));
      const P3 inertia = (cur - prev) * (1 - joint.dragForce) + cur;
      P3 next =
          (Of(joint.gravityDir) * joint.gravityPower + ext) * dt + (restDir * joint.stiffnessForce * dt + inertia);
      next = head + (next - head) * (logic.length / Length(next - head));
      for (int32_t c = s.colliderSpan.startIndex; c < s.colliderSpan.startIndex + s.colliderSpan.count; ++c) {
        const BlittableCollider& k = b.colliders[static_cast<size_t>(c)];
        const BlittableTransform& t =
            b.transforms[static_cast<size_t>(static_cast<int32_t>(k.transformIndex) + s.transformIndexOffset)];
        const float4x4& m = t.localToWorld;
        auto point = [&](const float3& p) { return Of(m.c0) * p.x + Of(m.c1) * p.y + Of(m.c2) * p.z + Of(m.c3); };
        const P3 a = point(k.offset);
        P3 centre = a;
        if (k.colliderType == 1.0f) {
          const P3 axis = point(k.tail) - a;
          const float len = Length(axis);
          const float along = Dot(head - a, axis * (1 / len));
          centre = along <= 0 ? a : along >= len ? a + axis : a + axis * (along / len);
        }
        const float radius = k.radius + joint.radius;
        const P3 d = next - centre;
        if (radius * radius < Dot(d, d)) continue;
        const P3 pushed = centre + d * (radius / Length(d));
        next = head + (pushed - head) * (logic.length / Length(pushed - head));
      }
      b.nextTails[static_cast<size_t>(j)] = float3{next.x, next.y, next.z};
      const quaternion q = Mul(FromTo(restDir, next - head), r);
      h.localRotation = Normalize(Mul(Inverse(parentRotation), q));
      WorldBelow(parent, h);
      h.localToWorld.c0.w = q.x;
      h.localToWorld.c1.w = q.y;
      h.localToWorld.c2.w = q.z;
      h.localToWorld.c3.w = q.w;
      stored = h;
    }
  }
}

// ---- benchmarks -----------------------------------------------------------------------------------

void SetCounters(benchmark::State& state, double tailSum) {
  const double joints = static_cast<double>(kChains) * kJointsPerChain;
  state.counters["per_joint"] =
      benchmark::Counter(joints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["tail_sum"] = tailSum;
}

void KernelOnOneThread(benchmark::State& state, Build build, int32_t colliders, bool touching) {
  AddContext();
  if (!BuildRuns(build)) {
    state.SkipWithError("this processor has no AVX2 build");
    return;
  }
  const rerez_JobKernel kernel = TheHost().Fn<host::entries::SpringBoneUpdateJob>(build);
  std::unique_ptr<host::SpringScene> scene = MakeScene(colliders, touching);
  SpringBoneUpdateJob job = scene->UpdateJob(kStep);
  host::JobSystem jobs(1);
  jobs.RunParallelFor(kernel, &job, kChains, kBatch);
  const double tailSum = TailSum(scene->batch());
  for (auto _ : state) {
    jobs.RunParallelFor(kernel, &job, kChains, kBatch);
    benchmark::DoNotOptimize(scene->batch().nextTails.data());
  }
  SetCounters(state, tailSum);
}

void PlainOnOneThread(benchmark::State& state, int32_t colliders, bool touching) {
  AddContext();
  std::unique_ptr<host::SpringScene> scene = MakeScene(colliders, touching);
  PlainStep(scene->batch(), kStep);
  const double tailSum = TailSum(scene->batch());
  for (auto _ : state) {
    PlainStep(scene->batch(), kStep);
    benchmark::DoNotOptimize(scene->batch().nextTails.data());
  }
  SetCounters(state, tailSum);
}

// Where a multi-worker step spends its time. Each step is the parallel-for's own run (the batches
// split into one share per worker, one call per worker), with a stamp as each worker enters its
// call and as it leaves, having found no batch left. Google Benchmark's mean hides how a typical
// step scales on a shared machine, where one worker preempted for a few milliseconds dominates a
// whole repetition; the counters are medians over every step of a repetition, with the 99th
// percentile and the share of time lost in slow steps beside the median step.
class StepStamps {
 public:
  explicit StepStamps(int workers) : calls_(static_cast<size_t>(workers)) {}

  template <class Body>
  void Step(host::JobSystem& jobs, int32_t count, const Body& call) {
    host::HostWorkRanges ranges;
    const Clock::time_point start = Clock::now();
    ranges.Split(count, kBatch, jobs.workerCount());
    jobs.RunOnWorkers(jobs.workerCount(), [&](int jobIndex) {
      Call& mine = calls_[static_cast<size_t>(jobIndex)];
      mine.enter = Clock::now();
      call(ranges, jobIndex);
      mine.leave = Clock::now();
    });
    const Clock::time_point done = Clock::now();
    auto since = [&](Clock::time_point t) { return std::chrono::duration<double, std::micro>(t - start).count(); };
    step_.push_back(since(done));
    Clock::time_point lastEnter = start, firstLeave = Clock::time_point::max(), lastLeave = start;
    double busy = 0;
    for (const Call& c : calls_) {
      lastEnter = std::max(lastEnter, c.enter);
      firstLeave = std::min(firstLeave, c.leave);
      lastLeave = std::max(lastLeave, c.leave);
      busy += std::chrono::duration<double, std::micro>(c.leave - c.enter).count();
    }
    lastEnter_.push_back(since(lastEnter));
    firstLeave_.push_back(since(firstLeave));
    lastLeave_.push_back(since(lastLeave));
    busySum_.push_back(busy);
  }

  void Report(benchmark::State& state) {
    if (step_.empty()) return;
    state.counters["workers"] = static_cast<double>(calls_.size());
    // the steps in order of time: the median, the 99th percentile, and the share of all time spent
    // waiting in steps that took over twice the median (time beyond the median in such steps)
    std::sort(step_.begin(), step_.end());
    const double median = step_[step_.size() / 2];
    double total = 0, waited = 0;
    for (const double t : step_) {
      total += t;
      if (t > 2 * median) waited += t - median;
    }
    state.counters["median_step_us"] = median;
    state.counters["p99_step_us"] = step_[step_.size() * 99 / 100];
    state.counters["slow_step_share"] = waited / total;
    state.counters["last_enter_us"] = Median(lastEnter_);
    state.counters["first_leave_us"] = Median(firstLeave_);
    state.counters["last_leave_us"] = Median(lastLeave_);
    state.counters["busy_sum_us"] = Median(busySum_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  // one worker's stamps, as far from the others' as the job system keeps its workers' words, so
  // that stamping adds no sharing
  struct alignas(host::kWorkerWordSpacing) Call {
    Clock::time_point enter, leave;
  };
  static double Median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  std::vector<Call> calls_;
  std::vector<double> step_, lastEnter_, firstLeave_, lastLeave_, busySum_;
};

void KernelOnWorkers(benchmark::State& state, int workers) {
  AddContext();
  const rerez_JobKernel kernel = TheHost().Fn<host::entries::SpringBoneUpdateJob>(Build::Dispatch);
  std::unique_ptr<host::SpringScene> scene = MakeScene(2, false);
  SpringBoneUpdateJob job = scene->UpdateJob(kStep);
  host::JobSystem jobs(workers);
  jobs.RunParallelFor(kernel, &job, kChains, kBatch);
  const double tailSum = TailSum(scene->batch());
  StepStamps stamps(jobs.workerCount());
  for (auto _ : state) {
    stamps.Step(jobs, kChains, [&](host::HostWorkRanges& ranges, int jobIndex) {
      kernel(&job, nullptr, nullptr, &ranges, jobIndex);
    });
  }
  SetCounters(state, tailSum);
  stamps.Report(state);
}

// The same chains with nothing shared: each worker steps a scene of its own that holds as many
// chains as its share of the whole scene would, with no stealing. What the machine itself gives a
// step of this kernel on that many workers (memory traffic, clocks under load), against which the
// shared scene shows what sharing one set of arrays and stealing batches cost.
void PrivateScenesOnWorkers(benchmark::State& state, int workers) {
  AddContext();
  const rerez_JobKernel kernel = TheHost().Fn<host::entries::SpringBoneUpdateJob>(Build::Dispatch);
  constexpr int32_t kBatches = kChains / kBatch;
  std::vector<std::unique_ptr<host::SpringScene>> scenes;
  std::vector<SpringBoneUpdateJob> own;
  for (int w = 0; w < workers; ++w) {
    const int32_t batches = kBatches * (w + 1) / workers - kBatches * w / workers;
    scenes.push_back(MakeScene(2, false, batches * kBatch));
    own.push_back(scenes.back()->UpdateJob(kStep));
  }
  host::JobSystem jobs(workers);
  StepStamps stamps(jobs.workerCount());
  for (auto _ : state) {
    stamps.Step(jobs, kChains, [&](host::HostWorkRanges&, int jobIndex) {
      SpringBoneUpdateJob& job = own[static_cast<size_t>(jobIndex)];
      host::HostWorkRanges ranges;
      ranges.Split(job.springs.length, kBatch, 1);
      kernel(&job, nullptr, nullptr, &ranges, 0);
    });
  }
  stamps.Report(state);
}

// The same batches on the same job system, each batch a few microseconds of arithmetic on
// registers instead of a pack of springs: what the job system and the machine give a step that
// moves no memory. One dependent chain leaves most of a core's arithmetic units idle; twelve
// independent vector chains keep them busy, and so slow down wherever two vCPUs share a core.
using F4 = float __attribute__((vector_size(16)));

float OneChain(int32_t batch) {
  float x = static_cast<float>(batch);
  for (int i = 0; i < 1500; ++i) x = x * 0.9999999f + 1e-7f;
  return x;
}

float TwelveChains(int32_t batch) {
  F4 a[12];
  for (int k = 0; k < 12; ++k) a[k] = F4{} + static_cast<float>(batch + k);
  for (int i = 0; i < 1500; ++i)
    for (F4& x : a) x = x * 0.9999999f + 1e-7f;
  F4 sum{};
  for (const F4& x : a) sum += x;
  return sum[0] + sum[1] + sum[2] + sum[3];
}

void ArithmeticOnWorkers(benchmark::State& state, int workers, float (*batchWork)(int32_t)) {
  AddContext();
  host::JobSystem jobs(workers);
  std::vector<float> results(static_cast<size_t>(kChains / kBatch + 1));
  StepStamps stamps(jobs.workerCount());
  for (auto _ : state) {
    stamps.Step(jobs, kChains, [&](host::HostWorkRanges& ranges, int jobIndex) {
      int32_t begin = 0, end = 0;
      while (host::GetWorkStealingRangeService(&ranges, jobIndex, &begin, &end) != 0)
        results[static_cast<size_t>(begin / kBatch)] = batchWork(begin);
    });
    benchmark::DoNotOptimize(results.data());
  }
  stamps.Report(state);
}

const bool kRegistered = [] {
  for (const bool touching : {false, true}) {
    for (const int32_t colliders : kColliderCounts) {
      if (touching && colliders == 0) continue;
      const std::string suffix = "/colliders:" + std::to_string(colliders) + (touching ? "/touching" : "");
      benchmark::RegisterBenchmark(("SpringBoneUpdate/avx2" + suffix).c_str(), KernelOnOneThread, Build::Avx2, colliders,
                                   touching)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("SpringBoneUpdate/sse2" + suffix).c_str(), KernelOnOneThread, Build::Sse2, colliders,
                                   touching)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("SpringBoneUpdate/plain_loop" + suffix).c_str(), PlainOnOneThread, colliders,
                                   touching)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // 1, 2, 4, ... workers and then every hardware thread
  std::vector<int> workerCounts;
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  for (int workers = 1; workers < all; workers *= 2) workerCounts.push_back(workers);
  workerCounts.push_back(all);
  for (const int workers : workerCounts) {
    const std::string count = "/workers:" + std::to_string(workers);
    benchmark::RegisterBenchmark(("SpringBoneUpdate/dispatch/colliders:2" + count).c_str(), KernelOnWorkers, workers)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("SpringBoneUpdate/private_scenes/colliders:2" + count).c_str(), PrivateScenesOnWorkers,
                                 workers)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("SpringBoneUpdate/arithmetic_only/one_chain" + count).c_str(), ArithmeticOnWorkers,
                                 workers, OneChain)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("SpringBoneUpdate/arithmetic_only/twelve_chains" + count).c_str(),
                                 ArithmeticOnWorkers, workers, TwelveChains)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace rerez::bench
