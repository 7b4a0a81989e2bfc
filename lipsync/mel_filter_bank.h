// mel_filter_bank.h: folding a magnitude spectrum into triangular channels spaced evenly in mel.
#pragma once

#include <stdint.h>

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// Creates melSpectrum as a new zero-filled array of melDiv floats (label 2, the caller disposes
// it; whatever it held is overwritten without being disposed) and fills channel i with the sum of
// spectrum bins iB + 1 .. iE weighted by a triangle of unit area over [fB, fE] peaking at fC.
// Reads bins 1 .. spectrum.length / 2 only. The caller guarantees sampleRate > 0 and melDiv >= 0;
// melDiv 0 gives an empty, valid array.
void MelFilterBank(NativeArray& spectrum, NativeArray& melSpectrum, float sampleRate, int32_t melDiv);

// The same bank into a caller-supplied buffer of melDiv floats, for a spectrum of length floats;
// allocates nothing. melDiv < 1 writes nothing.
void MelFilterBank(const float* spectrum, float* melSpectrum, int32_t length, int32_t melDiv, float sampleRate);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
