// primitives.h: the signal primitives of the lip-sync analysis, shared by every lip-sync kernel.
//
// Buffers are a pointer to contiguous floats plus a separate signed count; a count of 0 or less is
// an empty buffer. The caller owns and sizes every buffer; nothing here allocates, checks a length
// against a buffer or keeps state. Sums and maxima run in index order in single precision, rounded
// after every operation; element-wise loops give every element the scalar formula's result.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// true when the aCount floats from a and the bCount floats from b share memory. An out-of-place
// step reads the buffers as they stand, so where what it writes overlaps what later steps read,
// only the element-by-element loop gives the defined result and the vector path must not run.
inline bool Overlaps(const float* a, int32_t aCount, const float* b, int32_t bCount) {
  // as addresses: the buffers need not belong to one array
  const uintptr_t aBegin = reinterpret_cast<uintptr_t>(a);
  const uintptr_t bBegin = reinterpret_cast<uintptr_t>(b);
  return aCount > 0 && bCount > 0 && aBegin < bBegin + static_cast<uintptr_t>(bCount) * sizeof(float) &&
         bBegin < aBegin + static_cast<uintptr_t>(aCount) * sizeof(float);
}

// output[i] = input[(startIndex + i) % length] for i < length, the 32-bit sum and the truncating
// remainder. The caller keeps 0 <= startIndex and startIndex + length - 1 within int32; input and
// output are distinct buffers of length elements.
void UnwrapRingBuffer(const float* input, float* output, int32_t length, int32_t startIndex);

// output[i] = input[i * stride] for i < outputLength (a running 32-bit index), in increasing i,
// each step reading the buffers as they stand (so an output ahead of its input repeats samples).
// The caller keeps stride >= 0 and input holding (outputLength - 1) * stride + 1 elements; stride
// 0 fills with input[0].
void CopyStrided(const float* input, float* output, int32_t outputLength, int32_t stride);

// s = sum of data[i] * data[i] in index order, each product and each sum rounded; 0 when empty
float SumOfSquares(const float* data, int32_t length);

// The same sum taken a term at a time beside other work: TakeNext adds the next term, Finish adds
// the rest and gives SumOfSquares(data, length) bit for bit. Its additions form
// one dependent chain; interleaved with arithmetic that does not wait for it, the chain costs
// next to nothing, where on its own it takes three cycles a term.
struct SquaresInOrder {
  const float* data;
  int32_t length;
  int32_t next = 0;
  float sum = 0.0f;

  // the caller knows next < length
  void TakeNext() {
    const float square = data[next] * data[next];
    sum = sum + square;
    ++next;
  }
  float Finish() {
    while (next < length) TakeNext();
    return sum;
  }
};

// sqrt(SumOfSquares / (float)length): NaN for length 0, -0 for a negative length
float RootMeanSquare(const float* data, int32_t length);

// sqrt(SumOfSquares); 0 when empty
float EuclideanNorm(const float* data, int32_t length);

// the largest |data[i]|, NaN elements skipped; 0 when empty or all NaN
float MaxAbsolute(const float* data, int32_t length);

// scales data so that its peak magnitude becomes value; a peak below 2^-23 leaves data unchanged
void NormalizeToPeak(float* data, int32_t length, float value);

// output[i] = input[i] - input[i - 1] * coefficient for i = 1 .. length - 1 in increasing order,
// each step reading the buffers as they stand; output[0] is not written. With output == input
// this is the recursion y[i] = x[i] - coefficient * y[i - 1]. Any overlap is allowed.
void ApplyPreEmphasis(float* output, const float* input, int32_t length, float coefficient);

// data[i] = 10 * log10(data[i]) in place; no floor: 0 gives -inf, negatives and NaN give NaN
void PowerToDecibels(float* data, int32_t length);

// k * ln(hz / 700 + 1) with k = 2595 when bit 0 of use2595 is set, else 1127 (natural log for both)
float HzToMel(float hz, uint8_t use2595);

// (exp(mel / k) - 1) * 700 with k as in HzToMel; inverts it up to rounding
float MelToHz(float mel, uint8_t use2595);

// output[i] = input[i0] + (input[i1] - input[i0]) * t with x = (float)i * step, i0 = floor(x),
// i1 = min(i0 + 1, inputLength - 1), t = x - i0, in increasing i, each step reading the buffers as
// they stand. The caller keeps step >= 0 and (outputLength - 1) * step < inputLength, so no
// sample beyond the input is read.
void ResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength,
                    float step);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
