// springbone_jobs_bench.cpp: the spring-bone host jobs (snapshot, write-back, tail initialisation, joint combination) per build beside plain loops.
//
// The snapshot and the write-back cost little themselves: per transform the snapshot makes five
// TransformAccess calls and writes one 112-byte record, the write-back reads one quaternion and
// makes one call. What is measured is the job on the host stand-in, whose services walk the
// hierarchy to the root for every world value (chains of kDepth transforms here), next to a plain
// loop that calls the same services in the same order, and the avx2 kernel on eight workers.
// "per_transform" ("per_joint") is the time of one run divided by the transforms (joints). Each
// iteration moves a root (snapshot) or changes one stored rotation (write-back); "checksum" hashes
// the records written by one run (snapshot) or the world rotations after it (write-back).
//
// The tail initialisation runs over one spring per chain (7 joints, every other chain with its
// root as centre), every tail marked unset before each run (that marking is in every variant's
// time); its plain loop is the same algorithm in scalar float, and its checksum sums the tails
// rounded to 1e-3, since the variants' last bits differ. The joint combination copies one model's
// logic and joint records into a batch; its plain loop copies them with memcpy.
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/transform_hierarchy.h"

namespace rerez::bench {
namespace {

namespace entries = host::entries;

constexpr int32_t kDepth = 8;
constexpr int32_t kChainCounts[] = {32, 512};  // 256 and 4096 transforms
constexpr int32_t kBatch = 16;

enum class Variant { Avx2, Sse2, PlainLoop, Avx2EightWorkers };
constexpr Variant kVariants[] = {Variant::Avx2, Variant::Sse2, Variant::PlainLoop, Variant::Avx2EightWorkers};
const char* VariantName(Variant v) {
  switch (v) {
    case Variant::Avx2: return "avx2";
    case Variant::Avx2EightWorkers: return "avx2_8_workers";
    case Variant::Sse2: return "sse2";
    case Variant::PlainLoop: return "plain_loop";
  }
  return "?";
}

// chains of kDepth transforms under their own roots, each link turned and offset
struct Scene {
  host::TransformHierarchy hierarchy;
  std::unique_ptr<host::TransformAccessArray> array;
  std::vector<BlittableTransform> records;

  explicit Scene(int32_t chains) {
    for (int32_t c = 0; c < chains; ++c) {
      int32_t parent = -1;
      for (int32_t d = 0; d < kDepth; ++d) {
        // a turn about y of 0.1 (c + d) radians, a unit quaternion for every chain
        const float half = 0.05f * static_cast<float>(c + d);
        parent = hierarchy.Add(parent, float3{0.01f * c, 0.1f, 0.02f * d},
                               quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)}, float3{1.0f, 1.0f, 1.0f});
      }
    }
    std::vector<int32_t> all(static_cast<size_t>(hierarchy.size()));
    std::iota(all.begin(), all.end(), 0);
    array = std::make_unique<host::TransformAccessArray>(hierarchy, std::move(all));
    records.resize(static_cast<size_t>(hierarchy.size()));
  }
};

// one thread, the engine's usual share of a small job; or eight workers taking batches
host::JobSystem& JobsFor(Variant variant) {
  static host::JobSystem eight(8);
  return variant == Variant::Avx2EightWorkers ? eight : TheHost().jobs();
}

// adds the context and picks the variant's build (the plain loop stands beside the sse2 kernel);
// false, with the benchmark skipped, when this processor does not run that build
bool Start(benchmark::State& state, Variant variant, Build& build) {
  AddContext();
  build = variant == Variant::Sse2 || variant == Variant::PlainLoop ? Build::Sse2 : Build::Avx2;
  if (BuildRuns(build)) return true;
  state.SkipWithError("this processor does not run the AVX2 build");
  return false;
}

// time per element ("per_transform" or "per_joint") and the checksum of one run
void SetCounters(benchmark::State& state, const char* perElement, size_t elements, double checksum) {
  state.counters[perElement] = benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["checksum"] = checksum;
}
double Checksum(uint64_t hash) { return static_cast<double>(hash % 1000000007ull); }

