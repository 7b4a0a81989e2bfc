// mel_filter_bank.cpp: MelFilterBank in its two forms, the array-view one and the direct call.
#include "lipsync/mel_filter_bank.h"

#include <math.h>

#include "frame/kernels.h"
#include "frame/scratch.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

namespace {

// the bank over a spectrum whose bins 1 .. half are read; half is n / 2 of a length-n spectrum
void FillBank(const float* spectrum, float* melSpectrum, int32_t half, int32_t melDiv, float sampleRate) {
  constexpr uint8_t kMelScale = 0;  // 1127 * ln(1 + hz / 700)
  const float fMax = sampleRate * 0.5f;
  const float melMax = HzToMel(fMax, kMelScale);
  // n / 2 in integers: for an odd n the bin width is fMax / ((n - 1) / 2), not sampleRate / n;
  // for n < 2 it is infinite, every limit is 0 and every channel stays 0
  const float df = fMax / static_cast<float>(half);
  const float dMel = melMax / static_cast<float>(melDiv + 1);
  // the edges of channel i are mel points i, i + 1 and i + 2, so channel i + 1 shares two of them:
  // each point is converted once, from the same (float)k * dMel, which gives the same hertz as
  // converting it for every channel that uses it
  float fB = MelToHz(0.0f * dMel, kMelScale);
  float fC = MelToHz(1.0f * dMel, kMelScale);
  for (int32_t i = 0; i < melDiv; ++i) {
    const float fE = MelToHz(static_cast<float>(i + 2) * dMel, kMelScale);
    // the lower edge rounds up and its own bin is skipped, the centre rounds to nearest (ties to
    // even), the upper edge rounds down; a bin just below the true centre can then take the
    // falling side with a weight above 1, and stored profiles were made with that shape
    const int32_t iB = static_cast<int32_t>(ceilf(fB / df));
    const int32_t iC = static_cast<int32_t>(rintf(fC / df));
    const int32_t iE = static_cast<int32_t>(floorf(fE / df));
    const float h = (fE - fB) * 0.5f;
    // the terms are computed a vector at a time and summed one by one in bin order
    float sum = 0.0f;
    ForLanes(iB + 1, iE + 1, [&](auto lanes, int32_t j) {
      using V = decltype(lanes);
      const V f = Mul(IndexAsFloat<V>(j), Set<V>(df));
      const V rising = Div(Sub(f, Set<V>(fB)), Set<V>(fC - fB));
      const V falling = Div(Sub(Set<V>(fE), f), Set<V>(fE - fC));
      // j < iC as integers: (float)(j - iC) keeps the sign exactly, where (float)j and (float)iC
      // may round together past 2^24
      const V weight = Select(Less(IndexAsFloat<V>(j - iC), Set<V>(0.0f)), rising, falling);
      sum = AddLanesInOrder(sum, Mul(Div(weight, Set<V>(h)), Load<V>(spectrum + j)));
    });
    melSpectrum[i] = sum;
    fB = fC;
    fC = fE;
  }
}

}  // namespace

void MelFilterBank(NativeArray& spectrum, NativeArray& melSpectrum, float sampleRate, int32_t melDiv) {
  melSpectrum = CreateFloats(melDiv);
  // the length shifted as unsigned; the same n / 2 as the direct call for every valid length
  const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(spectrum.length) >> 1);
  FillBank(ElementsOf<const float>(spectrum), ElementsOf<float>(melSpectrum), half, melDiv, sampleRate);
}

void MelFilterBank(const float* spectrum, float* melSpectrum, int32_t length, int32_t melDiv, float sampleRate) {
  if (melDiv < 1) return;
  FillBank(spectrum, melSpectrum, length / 2, melDiv, sampleRate);
}

}  // namespace algorithm

void MelFilterBank(const float* spectrum, float* melSpectrum, int32_t length, int32_t melDiv, float sampleRate) {
  algorithm::MelFilterBank(spectrum, melSpectrum, length, melDiv, sampleRate);
}

}  // namespace rerez::REREZ_BUILD_NS
