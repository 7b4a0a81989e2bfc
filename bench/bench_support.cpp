// bench_support.cpp: the shared host, the seams, the context lines and the arithmetic ceiling.
#include "bench/bench_support.h"

#include <immintrin.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace rerez::bench {

// Gives the benchmark programs their common ground: a process-wide library host, an optional
// second host for the seams, a one-time context header, a byte hash and a measured arithmetic
// ceiling. The hosts and the context flag are function-local statics, so their work happens on the
// first call and later calls reuse the result. The ceiling comes from timing one of two
// register-only loops repeatedly and keeping the best rate.
host::Host& TheHost() {
  static host::Host theHost;
  return theHost;
}

bool BuildRuns(Build build) { return build != Build::Avx2 || host::ProcessorHasAvx2Build(); }

void AddContext() {
  static const bool added = [] {
    benchmark::AddCustomContext("rerez processor level", std::to_string(host::ProcessorLevel()));
    benchmark::AddCustomContext("rerez dispatched build", host::ProcessorHasAvx2Build() ? "avx2" : "sse2");
    benchmark::AddCustomContext("compiler", __VERSION__);
    return true;
  }();
  (void)added;
}

// The multiply after each xor makes the result depend on byte order; size 0 returns the starting
// value without reading data.
uint64_t HashBytes(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

host::Host* SeamHost() {
  // The lambda runs on the first call alone, so a null result is remembered as well.
  static std::unique_ptr<host::Host> seams = []() -> std::unique_ptr<host::Host> {
    std::string path = host::DefaultLibraryPath();
    // /a/librerez.so becomes /a/tests/librerez_testing.so. Without a slash, npos + 1 wraps to 0
    // and the path is relative.
    path = path.substr(0, path.find_last_of('/') + 1) + "tests/librerez_testing.so";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return std::make_unique<host::Host>(host::Host::Options{path, 1});
    }
    return nullptr;
  }();
  return seams.get();
}

std::string SeamName(const char* name, Build build) {
  return std::string("rerez.seam.") + name + (build == Build::Avx2 ? REREZ_SUFFIX_AVX2 : REREZ_SUFFIX_SSE2);
}

namespace {

constexpr int kPeakAccumulators = 12;
constexpr int64_t kPeakRounds = 1 << 20;

// kPeakRounds rounds of one multiply-add on each of the accumulators; returns a value that depends
// on all of them so that none is dropped
__attribute__((target("avx2,fma"))) float FusedRounds() {
  __m256 acc[kPeakAccumulators];
  for (int u = 0; u < kPeakAccumulators; ++u) acc[u] = _mm256_set1_ps(static_cast<float>(u));
  // x * 0.999 + 0.001 settles towards 1, so the values neither overflow nor decay into slow
  // denormals however many rounds run.
  const __m256 a = _mm256_set1_ps(0.999f), b = _mm256_set1_ps(0.001f);
  for (int64_t r = 0; r < kPeakRounds; ++r)
    for (int u = 0; u < kPeakAccumulators; ++u) acc[u] = _mm256_fmadd_ps(acc[u], a, b);
  __m256 sum = acc[0];
  for (int u = 1; u < kPeakAccumulators; ++u) sum = _mm256_add_ps(sum, acc[u]);
  return _mm256_cvtss_f32(sum);
}

float SeparateRounds() {
  __m128 acc[kPeakAccumulators];
  for (int u = 0; u < kPeakAccumulators; ++u) acc[u] = _mm_set1_ps(static_cast<float>(u));
  const __m128 a = _mm_set1_ps(0.999f), b = _mm_set1_ps(0.001f);
  for (int64_t r = 0; r < kPeakRounds; ++r)
    for (int u = 0; u < kPeakAccumulators; ++u) acc[u] = _mm_add_ps(_mm_mul_ps(acc[u], a), b);
  __m128 sum = acc[0];
  for (int u = 1; u < kPeakAccumulators; ++u) sum = _mm_add_ps(sum, acc[u]);
  return _mm_cvtss_f32(sum);
}

}  // namespace

// Avx2 executes AVX2 and FMA instructions directly, so check BuildRuns first.
double PeakMultiplyAddsPerSecond(Build build, double seconds) {
  const bool fused = build == Build::Avx2;
  // One call counts 1048576 * 12 * 8 = 100663296 lane operations when fused, half that otherwise.
  const double perCall = static_cast<double>(kPeakRounds) * kPeakAccumulators * (fused ? 8 : 4);
  // the fastest of the calls within the time: the ceiling, not an average over interruptions
  double best = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Testing the time at the end guarantees one measurement even when seconds is 0.
  do {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(fused ? FusedRounds() : SeparateRounds());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (perCall / elapsed > best) best = perCall / elapsed;
  } while (std::chrono::steady_clock::now() < end);
  return best;
}

}  // namespace rerez::bench