// the snapshot as a plain loop over the sorted positions: the same five calls, the same record
void PlainSnapshot(host::TransformAccessArray& array, BlittableTransform* records) {
  const std::vector<int32_t>& sortedToUser = array.sortedToUser();
  for (size_t i = 0; i < sortedToUser.size(); ++i) {
    TransformAccess access = array.accesses()[i];
    quaternion rotation{};
    host::GetRotationService(&access, &rotation);
    BlittableTransform& r = records[sortedToUser[i]];
    r.localPosition = float3{};
    host::GetLocalPositionService(&access, &r.localPosition);
    r.reserved0 = 0;
    r.localRotation = quaternion{};
    host::GetLocalRotationService(&access, &r.localRotation);
    r.localScale = float3{};
    host::GetLocalScaleService(&access, &r.localScale);
    r.reserved1 = 0;
    r.localToWorld = float4x4{};
    host::GetLocalToWorldMatrixService(&access, &r.localToWorld);
    r.localToWorld.c0.w = rotation.x;
    r.localToWorld.c1.w = rotation.y;
    r.localToWorld.c2.w = rotation.z;
    r.localToWorld.c3.w = rotation.w;
  }
}

void PlainWriteBack(host::TransformAccessArray& array, const BlittableTransform* records) {
  const std::vector<int32_t>& sortedToUser = array.sortedToUser();
  for (size_t i = 0; i < sortedToUser.size(); ++i) {
    TransformAccess access = array.accesses()[i];
    const float4x4& m = records[sortedToUser[i]].localToWorld;
    const quaternion q{m.c0.w, m.c1.w, m.c2.w, m.c3.w};
    host::SetRotationService(&access, &q);
  }
}

void SnapshotBench(benchmark::State& state, int sizeIndex, Variant variant) {
  Build build;
  if (!Start(state, variant, build)) return;
  // every benchmark starts from a fresh scene, so the checksums of the variants can agree
  Scene s(kChainCounts[sizeIndex]);
  const rerez_JobKernel kernel = TheHost().Fn<entries::TransformSnapshotJob>(build);
  auto run = [&] {
    if (variant == Variant::PlainLoop) {
      s.hierarchy.Refresh();  // as the host does when it starts a transform-access job
      PlainSnapshot(*s.array, s.records.data());
    } else {
      TransformSnapshotJob job{NativeArray{s.records.data(), static_cast<int32_t>(s.records.size()), REREZ_ALLOCATOR_NONE}};
      JobsFor(variant).RunTransformAccess(kernel, &job, *s.array, kBatch, true);
    }
  };
  const float3 first = s.hierarchy.LocalPosition(0);
  float3 moved = first;
  for (auto _ : state) {
    moved.x += 1e-3f;
    s.hierarchy.SetLocalPosition(0, moved);
    run();
    benchmark::DoNotOptimize(s.records.data());
    benchmark::ClobberMemory();
  }
  s.hierarchy.SetLocalPosition(0, first);
  run();
  SetCounters(state, "per_transform", s.records.size(),
              Checksum(HashBytes(s.records.data(), s.records.size() * sizeof(BlittableTransform))));
}

void WriteBackBench(benchmark::State& state, int sizeIndex, Variant variant) {
  Build build;
  if (!Start(state, variant, build)) return;
  const rerez_JobKernel kernel = TheHost().Fn<entries::RotationWriteBackJob>(build);
  // the engine applies the rotations before the hierarchy is next read: that read is part of a run
  auto run = [&](Scene& s) {
    if (variant == Variant::PlainLoop) {
      s.hierarchy.Refresh();  // as the host does when it starts a transform-access job
      PlainWriteBack(*s.array, s.records.data());
    } else {
      RotationWriteBackJob job{NativeArray{s.records.data(), static_cast<int32_t>(s.records.size()), REREZ_ALLOCATOR_NONE}};
      JobsFor(variant).RunTransformAccess(kernel, &job, *s.array, kBatch, true);
    }
    benchmark::DoNotOptimize(s.hierarchy.LocalRotation(0));
  };
  Scene s(kChainCounts[sizeIndex]);
  PlainSnapshot(*s.array, s.records.data());
  float4x4& changing = s.records[static_cast<size_t>(kDepth - 1)].localToWorld;
  for (auto _ : state) {
    changing.c3.w += 1e-3f;
    run(s);
    benchmark::ClobberMemory();
  }
  // the checksum run: a fresh scene written back with its own snapshot, the same for every variant
  Scene fresh(kChainCounts[sizeIndex]);
  PlainSnapshot(*fresh.array, fresh.records.data());
  run(fresh);
  std::vector<quaternion> rotations;
  for (int32_t t = 0; t < fresh.hierarchy.size(); ++t) rotations.push_back(fresh.hierarchy.Rotation(t));
  SetCounters(state, "per_transform", rotations.size(),
              Checksum(HashBytes(rotations.data(), rotations.size() * sizeof(quaternion))));
}

