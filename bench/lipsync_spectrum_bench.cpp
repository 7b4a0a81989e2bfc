// lipsync_spectrum_bench.cpp: the FFT and the mel filter bank per build beside plain scalar loops.
//
// FFT at the analysis lengths 341 and 372 and at 512 and 1024; the mel bank with 30 channels over
// spectra of 341 and 512 bins at 16000 Hz. Each runs as the SSE2 kernel, the AVX2 kernel and a plain
// scalar loop of the same recursion compiled here (libm's cosf and sinf, baseline ISA, no fusion,
// the same scratch calls to the host), all through a function pointer, so the ratios come out of
// one run. "FFT/scratchOnly" makes only the transform's host calls (four zero-filled halves per
// level, taken and released in the kernel's order) with no arithmetic: the part of the cost that
// the scratch contract fixes. Inputs cycle through four blocks; "checksum" is the mean of one result
// value per input block, so a change beyond the last bits between variants means a changed result.
// "FFT/fftw_r2c" (where FFTW is found when configuring) is FFTW's single-precision real-to-complex
// transform of the same length, planned once outside the timing: a cost anchor, not the same
// computation (it knows its input is real, and takes no scratch from the host).
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/plain_lipsync.h"

#if REREZ_BENCH_FFTW
#include <fftw3.h>
#endif

