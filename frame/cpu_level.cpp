// cpu_level.cpp: CPUID/XGETBV detection and the level table.
#include "frame/cpu_level.h"

#include <cpuid.h>
#include <stdlib.h>
#include <string.h>

namespace rerez {
namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// leaf 1 ECX
constexpr uint32_t kSse3 = Bit(0);
constexpr uint32_t kFma = Bit(12);
constexpr uint32_t kSse41 = Bit(19);
constexpr uint32_t kSse42 = Bit(20);
constexpr uint32_t kPopcnt = Bit(23);
constexpr uint32_t kOsxsave = Bit(27);
constexpr uint32_t kAvx = Bit(28);
constexpr uint32_t kF16c = Bit(29);
// leaf 1 EDX
constexpr uint32_t kSse2 = Bit(26);
// leaf 7 EBX
constexpr uint32_t kAvx2 = Bit(5);
// XCR0: SSE and AVX register state saved by the operating system
constexpr uint64_t kXcr0SseAvx = (1u << 1) | (1u << 2);

// True only when every bit of the mask is set, so one call can require several features together.
bool Has(uint32_t reg, uint32_t bits) { return (reg & bits) == bits; }

}  // namespace

// Levels are cumulative: a missing feature caps the result whatever else is present. With AVX2 but
// no POPCNT, level4 is false and the answer is 3.
int CpuFeatureLevel(const CpuRegisters& r) {
  if (r.highestBasicLeaf == 0) return 0;
  // The processor's AVX bit is not enough: unless the operating system enables both register
  // states, AVX instructions fault. An xcr0 of 3 has bit 1 but lacks bit 2, so avx is false.
  const bool avx = Has(r.leaf1Ecx, kOsxsave | kAvx) && (r.xcr0 & kXcr0SseAvx) == kXcr0SseAvx;
  const bool avx2 = r.highestBasicLeaf >= 7 && Has(r.leaf7Ebx, kAvx2) && avx;
  const bool sse2 = Has(r.leaf1Edx, kSse2);
  const bool level2 = sse2 && Has(r.leaf1Ecx, kSse3);
  const bool level3 = level2 && Has(r.leaf1Ecx, kSse41);
  const bool level4 = level3 && Has(r.leaf1Ecx, kSse42 | kPopcnt);
  const bool level5 = level4 && avx;
  // FMA and F16C count here because the avx2 build is compiled with both enabled; without either,
  // the level stays 5 and the SSE2 build runs.
  const bool level6 = level5 && avx2 && Has(r.leaf1Ecx, kFma | kF16c);
  // SSSE3 is required at no level
  if (level6) return 6;
  if (level5) return 5;
  if (level4) return 4;
  if (level3) return 3;
  if (level2) return 2;
  return sse2 ? 1 : 0;
}

CpuRegisters DetectCpuRegisters() {
  CpuRegisters r;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  r.highestBasicLeaf = eax;
  if (r.highestBasicLeaf == 0) return r;
  __cpuid(1, eax, ebx, ecx, edx);
  r.leaf1Ecx = ecx;
  r.leaf1Edx = edx;
  // XGETBV faults unless the operating system has enabled it (OSXSAVE)
  if (Has(r.leaf1Ecx, kOsxsave)) {
    uint32_t xcr0Low = 0, xcr0High = 0;
    // ECX = 0 selects XCR0, returned split across EDX:EAX.
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    r.xcr0 = (static_cast<uint64_t>(xcr0High) << 32) | xcr0Low;
  }
  if (r.highestBasicLeaf >= 7) {
    // Leaf 7 takes a sub-leaf in ECX, hence the count form.
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    r.leaf7Ebx = ebx;
  }
  return r;
}

bool BaselineForced() {
  const char* forced = getenv("REREZ_FORCE_BUILD");
  // The match is exact and case-sensitive; any other value is ignored.
  return forced != nullptr && strcmp(forced, "sse2") == 0;
}

bool ChoosesAvx2Build() { return CpuFeatureLevel(DetectCpuRegisters()) >= kAvx2Level && !BaselineForced(); }

}  // namespace rerez