// one spring per chain of a snapshot scene: joint d has head d and tail d + 1 of its chain
struct TailScene {
  Scene scene;
  std::vector<BlittableSpring> springs;
  std::vector<BlittableJointImmutable> logics;
  std::vector<float3> current, prev, next;

  explicit TailScene(int32_t chains) : scene(chains) {
    PlainSnapshot(*scene.array, scene.records.data());
    for (int32_t c = 0; c < chains; ++c) {
      springs.push_back(BlittableSpring{{0, 0}, {c * (kDepth - 1), kDepth - 1}, c % 2 == 0 ? -1 : 0, c * kDepth, 0, 0});
      for (int32_t d = 0; d + 1 < kDepth; ++d) {
        BlittableJointImmutable logic{};
        logic.parentTransformIndex = static_cast<float>(d - 1);
        logic.headTransformIndex = static_cast<float>(d);
        logic.tailTransformIndex = static_cast<float>(d + 1);
        logics.push_back(logic);
      }
    }
    current.assign(logics.size(), float3{});
    prev = next = current;
  }
  void MarkUnset() {
    for (float3& t : current) t.x = NAN;
  }
  static StridedView View(std::vector<float3>& v) {
    return StridedView{v.data(), static_cast<int32_t>(sizeof(float3)), static_cast<int32_t>(v.size())};
  }
  TailInitJob Job() {
    auto array = [](auto& v) { return NativeArray{v.data(), static_cast<int32_t>(v.size()), REREZ_ALLOCATOR_NONE}; };
    return TailInitJob{array(springs), array(logics), array(scene.records), View(current), View(prev), View(next)};
  }
};

// the full inverse of a record's world matrix (row 3 read as 0, 0, 0, 1) by cofactors, in float
void PlainInverse(const float4x4& w, float out[4][4]) {
  const float m[4][4] = {{w.c0.x, w.c0.y, w.c0.z, 0}, {w.c1.x, w.c1.y, w.c1.z, 0}, {w.c2.x, w.c2.y, w.c2.z, 0},
                         {w.c3.x, w.c3.y, w.c3.z, 1}};  // m[column][row]
  auto minor = [&](int skipColumn, int skipRow) {
    float a[3][3];
    for (int c = 0, i = 0; c < 4; ++c) {
      if (c == skipColumn) continue;
      for (int r = 0, k = 0; r < 4; ++r) {
        if (r != skipRow) a[i][k++] = m[c][r];
      }
      ++i;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) - a[1][0] * (a[0][1] * a[2][2] - a[2][1] * a[0][2]) +
           a[2][0] * (a[0][1] * a[1][2] - a[1][1] * a[0][2]);
  };
  float det = 0;
  for (int r = 0; r < 4; ++r) det += m[0][r] * ((r % 2 == 0) ? 1.0f : -1.0f) * minor(0, r);
  const float reciprocal = 1.0f / det;
  // inverse[row][column] = cofactor(column, row) / det, stored here as out[column][row]
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c][r] = (((r + c) % 2 == 0) ? 1.0f : -1.0f) * minor(r, c) * reciprocal;
}

void PlainTailInit(TailScene& t) {
  for (const BlittableSpring& s : t.springs) {
    const int32_t offset = s.transformIndexOffset;
    float inverse[4][4];
    if (s.centerTransformIndex >= 0)
      PlainInverse(t.scene.records[static_cast<size_t>(s.centerTransformIndex + offset)].localToWorld, inverse);
    for (int32_t j = s.logicSpan.startIndex; j < s.logicSpan.startIndex + s.logicSpan.count; ++j) {
      float3& current = t.current[static_cast<size_t>(j)];
      if (!std::isnan(current.x)) continue;
      const BlittableJointImmutable& logic = t.logics[static_cast<size_t>(j)];
      int32_t index = static_cast<int32_t>(logic.tailTransformIndex);
      if (index == -1) index = static_cast<int32_t>(logic.headTransformIndex);
      const float4& c3 = t.scene.records[static_cast<size_t>(index + offset)].localToWorld.c3;
      float3 p{c3.x, c3.y, c3.z};
      if (s.centerTransformIndex >= 0) {
        const float x = p.x, y = p.y, z = p.z;
        float r[3];
        for (int k = 0; k < 3; ++k) r[k] = inverse[0][k] * x + inverse[1][k] * y + inverse[2][k] * z + inverse[3][k];
        p = float3{r[0], r[1], r[2]};
      }
      current = t.prev[static_cast<size_t>(j)] = t.next[static_cast<size_t>(j)] = p;
    }
  }
}

