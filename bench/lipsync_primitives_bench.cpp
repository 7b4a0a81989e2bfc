// lipsync_primitives_bench.cpp: the signal primitives per build beside plain scalar loops.
//
// Every primitive runs on 1024 and 65536 floats as the SSE2 kernel, the AVX2 kernel and a plain
// loop of the same arithmetic compiled here (baseline ISA, no fusion), all called through a
// function pointer, so the ratios come out of one run. "checksum" is the mean of one result value
// per iteration; a change of it between variants beyond the last bits means a changed result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace rerez::bench {
namespace {

namespace entries = host::entries;

constexpr int32_t kSizes[] = {1024, 65536};
constexpr float kPreEmphasis = 0.97f;
// 44.1 kHz to 16 kHz, the resampling the analysis does
constexpr float kResampleStep = 44100.0f / 16000.0f;

enum class Variant { Sse2, Avx2, Scalar };

// ---- the plain loops ----------------------------------------------------------------------------

void ScalarUnwrapRingBuffer(const float* input, float* output, int32_t length, int32_t startIndex) {
  for (int32_t i = 0; i < length; ++i) output[i] = input[(startIndex + i) % length];
}

void ScalarCopyStrided(const float* input, float* output, int32_t outputLength, int32_t stride) {
  for (int32_t i = 0; i < outputLength; ++i) output[i] = input[i * stride];
}

float ScalarSumOfSquares(const float* data, int32_t length) {
  float s = 0;
  for (int32_t i = 0; i < length; ++i) s = s + data[i] * data[i];
  return s;
}

float ScalarRootMeanSquare(const float* data, int32_t length) {
  return std::sqrt(ScalarSumOfSquares(data, length) / static_cast<float>(length));
}

float ScalarEuclideanNorm(const float* data, int32_t length) { return std::sqrt(ScalarSumOfSquares(data, length)); }

float ScalarMaxAbsolute(const float* data, int32_t length) {
  float m = 0;
  for (int32_t i = 0; i < length; ++i) {
    const float a = std::fabs(data[i]);
    if (a > m) m = a;
  }
  return m;
}

void ScalarNormalizeToPeak(float* data, int32_t length, float value) {
  const float m = ScalarMaxAbsolute(data, length);
  if (length <= 0 || m < 1.1920929e-7f) return;
  const float s = value / m;
  for (int32_t i = 0; i < length; ++i) data[i] = data[i] * s;
}

void ScalarApplyPreEmphasis(float* output, const float* input, int32_t length, float coefficient) {
  for (int32_t i = 1; i < length; ++i) output[i] = input[i] - input[i - 1] * coefficient;
}

void ScalarPowerToDecibels(float* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i) data[i] = 10.0f * std::log10(data[i]);
}

float ScalarHzToMel(float hz, uint8_t use2595) { return ((use2595 & 1) ? 2595.0f : 1127.0f) * std::log(hz / 700.0f + 1.0f); }

float ScalarMelToHz(float mel, uint8_t use2595) {
  return (std::exp(mel / ((use2595 & 1) ? 2595.0f : 1127.0f)) - 1.0f) * 700.0f;
}

void ScalarResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength, float step) {
  for (int32_t i = 0; i < outputLength; ++i) {
    const float x = static_cast<float>(i) * step;
    const int32_t i0 = static_cast<int32_t>(std::floor(x));
    const int32_t i1 = std::min(i0 + 1, inputLength - 1);
    const float t = x - static_cast<float>(i0);
    output[i] = input[i0] + (input[i1] - input[i0]) * t;
  }
}

// ---- registration -------------------------------------------------------------------------------

// what one iteration works on: a source block (with room for strided and resampled reads) and an
// output block of n floats
struct Buffers {
  int32_t n;
  std::vector<float> input;
  std::vector<float> output;
};

Buffers MakeBuffers(int32_t n) {
  std::mt19937 random(1234u + static_cast<uint32_t>(n));
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  Buffers b{n, std::vector<float>(static_cast<size_t>(n) * 3), std::vector<float>(static_cast<size_t>(n))};
  for (float& x : b.input) x = sample(random);
  return b;
}

const char* VariantName(Variant variant) {
  return variant == Variant::Sse2 ? "sse2" : variant == Variant::Avx2 ? "avx2" : "scalar";
}

