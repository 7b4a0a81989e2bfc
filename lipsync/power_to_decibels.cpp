// power_to_decibels.cpp: PowerToDecibels, 10 * log10 of every element in place.
#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

// no floor and no offset: 0 becomes -inf and negatives NaN, and the cepstrum sees exactly that
void PowerToDecibels(float* data, int32_t length) {
  ForLanes(0, length, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    Store(data + i, Mul(Set<V>(10.0f), Log10(Load<V>(data + i))));
  });
}

}  // namespace algorithm

void PowerToDecibels(float* data, int32_t length) { algorithm::PowerToDecibels(data, length); }

}  // namespace rerez::REREZ_BUILD_NS
