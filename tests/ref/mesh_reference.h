// mesh_reference.h: plain references of the vertex interleaving and index rebasing jobs.
//
// Each runs the job's steps for indices [begin, end) in ascending order, one element at a time,
// through the views of the record it is given (so a test points a copy of the record at its own
// copy of the outputs).
#pragma once

#include <cstdint>

#include "rerez/rerez.h"

namespace rerez::ref {

void InterleaveVertices(const VertexInterleaveJob& job, int32_t begin, int32_t end);

void RebaseIndices(const IndexRebase16Job& job, int32_t begin, int32_t end);
void RebaseIndices(const IndexRebase16To32Job& job, int32_t begin, int32_t end);
void RebaseIndices(const IndexRebase32Job& job, int32_t begin, int32_t end);

}  // namespace rerez::ref
