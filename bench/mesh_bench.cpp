// mesh_bench.cpp: vertex interleaving and index rebasing per build beside memcpy and plain loops.
//
// Every job runs on one thread through the host's typed runners (batches of kBatch indices) as the
// AVX2 kernel and the SSE2 kernel, next to a plain strided loop compiled here and memcpy of the
// bytes the job writes, so the ratios come out of one run. "GB/s" counts the bytes written (72 per
// vertex, the destination's width per index) in units of 10^9. Each iteration changes one input
// (a position, the base vertex); "checksum" hashes the outputs of one run on the unchanged inputs,
// so every variant of a job must show the same value.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/mesh_jobs.h"

namespace rerez::bench {
namespace {

namespace entries = host::entries;

// Registers each job, size and variant during static initialisation; the data is made when a
// benchmark first needs it and kept in function-level statics that the variants share. Because of
// that sharing, a benchmark puts back the input it altered before its last, untimed run. The job
// structs hold raw views into vectors owned by the same data object, so those vectors must keep
// their size and the object must not be copied.
constexpr int32_t kBatch = 16384;

struct InterleaveSize {
  const char* name;
  int32_t vertices;
  bool allAttributes;
  bool interleaved;  // one 72-byte vertex instead of three 24-byte streams
};
// 2^20 vertices write about 75.5 MB and 2^14 about 1.2 MB; the smaller size is exactly one batch.
constexpr InterleaveSize kInterleaveSizes[] = {{"1M/all", 1 << 20, true, false},
                                               {"1M/positions", 1 << 20, false, false},
                                               {"16K/all", 1 << 14, true, false},
                                               {"1M/all/interleaved", 1 << 20, true, true},
                                               {"16K/all/interleaved", 1 << 14, true, true}};
// 3145728 and 49152 indices, which are 192 and 3 full batches.
constexpr int32_t kIndexCounts[] = {3 << 20, 48 << 10};

enum class Variant { Avx2, Sse2, PlainLoop, Memcpy };
constexpr Variant kVariants[] = {Variant::Avx2, Variant::Sse2, Variant::PlainLoop, Variant::Memcpy};
const char* VariantName(Variant v) {
  switch (v) {
    case Variant::Avx2: return "avx2";
    case Variant::Sse2: return "sse2";
    case Variant::PlainLoop: return "plain_loop";
    case Variant::Memcpy: return "memcpy";
  }
  return "?";
}

void SetCounters(benchmark::State& state, int64_t bytesPerRun, uint64_t checksum) {
  state.counters["GB/s"] = benchmark::Counter(static_cast<double>(bytesPerRun) * static_cast<double>(state.iterations()) * 1e-9,
                                              benchmark::Counter::kIsRate);
  // The remainder fits a double exactly; a full 64-bit hash could lose its low bits.
  state.counters["checksum"] = static_cast<double>(checksum % 1000000007ull);
}

unsigned char* Bytes(const StridedView& v) { return static_cast<unsigned char*>(v.base); }

// ---- vertex interleaving --------------------------------------------------------------------------

struct VertexData {
  std::vector<unsigned char> outputs;  // the three streams, one after another
  std::vector<unsigned char> inputs[6];
  std::vector<unsigned char> copySource;
  VertexInterleaveJob job{};

