// reductions.cpp: SumOfSquares, RootMeanSquare, EuclideanNorm (in index order) and MaxAbsolute.
#include <math.h>

#include "frame/kernels.h"
#include "frame/simd.h"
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

// The largest magnitude is the same whatever order it is looked for in: no magnitude is -0, and a
// NaN never qualifies (Max keeps the running peak when the new value is NaN, as a > m is false
// then). So whole vectors go at once, in two running peaks, and only the remainder one by one.
float MaxAbsolute(const float* data, int32_t length) {
  Vec peaks[2] = {Set<Vec>(0.0f), Set<Vec>(0.0f)};
  int32_t i = 0;
  for (; length - i >= 2 * kLanes; i += 2 * kLanes) {
    peaks[0] = Max(Abs(Load<Vec>(data + i)), peaks[0]);
    peaks[1] = Max(Abs(Load<Vec>(data + i + kLanes)), peaks[1]);
  }
  float lanes[kLanes];
  Store(lanes, Max(peaks[0], peaks[1]));
  float m = 0.0f;
  const auto take = [&m](float a) {
    if (a > m) m = a;  // false for NaN, so NaN elements are skipped
  };
  for (const float a : lanes) take(a);
  for (; i < length; ++i) take(fabsf(data[i]));
  return m;
}

}  // namespace algorithm

float RootMeanSquare(const float* data, int32_t length) { return algorithm::RootMeanSquare(data, length); }
float EuclideanNorm(const float* data, int32_t length) { return algorithm::EuclideanNorm(data, length); }
float MaxAbsolute(const float* data, int32_t length) { return algorithm::MaxAbsolute(data, length); }

}  // namespace rerez::REREZ_BUILD_NS
