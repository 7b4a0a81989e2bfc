// utility_entries.cpp: NativeProbe, ReadMxcsr and WriteMxcsr.
#include <xmmintrin.h>

#include "frame/kernels.h"

namespace rerez::REREZ_BUILD_NS {

int32_t NativeProbe(void) { return 1; }

// MXCSR is per thread: these touch only the calling thread's register
int32_t ReadMxcsr(void) { return static_cast<int32_t>(_mm_getcsr()); }

void WriteMxcsr(int32_t value) { _mm_setcsr(static_cast<unsigned int>(value)); }

}  // namespace rerez::REREZ_BUILD_NS