// call(fn, buffers, iteration) runs the primitive once and returns one value of its result
template <class Entry, class Call>
void Register(const char* name, typename Entry::Fn scalar, Call call) {
  for (int32_t n : kSizes) {
    for (Variant variant : {Variant::Sse2, Variant::Avx2, Variant::Scalar}) {
      if (variant == Variant::Avx2 && !BuildRuns(Build::Avx2)) continue;
      const typename Entry::Fn fn =
          variant == Variant::Scalar ? scalar
                                     : TheHost().Fn<Entry>(variant == Variant::Avx2 ? Build::Avx2 : Build::Sse2);
      const std::string label = std::string(name) + "/" + VariantName(variant) + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(label.c_str(), [fn, call, n](benchmark::State& state) {
        AddContext();
        Buffers buffers = MakeBuffers(n);
        double checksum = 0;
        int64_t iteration = 0;
        for (auto _ : state) {
          checksum += call(fn, buffers, iteration++);
          benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
        state.counters["checksum"] = state.iterations() > 0 ? checksum / static_cast<double>(state.iterations()) : 0;
      });
    }
  }
}

// positive powers for the decibel conversion, restored before every pass since it works in place
void PowersInto(Buffers& b) {
  for (int32_t i = 0; i < b.n; ++i) b.output[i] = std::fabs(b.input[i]) * 100.0f + 1e-6f;
}

[[maybe_unused]] const bool kRegistered = [] {
  Register<entries::UnwrapRingBuffer>("UnwrapRingBuffer", ScalarUnwrapRingBuffer, [](auto fn, Buffers& b, int64_t it) {
    fn(b.input.data(), b.output.data(), b.n, static_cast<int32_t>((it * 97) % b.n));  // a new start each pass
    return b.output[0];
  });
  Register<entries::CopyStrided>("CopyStrided/stride1", ScalarCopyStrided, [](auto fn, Buffers& b, int64_t) {
    fn(b.input.data(), b.output.data(), b.n, 1);
    return b.output[b.n - 1];
  });
  Register<entries::CopyStrided>("CopyStrided/stride2", ScalarCopyStrided, [](auto fn, Buffers& b, int64_t) {
    fn(b.input.data(), b.output.data(), b.n, 2);
    return b.output[b.n - 1];
  });
  Register<entries::RootMeanSquare>("RootMeanSquare", ScalarRootMeanSquare,
                                    [](auto fn, Buffers& b, int64_t) { return fn(b.input.data(), b.n); });
  Register<entries::EuclideanNorm>("EuclideanNorm", ScalarEuclideanNorm,
                                   [](auto fn, Buffers& b, int64_t) { return fn(b.input.data(), b.n); });
  Register<entries::MaxAbsolute>("MaxAbsolute", ScalarMaxAbsolute,
                                 [](auto fn, Buffers& b, int64_t) { return fn(b.input.data(), b.n); });
  // after the first pass the peak is already 1, so later passes scale by 1: the same work
  Register<entries::NormalizeToPeak>("NormalizeToPeak", ScalarNormalizeToPeak, [](auto fn, Buffers& b, int64_t) {
    fn(b.input.data(), b.n, 1.0f);
    return b.input[b.n / 2];
  });
  Register<entries::ApplyPreEmphasis>("ApplyPreEmphasis/separate", ScalarApplyPreEmphasis,
                                      [](auto fn, Buffers& b, int64_t) {
                                        fn(b.output.data(), b.input.data(), b.n, kPreEmphasis);
                                        return b.output[b.n - 1];
                                      });
  // in place the kernel takes its sequential loop; the copy restores the input (same for all)
  Register<entries::ApplyPreEmphasis>("ApplyPreEmphasis/inPlace", ScalarApplyPreEmphasis,
                                      [](auto fn, Buffers& b, int64_t) {
                                        std::memcpy(b.output.data(), b.input.data(), sizeof(float) * b.n);
                                        fn(b.output.data(), b.output.data(), b.n, kPreEmphasis);
                                        return b.output[b.n - 1];
                                      });
  Register<entries::PowerToDecibels>("PowerToDecibels", ScalarPowerToDecibels, [](auto fn, Buffers& b, int64_t) {
    PowersInto(b);
    fn(b.output.data(), b.n);
    return b.output[b.n / 2];
  });
  Register<entries::HzToMel>("HzToMel", ScalarHzToMel, [](auto fn, Buffers& b, int64_t) {
    float s = 0;
    for (int32_t i = 0; i < b.n; ++i) s += fn(b.input[i] * 8000.0f + 8000.0f, 0);
    return s / static_cast<float>(b.n);
  });
  Register<entries::MelToHz>("MelToHz", ScalarMelToHz, [](auto fn, Buffers& b, int64_t) {
    float s = 0;
    for (int32_t i = 0; i < b.n; ++i) s += fn(b.input[i] * 1500.0f + 1500.0f, 0);
    return s / static_cast<float>(b.n);
  });
  Register<entries::ResampleLinear>("ResampleLinear", ScalarResampleLinear, [](auto fn, Buffers& b, int64_t) {
    fn(b.input.data(), static_cast<int32_t>(b.input.size()), b.output.data(), b.n, kResampleStep);
    return b.output[b.n - 1];
  });
  return true;
}();

}  // namespace
}  // namespace rerez::bench
