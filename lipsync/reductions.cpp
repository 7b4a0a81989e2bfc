// reductions.cpp: SumOfSquares, RootMeanSquare, EuclideanNorm and MaxAbsolute, in index order.
#include <math.h>

#include "frame/kernels.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

// one running single-precision sum from index 0; partial sums per lane would change the volume
// that stored profiles were measured with, so these loops stay sequential
float SumOfSquares(const float* data, int32_t length) { return SquaresInOrder{data, length}.Finish(); }

// 0 / 0 is NaN for an empty block and 0 / negative is -0, whose root is -0
float RootMeanSquare(const float* data, int32_t length) {
  return sqrtf(SumOfSquares(data, length) / static_cast<float>(length));
}

float EuclideanNorm(const float* data, int32_t length) { return sqrtf(SumOfSquares(data, length)); }

float MaxAbsolute(const float* data, int32_t length) {
  float m = 0.0f;
  const auto step = [&](int32_t i) {
    const float a = fabsf(data[i]);
    if (a > m) m = a;  // false for NaN, so NaN elements are skipped
  };
  // still one comparison after another in index order; four per pass keep the loop's own
  // instructions off the chain of comparisons
  int32_t i = 0;
  for (; length - i >= 4; i += 4) {
    step(i);
    step(i + 1);
    step(i + 2);
    step(i + 3);
  }
  for (; i < length; ++i) step(i);
  return m;
}

}  // namespace algorithm

float RootMeanSquare(const float* data, int32_t length) { return algorithm::RootMeanSquare(data, length); }
float EuclideanNorm(const float* data, int32_t length) { return algorithm::EuclideanNorm(data, length); }
float MaxAbsolute(const float* data, int32_t length) { return algorithm::MaxAbsolute(data, length); }

}  // namespace rerez::REREZ_BUILD_NS
