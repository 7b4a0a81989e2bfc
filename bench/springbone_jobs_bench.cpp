// springbone_jobs_bench.cpp: the transform snapshot and rotation write-back per build beside a plain loop over the same host services.
//
// Both jobs cost little themselves: per transform the snapshot makes five TransformAccess calls
// and writes one 112-byte record, the write-back reads one quaternion and makes one call. What is
// measured is the job on the host stand-in, whose services walk the hierarchy to the root for
// every world value (chains of kDepth transforms here), next to a plain loop that calls the same
// services in the same order, and the avx2 kernel on eight workers. "per_transform" is the time of one run divided by the transforms.
// Each iteration moves a root (snapshot) or changes one stored rotation (write-back); "checksum"
// hashes the records written by one run (snapshot) or the world rotations after it (write-back).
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
        const float a = 0.05f * static_cast<float>(c + d);
        parent = hierarchy.Add(parent, float3{0.01f * c, 0.1f, 0.02f * d}, quaternion{0.0f, a, 0.0f, 1.0f - a * a / 2},
                               float3{1.0f, 1.0f, 1.0f});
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

void SetCounters(benchmark::State& state, int32_t transforms, uint64_t checksum) {
  state.counters["per_transform"] = benchmark::Counter(
      static_cast<double>(transforms) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["checksum"] = static_cast<double>(checksum % 1000000007ull);
}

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
  AddContext();
  const Build build = variant == Variant::Sse2 || variant == Variant::PlainLoop ? Build::Sse2 : Build::Avx2;
  if (!BuildRuns(build)) return state.SkipWithError("this processor does not run the AVX2 build");
  // every benchmark starts from a fresh scene, so the checksums of the variants can agree
  Scene s(kChainCounts[sizeIndex]);
  const rerez_JobKernel kernel = TheHost().Fn<entries::TransformSnapshotJob>(build);
  auto run = [&] {
    if (variant == Variant::PlainLoop) {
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
  SetCounters(state, s.array->size(), HashBytes(s.records.data(), s.records.size() * sizeof(BlittableTransform)));
}

void WriteBackBench(benchmark::State& state, int sizeIndex, Variant variant) {
  AddContext();
  const Build build = variant == Variant::Sse2 || variant == Variant::PlainLoop ? Build::Sse2 : Build::Avx2;
  if (!BuildRuns(build)) return state.SkipWithError("this processor does not run the AVX2 build");
  const rerez_JobKernel kernel = TheHost().Fn<entries::RotationWriteBackJob>(build);
  // the engine applies the rotations before the hierarchy is next read: that read is part of a run
  auto run = [&](Scene& s) {
    if (variant == Variant::PlainLoop) {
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
  SetCounters(state, fresh.array->size(), HashBytes(rotations.data(), rotations.size() * sizeof(quaternion)));
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int s = 0; s < static_cast<int>(std::size(kChainCounts)); ++s) {
    const std::string size = std::to_string(kChainCounts[s] * kDepth);
    for (Variant v : kVariants) {
      benchmark::RegisterBenchmark(("TransformSnapshot/" + size + "/" + VariantName(v)).c_str(),
                                   [s, v](benchmark::State& state) { SnapshotBench(state, s, v); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("RotationWriteBack/" + size + "/" + VariantName(v)).c_str(),
                                   [s, v](benchmark::State& state) { WriteBackBench(state, s, v); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
}  // namespace rerez::bench
