// mesh_jobs.cpp: the typed mesh job runners and their view checks.
#include "host/mesh_jobs.h"

#include <cstdint>
#include <string>

#include "host/host_error.h"

namespace rerez::host {
namespace {

// Checks the views of a mesh job against the scheduled element count and only then hands the job
// to the parallel loop, so a refused run leaves the buffers untouched. Vertex interleaving tests
// its required views, then the optional inputs that are present, then each present input against
// each output stream for shared bytes. The index rebasing overloads go through one template that
// tests the lengths of source and destination.
void RequireElements(const char* job, const char* field, const StridedView& view, int32_t count) {
  if (count < 0) throw HostError(std::string(job) + ": negative element count " + std::to_string(count));
  if (view.length < count) {
    throw HostError(std::string(job) + ": " + field + " holds " + std::to_string(view.length) + " elements but " +
                    std::to_string(count) + " are scheduled");
  }
}

// Whether elements [0, count) of a (elementBytes each, stride apart) share a byte with those of b.
// Equal strides compare the offset between the two views within a stride; views whose spans meet
// with other strides are taken to overlap.
bool Overlap(const StridedView& a, int64_t aBytes, const StridedView& b, int64_t bBytes, int32_t count) {
  // An empty range touches no bytes, and count - 1 below would otherwise be negative.
  if (count <= 0) return false;
  // Gives the lowest byte and one past the highest. With a negative stride the first element lies
  // highest: base 1000, stride -16, 4 elements of 12 bytes end at 952, so the span is [952, 1012).
  auto span = [count](const StridedView& v, int64_t bytes, int64_t& low, int64_t& high) {
    const int64_t first = reinterpret_cast<intptr_t>(v.base), last = first + int64_t{count - 1} * v.stride;
    low = first < last ? first : last;
    high = (first < last ? last : first) + bytes;
  };
  int64_t aLow, aHigh, bLow, bHigh;
  span(a, aBytes, aLow, aHigh);
  span(b, bBytes, bLow, bHigh);
  // The spans are half-open, so views that merely touch end to end do not overlap.
  if (aHigh <= bLow || bHigh <= aLow) return false;
  // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
  // bits.
  const int64_t stride = a.stride < 0 ? -int64_t{a.stride} : a.stride;
  // The offset test below holds only if each element fits inside its stride, and the modulo needs
  // a stride other than 0, so these cases are answered first.
  if (a.stride != b.stride || stride < aBytes || stride < bBytes || stride == 0) return true;
  // b's elements start d bytes after a's within every stride
  const int64_t d = ((reinterpret_cast<intptr_t>(b.base) - reinterpret_cast<intptr_t>(a.base)) % stride + stride) % stride;
  // With stride 32, a of 12 bytes and b of 8, an offset of 12 is clear of a on both sides. An
  // offset of 28 exceeds 32 - 8, so b runs into a's next element. A b that starts 4 bytes before a
  // also has d = 28, as the modulo is brought back to a positive value.
  return d < aBytes || d > stride - bBytes;
}

// The job types differ only in their element widths here; name is used for error messages alone.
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
    // A length of 0 marks an absent input. Any other length must cover all vertices, so a partly
    // filled optional input is refused instead of being treated as absent.
    if (input.view.length != 0) RequireElements(name, input.field, input.view, vertexCount);
  }
  // the kernel reads several vertices before it writes: no input may share a byte with an output
  const struct {
    const char* field;
    const StridedView& view;
    // The bytes one element occupies, not its stride. Inputs and outputs with equal strides may
    // therefore share a buffer as long as each keeps to its own bytes within the stride.
    int64_t bytes;
  } inputs[] = {{"positions", job.positions, 12}, {"normals", job.normals, 12},       {"texCoords", job.texCoords, 8},
                {"colors", job.colors, 16},       {"attribute16", job.attribute16, 16}, {"attribute8", job.attribute8, 8}},
    outputs[] = {{"stream0", job.stream0, 24}, {"stream1", job.stream1, 24}, {"stream2", job.stream2, 24}};
  for (const auto& input : inputs) {
    // An absent input has no elements to compare, so its base and stride are ignored.
    if (input.view.length == 0) continue;
    for (const auto& output : outputs) {
      if (Overlap(input.view, input.bytes, output.view, output.bytes, vertexCount))
        throw HostError(std::string(name) + ": input " + input.field + " overlaps output " + output.field);
    }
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
