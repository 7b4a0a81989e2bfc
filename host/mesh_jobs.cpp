// mesh_jobs.cpp: the typed mesh job runners and their view checks.
#include "host/mesh_jobs.h"

#include <string>

#include "host/host_error.h"

namespace rerez::host {
namespace {

void RequireElements(const char* job, const char* field, const StridedView& view, int32_t count) {
  if (count < 0) throw HostError(std::string(job) + ": negative element count " + std::to_string(count));
  if (view.length < count) {
    throw HostError(std::string(job) + ": " + field + " holds " + std::to_string(view.length) + " elements but " +
                    std::to_string(count) + " are scheduled");
  }
}

template <class Job>
void RunRebase(const char* name, JobSystem& jobs, rerez_JobKernel kernel, Job& job, int32_t count, int32_t batchSize) {
  RequireElements(name, "source", job.source, count);
  RequireElements(name, "destination", job.destination, count);
  jobs.RunParallelFor(kernel, &job, count, batchSize);
}

}  // namespace

void RunVertexInterleave(JobSystem& jobs, rerez_JobKernel kernel, VertexInterleaveJob& job, int32_t vertexCount,
                         int32_t batchSize) {
  const char* name = "VertexInterleaveJob";
  RequireElements(name, "stream0", job.stream0, vertexCount);
  RequireElements(name, "stream1", job.stream1, vertexCount);
  RequireElements(name, "stream2", job.stream2, vertexCount);
  RequireElements(name, "positions", job.positions, vertexCount);
  const struct {
    const char* field;
    const StridedView& view;
  } optional[] = {{"normals", job.normals},
                  {"texCoords", job.texCoords},
                  {"colors", job.colors},
                  {"attribute16", job.attribute16},
                  {"attribute8", job.attribute8}};
  for (const auto& input : optional) {
    if (input.view.length != 0) RequireElements(name, input.field, input.view, vertexCount);
  }
  jobs.RunParallelFor(kernel, &job, vertexCount, batchSize);
}

void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase16Job& job, int32_t count, int32_t batchSize) {
  RunRebase("IndexRebase16Job", jobs, kernel, job, count, batchSize);
}

void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase16To32Job& job, int32_t count,
                    int32_t batchSize) {
  RunRebase("IndexRebase16To32Job", jobs, kernel, job, count, batchSize);
}

void RunIndexRebase(JobSystem& jobs, rerez_JobKernel kernel, IndexRebase32Job& job, int32_t count, int32_t batchSize) {
  RunRebase("IndexRebase32Job", jobs, kernel, job, count, batchSize);
}

}  // namespace rerez::host