namespace rerez::bench {
namespace {

namespace entries = host::entries;

constexpr int32_t kFftLengths[] = {341, 372, 512, 1024};
constexpr int32_t kMelLengths[] = {341, 512};
constexpr int32_t kMelChannels = 30;
constexpr float kAnalysisRate = 16000.0f;
constexpr int kBlocks = 4;

enum class Variant { Sse2, Avx2, Scalar };

const char* VariantName(Variant variant) {
  return variant == Variant::Sse2 ? "sse2" : variant == Variant::Avx2 ? "avx2" : "scalar";
}

// ---- the plain loops ----------------------------------------------------------------------------

float* TakeHalf(int32_t count) {
  const int64_t bytes = int64_t{count} * 4;
  void* block = host::MallocTrackedService(bytes, 4, REREZ_ALLOCATOR_TEMP, 0);
  std::memset(block, 0, static_cast<size_t>(bytes));
  return static_cast<float*>(block);
}

void GiveHalf(float* block) { host::FreeTrackedService(block, REREZ_ALLOCATOR_TEMP); }

// the plain recursion, with the kernel's scratch calls to the host
void ScalarFft(float* re, float* im, int32_t n) { PlainFft(re, im, n, PlainScratch{&TakeHalf, &GiveHalf}); }

// the transform's host calls alone
void ScratchOnlyFft(float* re, float* im, int32_t n) {
  if (n < 2) return;
  const int32_t h = n >> 1;
  float* halves[4] = {TakeHalf(h), TakeHalf(h), TakeHalf(h), TakeHalf(h)};
  ScratchOnlyFft(re, im, h);
  ScratchOnlyFft(re, im, h);
  for (float* half : halves) host::FreeTrackedService(half, REREZ_ALLOCATOR_TEMP);
}

// ---- registration -------------------------------------------------------------------------------

std::vector<std::vector<float>> MakeBlocks(int32_t n, float scale, float offset) {
  std::mt19937 random(4321u + static_cast<uint32_t>(n));
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<std::vector<float>> blocks(kBlocks, std::vector<float>(static_cast<size_t>(n)));
  for (auto& block : blocks)
    for (float& x : block) x = sample(random) * scale + offset;
  return blocks;
}

// The host is loaded when the first benchmark runs, not while benchmarks are registered: static
// initialisers of other files (the host's service table among them) may not have run yet then.
template <class Entry>
typename Entry::Fn KernelOf(Variant variant, typename Entry::Fn scalar) {
  if (variant == Variant::Scalar) return scalar;
  return TheHost().Fn<Entry>(variant == Variant::Avx2 ? Build::Avx2 : Build::Sse2);
}

// the mean of the last result of each input block: the same in every variant up to the last bits
double Checksum(const double (&results)[kBlocks]) {
  double sum = 0;
  for (double r : results) sum += r;
  return sum / kBlocks;
}

void RegisterFft(const std::string& label, Variant variant, entries::FFT::Fn scalar, int32_t n) {
  benchmark::RegisterBenchmark(label.c_str(), [variant, scalar, n](benchmark::State& state) {
    AddContext();
    const entries::FFT::Fn fn = KernelOf<entries::FFT>(variant, scalar);
    const auto blocks = MakeBlocks(n, 1.0f, 0.0f);
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    double results[kBlocks] = {};
    int64_t iteration = 0;
    for (auto _ : state) {
      const int which = static_cast<int>(iteration++ % kBlocks);
      std::memcpy(re.data(), blocks[static_cast<size_t>(which)].data(), sizeof(float) * static_cast<size_t>(n));
      std::memset(im.data(), 0, sizeof(float) * static_cast<size_t>(n));
      fn(re.data(), im.data(), n);
      results[which] = re[1] + im[static_cast<size_t>(n) / 3];
      benchmark::ClobberMemory();
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["checksum"] = Checksum(results);
  });
}

void RegisterMel(const std::string& label, Variant variant, int32_t n) {
  benchmark::RegisterBenchmark(label.c_str(), [variant, n](benchmark::State& state) {
    AddContext();
    const entries::MelFilterBank::Fn fn = KernelOf<entries::MelFilterBank>(variant, PlainMelFilterBank);
    const auto spectra = MakeBlocks(n, 20.0f, 20.0f);  // magnitudes: non-negative
    std::vector<float> mel(kMelChannels);
    double results[kBlocks] = {};
    int64_t iteration = 0;
    for (auto _ : state) {
      const int which = static_cast<int>(iteration++ % kBlocks);
      fn(spectra[static_cast<size_t>(which)].data(), mel.data(), n, kMelChannels, kAnalysisRate);
      results[which] = mel[kMelChannels / 2];
      benchmark::ClobberMemory();
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["checksum"] = Checksum(results);
  });
}

#if REREZ_BENCH_FFTW
void RegisterFftw(int32_t n) {
  benchmark::RegisterBenchmark(("FFT/fftw_r2c/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
    AddContext();
    const auto blocks = MakeBlocks(n, 1.0f, 0.0f);
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    double results[kBlocks] = {};
    int64_t iteration = 0;
    for (auto _ : state) {
      const int which = static_cast<int>(iteration++ % kBlocks);
      std::memcpy(in, blocks[static_cast<size_t>(which)].data(), sizeof(float) * static_cast<size_t>(n));
      fftwf_execute(plan);
      // the two values of the transform's checksum; they agree where the length is a power of two
      results[which] = out[1][0] + out[n / 3][1];
      benchmark::ClobberMemory();
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["checksum"] = Checksum(results);
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
  });
}
#endif

[[maybe_unused]] const bool kRegistered = [] {
  for (int32_t n : kFftLengths) {
    for (Variant variant : {Variant::Sse2, Variant::Avx2, Variant::Scalar}) {
      if (variant == Variant::Avx2 && !BuildRuns(Build::Avx2)) continue;
      RegisterFft(std::string("FFT/") + VariantName(variant) + "/" + std::to_string(n), variant, ScalarFft, n);
    }
    RegisterFft("FFT/scratchOnly/" + std::to_string(n), Variant::Scalar, ScratchOnlyFft, n);
#if REREZ_BENCH_FFTW
    RegisterFftw(n);
#endif
  }
  for (int32_t n : kMelLengths) {
    for (Variant variant : {Variant::Sse2, Variant::Avx2, Variant::Scalar}) {
      if (variant == Variant::Avx2 && !BuildRuns(Build::Avx2)) continue;
      RegisterMel(std::string("MelFilterBank/") + VariantName(variant) + "/" + std::to_string(n), variant, n);
    }
  }
  return true;
}();

}  // namespace
}  // namespace rerez::bench
