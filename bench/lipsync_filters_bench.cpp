// lipsync_filters_bench.cpp: the sinc low-pass, the Hamming window and the cosine transform, per build and as plain
// loops.
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "bench/plain_lipsync.h"

namespace rerez::bench {
namespace {

using host::entries::ApplyHammingWindow;
using host::entries::CosineTransform;
using host::entries::SincLowPassFilter;

// the analysis block at 48 kHz and 44.1 kHz with its tap count; the windowed block after
// decimation and before it; the mel channel counts of the cepstra
struct ConvolutionSize {
  int32_t length;
  int32_t taps;
};
constexpr ConvolutionSize kConvolutions[] = {{1024, 298}, {1024, 274}};
constexpr int32_t kWindows[] = {341, 1024};
constexpr int32_t kTransforms[] = {30, 40};
constexpr float kCutoff = 0.15625f;

// a voiced-sounding block: a few harmonics of a varying pitch under a little noise
std::vector<float> Samples(int32_t count, uint32_t seed) {
  std::minstd_rand noise(seed);
  const double pitch = 0.004 + 0.001 * (seed % 7);
  std::vector<float> samples(count);
  for (int32_t i = 0; i < count; ++i) {
    double v = 0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * pitch * h * i) / h;
    samples[i] = static_cast<float>(0.4 * v + 0.05 * (static_cast<double>(noise()) / noise.max() - 0.5));
  }
  return samples;
}

double Checksum(const std::vector<float>& values) {
  double sum = 0;
  for (float v : values) sum += v;
  return sum;
}

// the input varies between repetitions among a few blocks; the output keeps accumulating, as
// the filter adds to it, and is reset outside the timing
template <class Run>
void RunConvolution(benchmark::State& state, ConvolutionSize size, Run run) {
  AddContext();
  std::vector<float> inputs[4];
  for (uint32_t b = 0; b < 4; ++b) inputs[b] = Samples(size.length, 1 + b);
  std::vector<float> output(size.length, 0.0f);
  std::vector<float> kernel(size.taps);
  size_t round = 0;
  for (auto _ : state) {
    run(output.data(), size.length, inputs[round++ & 3].data(), kernel.data(), size.taps, kCutoff);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
    if ((round & 255) == 0) {
      state.PauseTiming();
      std::fill(output.begin(), output.end(), 0.0f);
      state.ResumeTiming();
    }
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["taps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * size.length * size.taps,
                                                benchmark::Counter::kIsRate);
  // one more call on the first block into a zeroed output, so every variant sums the same thing
  std::fill(output.begin(), output.end(), 0.0f);
  run(output.data(), size.length, inputs[0].data(), kernel.data(), size.taps, kCutoff);
  state.counters["checksum"] = Checksum(output);
}

// the window is applied to a fresh copy each time, inside the timing: the copy is a memcpy of
// the block, small beside the cosines
template <class Run>
void RunWindow(benchmark::State& state, int32_t length, Run run) {
  AddContext();
  const std::vector<float> block = Samples(length, 7);
  std::vector<float> data(length);
  for (auto _ : state) {
    std::copy(block.begin(), block.end(), data.begin());
    run(data.data(), length);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * length, benchmark::Counter::kIsRate);
  state.counters["checksum"] = Checksum(data);
}

template <class Run>
void RunTransform(benchmark::State& state, int32_t length, Run run) {
  AddContext();
  std::vector<float> inputs[4];
  for (uint32_t b = 0; b < 4; ++b) inputs[b] = Samples(length, 11 + b);
  std::vector<float> output(length);
  size_t round = 0;
  for (auto _ : state) {
    run(inputs[round++ & 3].data(), output.data(), length);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.counters["transforms/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  run(inputs[0].data(), output.data(), length);
  state.counters["checksum"] = Checksum(output);
}

const char* Variant(Build build) { return build == Build::Avx2 ? "avx2" : "sse2"; }

// The analysis job's convolution alone: 1024 samples through 298 taps keeping every third output
// (48 kHz to 16 kHz), or 274 taps keeping every output (44.1 kHz), on the phase-grouped input.
struct JobConvolution {
  const char* name;
  int32_t taps;
  int32_t step;
};
constexpr JobConvolution kJobConvolutions[] = {{"48k", 298, 3}, {"44.1k", 274, 1}};
constexpr int32_t kJobBlock = 1024;

using AddConvolutionFn = void (*)(float*, int32_t, const float*, const float*, int32_t, int32_t);

// the definition, one output at a time: taps in increasing order, each product rounded
void PlainAddConvolution(float* output, int32_t length, const float* input, const float* kernel, int32_t taps,
                         int32_t step) {
  for (int32_t k = 0; k < length; k += step)
    for (int32_t j = 0; j < taps && j <= k; ++j) output[k] = kernel[j] * input[k - j] + output[k];
}

// multiply-adds of one call: every computed output k sums min(k + 1, taps) products
double MultiplyAddsOf(const JobConvolution& c) {
  double count = 0;
  for (int32_t k = 0; k < kJobBlock; k += c.step) count += k + 1 < c.taps ? k + 1 : c.taps;
  return count;
}

// Beside each build's kernel, the build's arithmetic ceiling measured in the same run: "of peak"
// is the kernel's multiply-adds per second as a share of it.
void RunJobConvolution(benchmark::State& state, const JobConvolution& c, AddConvolutionFn run, double peak) {
  AddContext();
  const std::vector<float> samples = Samples(kJobBlock, 3);
  std::vector<float> kernel(static_cast<size_t>(c.taps));
  for (int32_t j = 0; j < c.taps; ++j) kernel[static_cast<size_t>(j)] = std::sin(0.01f * static_cast<float>(j + 1)) / (j + 1);
  std::vector<float> output(samples.size(), 0.0f);
  size_t round = 0;
  for (auto _ : state) {
    run(output.data(), kJobBlock, samples.data(), kernel.data(), c.taps, c.step);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
    if ((++round & 255) == 0) {
      state.PauseTiming();
      std::fill(output.begin(), output.end(), 0.0f);
      state.ResumeTiming();
    }
  }
  const double adds = MultiplyAddsOf(c) * static_cast<double>(state.iterations());
  state.counters["mul-adds/s"] = benchmark::Counter(adds, benchmark::Counter::kIsRate);
  if (peak > 0) state.counters["of peak"] = benchmark::Counter(adds / peak, benchmark::Counter::kIsRate);
  std::fill(output.begin(), output.end(), 0.0f);
  run(output.data(), kJobBlock, samples.data(), kernel.data(), c.taps, c.step);
  state.counters["checksum"] = Checksum(output);
}

void Register() {
  for (const Build build : {Build::Avx2, Build::Sse2}) {
    if (!BuildRuns(build)) continue;
    const auto sinc = TheHost().Fn<SincLowPassFilter>(build);
    const auto window = TheHost().Fn<ApplyHammingWindow>(build);
    const auto transform = TheHost().Fn<CosineTransform>(build);
    for (const ConvolutionSize size : kConvolutions)
      benchmark::RegisterBenchmark(("SincLowPass/" + std::string(Variant(build)) + "/" + std::to_string(size.length) +
                                    "x" + std::to_string(size.taps))
                                       .c_str(),
                                   [=](benchmark::State& s) { RunConvolution(s, size, sinc); });
    for (const int32_t length : kWindows)
      benchmark::RegisterBenchmark(
          ("HammingWindow/" + std::string(Variant(build)) + "/" + std::to_string(length)).c_str(),
          [=](benchmark::State& s) { RunWindow(s, length, window); });
    for (const int32_t length : kTransforms)
      benchmark::RegisterBenchmark(
          ("CosineTransform/" + std::string(Variant(build)) + "/" + std::to_string(length)).c_str(),
          [=](benchmark::State& s) { RunTransform(s, length, transform); });
  }
  for (const Build build : {Build::Avx2, Build::Sse2}) {
    if (!BuildRuns(build) || SeamHost() == nullptr) continue;
    const auto add = SeamHost()->library().Function<AddConvolutionFn>(SeamName("AddConvolution", build));
    const double peak = PeakMultiplyAddsPerSecond(build, 0.3);
    for (const JobConvolution& c : kJobConvolutions)
      benchmark::RegisterBenchmark(("JobConvolution/" + std::string(Variant(build)) + "/" + c.name).c_str(),
                                   [=](benchmark::State& s) { RunJobConvolution(s, c, add, peak); });
  }
  for (const JobConvolution& c : kJobConvolutions)
    benchmark::RegisterBenchmark(("JobConvolution/scalar/" + std::string(c.name)).c_str(),
                                 [=](benchmark::State& s) { RunJobConvolution(s, c, PlainAddConvolution, 0); });
  for (const ConvolutionSize size : kConvolutions)
    benchmark::RegisterBenchmark(
        ("SincLowPass/scalar/" + std::to_string(size.length) + "x" + std::to_string(size.taps)).c_str(),
        [=](benchmark::State& s) { RunConvolution(s, size, PlainSincLowPass); });
  for (const int32_t length : kWindows)
    benchmark::RegisterBenchmark(("HammingWindow/scalar/" + std::to_string(length)).c_str(),
                                 [=](benchmark::State& s) { RunWindow(s, length, PlainHammingWindow); });
  for (const int32_t length : kTransforms)
    benchmark::RegisterBenchmark(("CosineTransform/scalar/" + std::to_string(length)).c_str(),
                                 [=](benchmark::State& s) { RunTransform(s, length, PlainCosineTransform); });
}

const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