  explicit VertexData(const InterleaveSize& size) {
    const int32_t n = size.vertices;
    // Bytes per vertex, in the order of inputViews; they add up to the 72 written.
    const int32_t widths[6] = {12, 12, 8, 16, 16, 8};
    StridedView* inputViews[6] = {&job.positions, &job.normals, &job.texCoords, &job.colors, &job.attribute16,
                                  &job.attribute8};
    for (int k = 0; k < 6; ++k) {
      // Positions are present in each layout. Another attribute that is left out gets length 0,
      // which tells the plain loop to use its constant instead.
      if (k > 0 && !size.allAttributes) {
        *inputViews[k] = StridedView{nullptr, 0, 0};
        continue;
      }
      inputs[k].resize(static_cast<size_t>(widths[k]) * static_cast<size_t>(n));
      // 131 is odd, so the bytes pass through all 256 values before repeating, and k makes the
      // attributes differ at the same offset.
      for (size_t b = 0; b < inputs[k].size(); ++b) inputs[k][b] = static_cast<unsigned char>(b * 131 + k);
      *inputViews[k] = StridedView{inputs[k].data(), widths[k], n};
    }
    outputs.assign(size_t{72} * n, 0);
    copySource.assign(outputs.size(), 7);
    // For 16384 vertices the separate streams start at bytes 0, 393216 and 786432 with stride 24;
    // interleaved they start at 0, 24 and 48 with stride 72. Both fill the buffer without gaps.
    const size_t apart = size.interleaved ? 24 : size_t{24} * static_cast<size_t>(n);
    const int32_t stride = size.interleaved ? 72 : 24;
    job.stream0 = StridedView{outputs.data(), stride, n};
    job.stream1 = StridedView{outputs.data() + apart, stride, n};
    job.stream2 = StridedView{outputs.data() + 2 * apart, stride, n};
  }
};

// the job written as a plain loop over the strided views
void PlainInterleave(const VertexInterleaveJob& job, int32_t count) {
  static const float kOnes[4] = {1, 1, 1, 1};
  static const unsigned char kZeros[16] = {};
  // Returns the start of an attribute and sets its stride. For an absent one the stride is 0, so
  // each vertex rereads the same constant and the loop needs no branch. The constants hold 16
  // bytes, enough for the widest attribute.
  auto source = [](const StridedView& v, const void* fallback, int64_t* stride) {
    *stride = v.length != 0 ? v.stride : 0;
    return v.length != 0 ? Bytes(v) : static_cast<const unsigned char*>(static_cast<const void*>(fallback));
  };
  int64_t sp = job.positions.stride, sn, st, sc, s16, s8;
  const unsigned char* p = Bytes(job.positions);
  const unsigned char* n = source(job.normals, kZeros, &sn);
  const unsigned char* t = source(job.texCoords, kZeros, &st);
  const unsigned char* c = source(job.colors, kOnes, &sc);
  const unsigned char* a16 = source(job.attribute16, kZeros, &s16);
  const unsigned char* a8 = source(job.attribute8, kZeros, &s8);
  for (int32_t i = 0; i < count; ++i) {
    // The stride is widened to 64 bits so that large offsets do not overflow. Interleaved, vertex
    // 2 has o1 at 24 + 2 * 72 = 168: the colour fills bytes 168 to 183 and the texture coordinates
    // 184 to 191.
    unsigned char* o0 = Bytes(job.stream0) + i * int64_t{job.stream0.stride};
    unsigned char* o1 = Bytes(job.stream1) + i * int64_t{job.stream1.stride};
    unsigned char* o2 = Bytes(job.stream2) + i * int64_t{job.stream2.stride};
    std::memcpy(o0, p + i * sp, 12);
    std::memcpy(o0 + 12, n + i * sn, 12);
    std::memcpy(o1, c + i * sc, 16);
    std::memcpy(o1 + 16, t + i * st, 8);
    std::memcpy(o2, a16 + i * s16, 16);
    std::memcpy(o2 + 16, a8 + i * s8, 8);
  }
}

VertexData& Vertices(int sizeIndex) {
  static std::unique_ptr<VertexData> data[std::size(kInterleaveSizes)];
  // Built once per size and kept until the program ends, so repeated calls reuse it. The check
  // takes no lock and relies on the benchmarks running on one thread.
  if (!data[sizeIndex]) data[sizeIndex] = std::make_unique<VertexData>(kInterleaveSizes[sizeIndex]);
  return *data[sizeIndex];
}

void InterleaveBench(benchmark::State& state, int sizeIndex, Variant variant) {
  AddContext();
  // The plain loop and memcpy are given the SSE2 build only so that the lookup below has one; they
  // never call the kernel.
  const Build build = variant == Variant::Avx2 ? Build::Avx2 : Build::Sse2;
  if (!BuildRuns(build)) return state.SkipWithError("this processor does not run the AVX2 build");
  VertexData& d = Vertices(sizeIndex);
  const int32_t n = kInterleaveSizes[sizeIndex].vertices;
  const rerez_JobKernel kernel = TheHost().Fn<entries::VertexInterleaveJob>(build);
  auto run = [&] {
    switch (variant) {
      case Variant::Avx2:
      case Variant::Sse2: host::RunVertexInterleave(TheHost().jobs(), kernel, d.job, n, kBatch); break;
      case Variant::PlainLoop: PlainInterleave(d.job, n); break;
      case Variant::Memcpy: std::memcpy(d.outputs.data(), d.copySource.data(), d.outputs.size()); break;
    }
  };
  const unsigned char first = d.inputs[0][0];
  unsigned char changing = first;
  for (auto _ : state) {
    // The byte wraps from 255 to 0, so the input differs from the pass before however many passes
    // run.
    d.inputs[0][0] = ++changing;
    run();
    benchmark::DoNotOptimize(d.outputs.data());
    benchmark::ClobberMemory();
  }
  // Without this the hash would depend on the number of iterations, and the next variant would
  // start from altered data.
  d.inputs[0][0] = first;
  run();
  SetCounters(state, static_cast<int64_t>(d.outputs.size()), HashBytes(d.outputs.data(), d.outputs.size()));
}

// ---- index rebasing -------------------------------------------------------------------------------

template <class Job, class Source, class Dest>
struct IndexData {
  std::vector<Source> source;
  std::vector<Dest> destination;
  std::vector<Dest> copySource;
  Job job{};

