// bench_support.h: what every benchmark program shares: the loaded library and the build variants.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace rerez::bench {

using host::Build;

// librerez loaded and initialised once per program (serial jobs)
host::Host& TheHost();

// the two kernel builds this processor can run (avx2 only with the AVX2 build)
bool BuildRuns(Build build);

// adds the context (processor level, chosen build, compiler) to the benchmark header once
void AddContext();

// a quick hash of bytes, for checksums that show when a faster variant changed its output
uint64_t HashBytes(const void* data, size_t size);

// The library's internal functions, through the test-only seams of librerez_testing, which the
// test tree builds beside librerez: null when that library is not built.
host::Host* SeamHost();
// the seam name of an internal function in one build
std::string SeamName(const char* name, Build build);

// Lane multiply-adds per second of a loop that does nothing else, over enough independent
// accumulators to hide their latency: the machine's ceiling for a build's float arithmetic (fused
// 8-lane FMA in avx2; a 4-lane multiply and add in sse2). Measured for about seconds.
double PeakMultiplyAddsPerSecond(Build build, double seconds);

}  // namespace rerez::bench
