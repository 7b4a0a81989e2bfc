// primitives_seams.cpp: test-only exports of the primitives that have no entry of their own.
#include "lipsync/primitives.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" float SumOfSquaresSeam(const float* data, int32_t length) REREZ_SEAM("SumOfSquares");

float SumOfSquaresSeam(const float* data, int32_t length) { return algorithm::SumOfSquares(data, length); }

}  // namespace rerez::REREZ_BUILD_NS