  // source is declared first and so is built first, which the other two vectors rely on for its
  // size.
  explicit IndexData(int32_t count) : source(static_cast<size_t>(count)), destination(source.size()), copySource(source.size(), 3) {
    // The odd multiplier makes the low 16 bits visit all 65536 values before repeating; i = 1
    // gives 31153 in a 16-bit source. The high values make some 16-bit sums wrap.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<Source>(i * 2654435761u);
    job.baseVertex = 1000;
    job.source = StridedView{source.data(), sizeof(Source), count};
    job.destination = StridedView{destination.data(), sizeof(Dest), count};
  }
};

template <class Job, class Source, class Dest>
void PlainRebase(const Job& job, int32_t count) {
  const unsigned char* s = static_cast<const unsigned char*>(job.source.base);
  unsigned char* d = Bytes(job.destination);
  const Dest base = job.baseVertex;
  for (int32_t i = 0; i < count; ++i) {
    Source v;
    std::memcpy(&v, s + i * int64_t{job.source.stride}, sizeof v);
    // The cast cuts the sum to the destination's width: 65000 + 1000 gives 464 in 16 bits and
    // 66000 in 32.
    const Dest r = static_cast<Dest>(v + base);
    std::memcpy(d + i * int64_t{job.destination.stride}, &r, sizeof r);
  }
}

template <class Entry, class Job, class Source, class Dest>
void RebaseBench(benchmark::State& state, int sizeIndex, Variant variant) {
  AddContext();
  const Build build = variant == Variant::Avx2 ? Build::Avx2 : Build::Sse2;
  if (!BuildRuns(build)) return state.SkipWithError("this processor does not run the AVX2 build");
  // A static in a template exists once per instantiation, so each job type keeps its own buffers.
  static std::unique_ptr<IndexData<Job, Source, Dest>> data[std::size(kIndexCounts)];
  const int32_t n = kIndexCounts[sizeIndex];
  if (!data[sizeIndex]) data[sizeIndex] = std::make_unique<IndexData<Job, Source, Dest>>(n);
  IndexData<Job, Source, Dest>& d = *data[sizeIndex];
  const rerez_JobKernel kernel = TheHost().Fn<Entry>(build);
  // Counted in the destination's width: the larger size is 6291456 bytes at 16 bits and 12582912
  // at 32.
  const size_t bytes = d.destination.size() * sizeof(Dest);
  auto run = [&] {
    switch (variant) {
      case Variant::Avx2:
      case Variant::Sse2: host::RunIndexRebase(TheHost().jobs(), kernel, d.job, n, kBatch); break;
      case Variant::PlainLoop: PlainRebase<Job, Source, Dest>(d.job, n); break;
      case Variant::Memcpy: std::memcpy(d.destination.data(), d.copySource.data(), bytes); break;
    }
  };
  const auto first = d.job.baseVertex;
  for (auto _ : state) {
    // A new base changes each output element, so no pass repeats the result of the one before.
    ++d.job.baseVertex;
    run();
    benchmark::DoNotOptimize(d.destination.data());
    benchmark::ClobberMemory();
  }
  d.job.baseVertex = first;
  run();
  SetCounters(state, static_cast<int64_t>(bytes),
              HashBytes(reinterpret_cast<const unsigned char*>(d.destination.data()), bytes));
}

template <class Entry, class Job, class Source, class Dest>
void RegisterRebase(const char* name) {
  for (int s = 0; s < static_cast<int>(std::size(kIndexCounts)); ++s) {
    for (Variant v : kVariants) {
      // The label goes by position, so it must follow the order of kIndexCounts.
      const std::string label = std::string(name) + "/" + (s == 0 ? "3M" : "48K") + "/" + VariantName(v);
      benchmark::RegisterBenchmark(label.c_str(), [s, v](benchmark::State& state) {
        RebaseBench<Entry, Job, Source, Dest>(state, s, v);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int s = 0; s < static_cast<int>(std::size(kInterleaveSizes)); ++s) {
    for (Variant v : kVariants) {
      const std::string label = std::string("VertexInterleave/") + kInterleaveSizes[s].name + "/" + VariantName(v);
      benchmark::RegisterBenchmark(label.c_str(), [s, v](benchmark::State& state) { InterleaveBench(state, s, v); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // The two integer types must match the job's source and destination widths, since they set the
  // buffer sizes and strides.
  RegisterRebase<entries::IndexRebase16Job, IndexRebase16Job, uint16_t, uint16_t>("IndexRebase16");
  RegisterRebase<entries::IndexRebase16To32Job, IndexRebase16To32Job, uint16_t, uint32_t>("IndexRebase16To32");
  RegisterRebase<entries::IndexRebase32Job, IndexRebase32Job, uint32_t, uint32_t>("IndexRebase32");
  return true;
}();

}  // namespace
}  // namespace rerez::bench
