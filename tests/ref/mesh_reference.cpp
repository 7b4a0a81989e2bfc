// mesh_reference.cpp: the mesh jobs written out step by step.
#include "tests/ref/mesh_reference.h"

#include <cstring>

namespace rerez::ref {
namespace {

// Rebuilds the outputs of the mesh jobs element by element, moving bytes through strided views.
// Vertex attributes are copied without conversion into three output streams, with default bytes
// for absent optional inputs, while indices are widened, offset by the base vertex and cut to the
// destination width. Each entry point handles elements begin up to but not including end, so a job
// can be run in ranges.
unsigned char* At(const StridedView& view, int32_t i) {
  return static_cast<unsigned char*>(view.base) + int64_t{i} * int64_t{view.stride};
}

// Presence is decided by length alone; the base pointer is not consulted.
bool Present(const StridedView& view) { return view.length != 0; }

// n bytes of element i of an optional input, or the default bytes when it is absent
void Fetch(const StridedView& view, int32_t i, const void* fallback, size_t n, unsigned char* out) {
  std::memcpy(out, Present(view) ? At(view, i) : fallback, n);
}

template <class Source, class Dest, class Job>
void Rebase(const Job& job, int32_t begin, int32_t end) {
  for (int32_t i = begin; i < end; ++i) {
    Source s;
    // Copying bytes lets an index sit at an unaligned address.
    std::memcpy(&s, At(job.source, i), sizeof s);
    // unsigned arithmetic in 64 bits, then kept to the destination's width
    const uint64_t sum = uint64_t{s} + uint64_t{job.baseVertex};
    // A 16-bit destination wraps: 65535 plus base 2 is 65537, stored as 1, while a 32-bit one
    // keeps 65537.
    const Dest d = static_cast<Dest>(sum % (uint64_t{1} << (8 * sizeof(Dest))));
    std::memcpy(At(job.destination, i), &d, sizeof d);
  }
}

}  // namespace

void InterleaveVertices(const VertexInterleaveJob& job, int32_t begin, int32_t end) {
  const float zeros3[3] = {0, 0, 0};
  const float zeros2[2] = {0, 0};
  const float ones4[4] = {1, 1, 1, 1};
  const unsigned char zeroBytes[16] = {};
  for (int32_t i = begin; i < end; ++i) {
    unsigned char p[12], n[12], t[8], c[16], a8[8], a16[16];
    std::memcpy(p, At(job.positions, i), 12);
    Fetch(job.normals, i, zeros3, 12, n);
    unsigned char* s0 = At(job.stream0, i);
    // This stream is written before texCoords and colors are read, so if the views overlap, those
    // reads see the new bytes.
    std::memcpy(s0, p, 12);
    std::memcpy(s0 + 12, n, 12);
    Fetch(job.texCoords, i, zeros2, 8, t);
    Fetch(job.colors, i, ones4, 16, c);
    unsigned char* s1 = At(job.stream1, i);
    std::memcpy(s1, c, 16);
    std::memcpy(s1 + 16, t, 8);
    Fetch(job.attribute8, i, zeroBytes, 8, a8);
    Fetch(job.attribute16, i, zeroBytes, 16, a16);
    unsigned char* s2 = At(job.stream2, i);
    // The 16-byte attribute comes first, at offset 0, and the 8-byte one follows at 16.
    std::memcpy(s2, a16, 16);
    std::memcpy(s2 + 16, a8, 8);
  }
}

void RebaseIndices(const IndexRebase16Job& job, int32_t begin, int32_t end) {
  Rebase<uint16_t, uint16_t>(job, begin, end);
}
void RebaseIndices(const IndexRebase16To32Job& job, int32_t begin, int32_t end) {
  Rebase<uint16_t, uint32_t>(job, begin, end);
}
void RebaseIndices(const IndexRebase32Job& job, int32_t begin, int32_t end) {
  Rebase<uint32_t, uint32_t>(job, begin, end);
}

}  // namespace rerez::ref
