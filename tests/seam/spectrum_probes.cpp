// spectrum_probes.cpp: both ways of the FFT, DownSample and the array-view MelFilterBank, reachable by tests.
#include "lipsync/down_sample.h"
#include "lipsync/fft.h"
#include "lipsync/mel_filter_bank.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

// Exposes the two FFT routines, the down-sampling and the mel filter bank so that tests can drive
// them one at a time. The two FFT entries share one signature, which lets a test give both the
// same input and compare the results. The other two take pointers to array views and dereference
// them at once, so neither pointer may be null.
extern "C" void FftByRecursionProbe(float* re, float* im, int32_t n) REREZ_SEAM("FFTByRecursion");
extern "C" void FftByLevelsProbe(float* re, float* im, int32_t n) REREZ_SEAM("FFTByLevels");
extern "C" void DownSampleProbe(NativeArray* input, NativeArray* output, int32_t sampleRate, int32_t targetSampleRate)
    REREZ_SEAM("DownSample");
extern "C" void MelFilterBankProbe(NativeArray* spectrum, NativeArray* melSpectrum, float sampleRate, int32_t melDiv)
    REREZ_SEAM("MelFilterBank");

// The two transforms take writable real and imaginary arrays and have no separate output
// parameter, so a caller comparing them needs a fresh copy of the input for the second call.
void FftByRecursionProbe(float* re, float* im, int32_t n) { algorithm::FFTByRecursion(re, im, n); }
void FftByLevelsProbe(float* re, float* im, int32_t n) { algorithm::FFTByLevels(re, im, n); }

void DownSampleProbe(NativeArray* input, NativeArray* output, int32_t sampleRate, int32_t targetSampleRate) {
  algorithm::DownSample(*input, *output, sampleRate, targetSampleRate);
}

void MelFilterBankProbe(NativeArray* spectrum, NativeArray* melSpectrum, float sampleRate, int32_t melDiv) {
  algorithm::MelFilterBank(*spectrum, *melSpectrum, sampleRate, melDiv);
}

}  // namespace rerez::REREZ_BUILD_NS
