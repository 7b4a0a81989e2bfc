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

}  // namespace rerez::bench
