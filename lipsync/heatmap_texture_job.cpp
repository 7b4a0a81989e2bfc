// heatmap_texture_job.cpp: HeatmapTextureJob, a grid of floats coloured through a cosine-shaped ramp.
#include "frame/kernels.h"
#include "frame/scratch.h"
#include "frame/simd_ints.h"
#include "lipsync/pixel_rgba32.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

// truncation toward zero for lanes well inside the int32 range, as the hue is; NaN stays NaN in a
// single lane and becomes -2^31 in a vector, which the ramp only ever subtracts from the same NaN
inline One TruncateSmall(One a) { return One{truncf(a.v)}; }
inline Vec TruncateSmall(Vec a) { return ToFloat(TruncateToInts(a)); }

// The ramp for lanes of values: hue h = 2.5 * (1 + cos(pi * t)) runs from 5 at minValue to 0 at
// maxValue; each unit of hue is one sector of the table below, with h >= 4 (and NaN) the
// half-intensity purple segment.
template <class V>
inline void StoreRamp(uint32_t* pixels, V value, V minValue, V range) {
  const V one = Set<V>(1.0f);
  const V two = Set<V>(2.0f);
  const V t = Div(Sub(value, minValue), range);
  const V c = Cos(Mul(t, Set<V>(3.1415927f)));
  const V h = Mul(Add(Mul(Sub(one, c), Set<V>(-0.5f)), one), Set<V>(5.0f));
  // h mod 2; h is a finite value in [0, 5] or NaN, so h - 2 * trunc(h / 2) is exact in single
  // precision and equals the double-precision evaluation rounded
  const V f = Select(Less(Abs(h), two), h, Sub(h, Mul(two, TruncateSmall(Mul(h, Set<V>(0.5f))))));
  const V x = Sub(one, Abs(Sub(f, one)));
  const V zero = Set<V>(0.0f);
  const V half = Set<V>(0.5f);
  const auto below1 = Less(h, one);
  const auto below2 = Less(h, two);
  const auto below3 = Less(h, Set<V>(3.0f));
  const auto below4 = Less(h, Set<V>(4.0f));
  //  h < 1: (1, X, 0)   [1, 2): (X, 1, 0)   [2, 3): (0, 1, X)   [3, 4): (0, X, 1)   else (X / 2, 0, 1 / 2)
  const V red = Select(below1, one, Select(below2, x, Select(below4, zero, Mul(half, x))));
  const V green = Select(below1, x, Select(below3, one, Select(below4, x, zero)));
  const V blue = Select(below2, zero, Select(below3, x, Select(below4, one, half)));
  StorePixels(pixels, red, green, blue, 255u);
}

}  // namespace

void RunHeatmapTextureJob(void* jobData, void*, void*, void*, int32_t) {
  const HeatmapTextureJob& job = *static_cast<const HeatmapTextureJob*>(jobData);
  const int32_t width = job.width;
  const int32_t height = job.height;
  if (height < 1 || width < 1) return;
  const float* values = ElementsOf<const float>(job.values);
  uint32_t* pixels = ElementsOf<uint32_t>(job.pixels);
  const float minValue = job.minValue;
  const float range = job.maxValue - minValue;
  // pixel y * width + x of the grid is pixel i of one run in memory order, so the rows need no
  // scalar remainder of their own: only the last pixels of the image run one at a time
  ForLanes(0, width * height, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    StoreRamp(pixels + i, Load<V>(values + i), Set<V>(minValue), Set<V>(range));
  });
}

}  // namespace rerez::REREZ_BUILD_NS
