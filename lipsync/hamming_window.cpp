// hamming_window.cpp: the symmetric Hamming window, four or eight samples at a time.
#include "lipsync/hamming_window.h"

#include "frame/kernels.h"
#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void ApplyHammingWindow(float* data, int32_t length) {
  if (length <= 0) return;
  const float denominator = static_cast<float>(length - 1);
  ForLanes(0, length, [&](auto lane, int32_t i) {
    using V = decltype(lane);
    // the division first, then the product with 2pi
    const V theta = Mul(Div(IndexAsFloat<V>(i), Set<V>(denominator)), Set<V>(6.2831855f));
    const V weight = MulAdd(Cos(theta), Set<V>(-0.46f), Set<V>(0.54f));
    Store(data + i, Mul(weight, Load<V>(data + i)));
  });
}

}  // namespace algorithm

void ApplyHammingWindow(float* data, int32_t length) { algorithm::ApplyHammingWindow(data, length); }

}  // namespace rerez::REREZ_BUILD_NS
