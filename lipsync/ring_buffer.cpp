// ring_buffer.cpp: UnwrapRingBuffer, the ring's contents copied out oldest first.
#include "frame/kernels.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void UnwrapRingBuffer(const float* input, float* output, int32_t length, int32_t startIndex) {
  if (length <= 0) return;
  // (startIndex + i) % length steps through first .. length - 1, then 0 .. first - 1: two copies.
  // The caller keeps startIndex + length - 1 within int32, so the running sum never wraps.
  const int32_t first = startIndex % length;
  CopyStrided(input + first, output, length - first, 1);
  CopyStrided(input, output + (length - first), first, 1);
}

}  // namespace algorithm

void UnwrapRingBuffer(const float* input, float* output, int32_t length, int32_t startIndex) {
  algorithm::UnwrapRingBuffer(input, output, length, startIndex);
}

}  // namespace rerez::REREZ_BUILD_NS
