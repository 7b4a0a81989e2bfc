// scratch_probes.cpp: the scratch-array creation and the NativeArray disposal rule, reachable by tests.
#include "frame/scratch.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" NativeArray CreateArrayProbe(int32_t count, int32_t elementSize) REREZ_SEAM("CreateArray");
extern "C" void DisposeProbe(NativeArray* array) REREZ_SEAM("Dispose");
extern "C" void FreeScratchProbe(void* buffer) REREZ_SEAM("FreeScratch");

NativeArray CreateArrayProbe(int32_t count, int32_t elementSize) { return CreateArray(count, elementSize); }

void DisposeProbe(NativeArray* array) { Dispose(*array); }

void FreeScratchProbe(void* buffer) { FreeScratch(buffer); }

}  // namespace rerez::REREZ_BUILD_NS
