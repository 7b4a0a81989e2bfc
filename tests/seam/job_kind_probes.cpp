// job_kind_probes.cpp: kernels that only record what the kind B and kind C conventions hand them.
#include "frame/job_kinds.h"
#include "tests/seam/seam.h"
#include "tests/seam/probe_log.h"

namespace rerez::REREZ_BUILD_NS {

// Records which indices, and for kind C which access records, the iteration helpers deliver to a
// job body. The caller passes a ProbeLog as the job data, and both kernels append to it until
// kProbeCapacity is reached. The counters are plain integers, so a log must not be written by two
// threads at once.
extern "C" void KindBProbe(void* jobData, void*, void*, void* ranges, int32_t jobIndex) REREZ_SEAM("KindBProbe");
extern "C" void KindCProbe(void* jobData, void* additionalData, void*, void* ranges, int32_t jobIndex)
    REREZ_SEAM("KindCProbe");

void KindBProbe(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  ProbeLog& log = *static_cast<ProbeLog*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    ++log.batches;
    // The capacity test stops the entries but not the batch counter above, so batches stays exact
    // even when the log is full.
    for (int32_t i = begin; i < end && log.count < kProbeCapacity; ++i) {
      log.entries[log.count++] = ProbeEntry{jobIndex, i, {}, nullptr};
    }
  });
}

void KindCProbe(void* jobData, void* additionalData, void*, void* ranges, int32_t jobIndex) {
  ProbeLog& log = *static_cast<ProbeLog*>(jobData);
  ForEachTransform(additionalData, ranges, jobIndex, [&](int32_t userIndex, TransformAccess* access) {
    if (log.count < kProbeCapacity) log.entries[log.count++] = ProbeEntry{jobIndex, userIndex, *access, access};
  });
}

}  // namespace rerez::REREZ_BUILD_NS
