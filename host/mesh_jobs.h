// mesh_jobs.h: the host's typed runners of the mesh jobs, which check the views they schedule over.
#pragma once

#include <cstdint>

#include "host/job_system.h"
#include "rerez/rerez.h"

namespace rerez::host {

// Runs the vertex interleaving kernel over vertices [0, vertexCount) in batches of batchSize. The
// three streams, the positions and every present optional input (length not 0) must hold at least
// vertexCount elements; a shorter view is a HostError, raised before the kernel runs.
void RunVertexInterleave(JobSystem& jobs, rerez_JobKernel kernel, VertexInterleaveJob& job, int32_t vertexCount,
                         int32_t batchSize);

// Runs an index rebasing kernel over indices [0, count) in batches of batchSize; source and
// destination must hold at least count elements, or the run is refused with a HostError.
void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase16Job& job, int32_t count, int32_t batchSize);
void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase16To32Job& job, int32_t count,
                    int32_t batchSize);
void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase32Job& job, int32_t count, int32_t batchSize);

}  // namespace rerez::host
