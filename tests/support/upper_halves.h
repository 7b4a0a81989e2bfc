// upper_halves.h: whether code leaves the upper halves of the ymm registers in use.
//
// With them in use (not known to be zero), every legacy-encoded SSE instruction that runs later
// pays for merging them, so a kernel that uses 256-bit registers must clear them (vzeroupper)
// before it returns to the engine.
#pragma once

#include <functional>

namespace rerez::test {

// whether the processor reports the state in use (XGETBV with ECX = 1, and AVX enabled)
bool UpperHalvesObservable();

// Whether kernels are held to leaving them clear: where they are observable and the build (the
// tests are compiled as the library is) is optimised. GCC inserts the vzeroupper before a
// function's return only among its optimisations (from -O2), and at -O0 each vector helper is a
// call of its own, so an unoptimised build of the library does not promise them clear.
bool UpperHalvesHeldToClear();

// Where observable: clears them (vzeroupper), and reads whether they are in use.
void ClearUpperHalves();
bool UpperHalvesInUse();

// Clears the upper halves, runs `run` and reads whether they are in use right after it returns.
// Nothing between the code under test and the reading may clear them, so `run` should call the
// kernel directly rather than through library functions such as memcpy, which end with vzeroupper.
bool LeavesUpperHalvesInUse(const std::function<void()>& run);

}  // namespace rerez::test
