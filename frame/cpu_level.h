// cpu_level.h: the processor level that chooses the build.
//
// Compiled with baseline flags only. The level is a pure function of register values so that tests
// can feed it processors we do not have.
#pragma once

#include <stdint.h>

namespace rerez {

// What CPUID (leaves 0, 1 and 7 sub-leaf 0) and XGETBV(0) answered. Fields that the detection
// could not read (leaf 7 below a highest leaf of 7, XCR0 without OSXSAVE) are 0.
struct CpuRegisters {
  uint32_t highestBasicLeaf = 0;
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint32_t leaf7Ebx = 0;
  uint64_t xcr0 = 0;
};

// 0 (none of the features) to 6 (SSE2 .. SSE4.2, POPCNT, AVX, AVX2, FMA, F16C)
int CpuFeatureLevel(const CpuRegisters& registers);

// level 6 runs the AVX2 build; every other level the SSE2 build
constexpr int kAvx2Level = 6;

// Reads this processor's registers.
CpuRegisters DetectCpuRegisters();

// Whether REREZ_FORCE_BUILD=sse2 is set: the baseline build then runs on any processor (tools and
// benchmarks use it). It can never select a build the processor lacks.
bool BaselineForced();

// the build rerez.initialize chooses on this processor now: AVX2 at level 6 unless the baseline is
// forced. Hosts ask the same function.
bool ChoosesAvx2Build();

}  // namespace rerez
