// upper_halves.cpp: the AVX state component's in-use bit, read around a call.
#include "tests/support/upper_halves.h"

#include <cpuid.h>

#include <cstdint>

namespace rerez::test {
namespace {

uint64_t ReadXcr(uint32_t index) {
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
  return (uint64_t{high} << 32) | low;
}

constexpr uint64_t kAvxState = 1u << 2;  // the upper halves of ymm0-15 in XCR0 and in XINUSE

bool Observable() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  if ((ReadXcr(0) & kAvxState) == 0) return false;
  if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx)) return false;
  return (eax & (1u << 2)) != 0;  // XGETBV with ECX = 1 reports the state components in use
}

}  // namespace

bool UpperHalvesObservable() {
  static const bool observable = Observable();  // CPUID leaves a virtual machine on every call
  return observable;
}

bool UpperHalvesHeldToClear() {
#ifdef __OPTIMIZE__
  return UpperHalvesObservable();
#else
  return false;
#endif
}

void ClearUpperHalves() {
  if (UpperHalvesObservable()) __asm__ volatile("vzeroupper" ::: "memory");
}

bool UpperHalvesInUse() { return UpperHalvesObservable() && (ReadXcr(1) & kAvxState) != 0; }

bool LeavesUpperHalvesInUse(const std::function<void()>& run) {
  ClearUpperHalves();
  run();
  return UpperHalvesInUse();
}

}  // namespace rerez::test
