// kernels.h: declarations of every kernel of this build, expanded from the entry table.
//
// A direct-call kernel carries its exported name ("<id>_x64_sse2" or "<id>_avx2") as an asm label,
// so its definition is the export. Job kernels are plain functions; build_entries.cpp exports one
// wrapper per entry, since two entries may share a kernel.
#pragma once

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS {

#define REREZ_DECLARE_JOB(number, id, Name, Kernel, kind, services) \
  void Kernel(void* jobData, void* additionalData, void* patchData, void* ranges, int32_t jobIndex);
#define REREZ_DECLARE_FN(number, id, Kernel, services, Result, params) \
  REREZ_EXPORT Result Kernel params __asm__(REREZ_ASM_LABEL(id REREZ_BUILD_SUFFIX));
REREZ_ENTRIES(REREZ_DECLARE_JOB, REREZ_DECLARE_FN)
#undef REREZ_DECLARE_JOB
#undef REREZ_DECLARE_FN

// rerez.initialize's steps 2 to 4 for this build: binders, static initialisers, kernel addresses
void InitializeBuild(HostServiceResolver resolver, void** entryTable);

}  // namespace rerez::REREZ_BUILD_NS
