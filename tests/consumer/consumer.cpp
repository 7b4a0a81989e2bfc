// consumer.cpp: the host of consumer.c written in C++11, as an engine in C++ would: the resolver a
// lambda table, rerez_abort throwing. Usage: consumer_cpp [library file]; prints "ok".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "rerez/rerez_loader.h"

namespace {

// Loads the library through its loader header, calls three of its entries and turns the results
// into the exit code. main hands Resolve to rerez_Load, so the library can look up host functions
// by name: Abort and the allocator pair. The entries are called only between rerez_Load and
// rerez_Unload.
[[noreturn]] void Abort(const char* exceptionType, const char* message) {
  throw std::runtime_error(std::string(exceptionType) + ": " + message);
}

// Pairs with FreeTracked: operator new memory must go back through operator delete. Failure throws
// std::bad_alloc and never gives null.
void* MallocTracked(int64_t size, int32_t, int32_t, int32_t) { return ::operator new(static_cast<size_t>(size)); }
void FreeTracked(void* memory, int32_t) { ::operator delete(memory); }

void* Resolve(const char* serviceName) {
  struct Service {
    const char* name;
    void* address;
  };
  static const Service services[] = {
      {"rerez_abort", reinterpret_cast<void*>(&Abort)},
      {"Unity.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked", reinterpret_cast<void*>(&MallocTracked)},
      {"Unity.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked", reinterpret_cast<void*>(&FreeTracked)},
  };
  // The whole name must match; a work-stealing range, for one, resolves to null, and main runs no
  // job.
  for (const Service& s : services)
    if (std::strcmp(s.name, serviceName) == 0) return s.address;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  rerez_Library rerez;
  if (!rerez_Load(&rerez, argc > 1 ? argv[1] : REREZ_LIBRARY_FILE, &Resolve)) {
    std::fprintf(stderr, "consumer_cpp: %s\n", rerez.error);
    return 1;
  }
  std::vector<float> spectrum(8), data = {1, 0, 0, 0, 0, 0, 0, 0};
  rerez.MagnitudeSpectrum(data.data(), spectrum.data(), 8);
  bool ok = rerez.NativeProbe() == 1 && rerez.HzToMel(0.0f, 1) == 0.0f;
  // spectrum starts as zeros, so a call that wrote nothing fails here.
  for (float bin : spectrum) ok = ok && bin > 0.999f && bin < 1.001f;  // an impulse: every bin 1
  rerez_Unload(&rerez);
  if (!ok) {
    std::fprintf(stderr, "consumer_cpp: a result is wrong\n");
    return 1;
  }
  std::printf("ok %s\n", REREZ_VERSION_STRING);
  return 0;
}
