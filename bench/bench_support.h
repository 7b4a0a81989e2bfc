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

}  // namespace rerez::bench
