// bench_support.cpp: the shared host and the context lines.
#include "bench/bench_support.h"

namespace rerez::bench {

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

uint64_t HashBytes(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace rerez::bench