void TailInitBench(benchmark::State& state, int sizeIndex, Variant variant) {
  Build build;
  if (!Start(state, variant, build)) return;
  TailScene t(kChainCounts[sizeIndex]);
  const rerez_JobKernel kernel = TheHost().Fn<entries::TailInitJob>(build);
  TailInitJob job = t.Job();
  const int32_t springs = static_cast<int32_t>(t.springs.size());
  auto run = [&] {
    t.MarkUnset();
    if (variant == Variant::PlainLoop) {
      PlainTailInit(t);
    } else {
      JobsFor(variant).RunParallelFor(kernel, &job, springs, kBatch);
    }
  };
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(t.current.data());
    benchmark::ClobberMemory();
  }
  run();
  double sum = 0;
  for (const float3& p : t.current) sum += std::round(1e3 * p.x) + std::round(1e3 * p.y) + std::round(1e3 * p.z);
  SetCounters(state, "per_joint", t.logics.size(), sum);
}

void CombineJointsBench(benchmark::State& state, int sizeIndex, Variant variant) {
  Build build;
  if (!Start(state, variant, build)) return;
  const TailScene t(kChainCounts[sizeIndex]);
  std::vector<BlittableJointImmutable> logics = t.logics;
  std::vector<BlittableJointMutable> joints(logics.size());
  for (size_t i = 0; i < joints.size(); ++i) joints[i].radius = 0.01f * static_cast<float>(i);
  std::vector<BlittableJointImmutable> batchLogics(logics.size());
  std::vector<BlittableJointMutable> batchJoints(joints.size());
  const int32_t count = static_cast<int32_t>(logics.size());
  auto view = [count](auto& v) { return StridedView{v.data(), static_cast<int32_t>(sizeof(v[0])), count}; };
  CombineJointsJob job{view(logics), view(joints), view(batchLogics), view(batchJoints)};
  const rerez_JobKernel kernel = TheHost().Fn<entries::CombineJointsJob>(build);
  for (auto _ : state) {
    logics[0].length += 1e-3f;
    if (variant == Variant::PlainLoop) {
      for (int32_t i = 0; i < count; ++i) {
        std::memcpy(&batchLogics[static_cast<size_t>(i)], &logics[static_cast<size_t>(i)], sizeof(BlittableJointImmutable));
        std::memcpy(&batchJoints[static_cast<size_t>(i)], &joints[static_cast<size_t>(i)], sizeof(BlittableJointMutable));
      }
    } else {
      JobsFor(variant).RunParallelFor(kernel, &job, count, kBatch);
    }
    benchmark::DoNotOptimize(batchJoints.data());
    benchmark::ClobberMemory();
  }
  logics[0].length = t.logics[0].length;
  JobsFor(variant).RunParallelFor(kernel, &job, count, kBatch);
  SetCounters(state, "per_joint", logics.size(),
              Checksum(HashBytes(batchLogics.data(), batchLogics.size() * sizeof(BlittableJointImmutable)) ^
                       HashBytes(batchJoints.data(), batchJoints.size() * sizeof(BlittableJointMutable))));
}

[[maybe_unused]] const bool kRegistered = [] {
  using Bench = void (*)(benchmark::State&, int, Variant);
  auto add = [](const std::string& name, Bench bench, int s, Variant v) {
    benchmark::RegisterBenchmark(name.c_str(), [bench, s, v](benchmark::State& state) { bench(state, s, v); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  };
  for (int s = 0; s < static_cast<int>(std::size(kChainCounts)); ++s) {
    const std::string transforms = std::to_string(kChainCounts[s] * kDepth);
    const std::string joints = std::to_string(kChainCounts[s] * (kDepth - 1));
    for (Variant v : kVariants) {
      add("TransformSnapshot/" + transforms + "/" + VariantName(v), SnapshotBench, s, v);
      add("RotationWriteBack/" + transforms + "/" + VariantName(v), WriteBackBench, s, v);
      add("TailInit/" + joints + "/" + VariantName(v), TailInitBench, s, v);
      add("CombineJoints/" + joints + "/" + VariantName(v), CombineJointsBench, s, v);
    }
  }
  return true;
}();

}  // namespace
}  // namespace rerez::bench
