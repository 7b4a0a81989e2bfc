// lipsync_texture_bench.cpp: the heatmap and phoneme strip texture jobs per build, beside plain scalar loops.
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/lipsync_jobs.h"

namespace rerez::bench {
namespace {

// Times two jobs that fill 32-bit pixel images from fixed synthetic inputs. Static initialisation
// only queues one benchmark per size and variant; when one runs, its runner builds the inputs in
// local vectors, points the job's views at them and calls the kernel through a signature shared
// with the plain loops. The inputs stay the same from pass to pass, so the pixels hashed after the
// last pass stand for each pass. The plain loops read only the job pointer and fill the whole
// image in one call.
struct ImageSize {
  int32_t width, height;
};
constexpr ImageSize kHeatmaps[] = {{256, 128}, {30, 200}};  // a spectrogram-like grid; 30 mel rows of a history
constexpr ImageSize kStrips[] = {{512, 64}, {128, 16}};
constexpr int32_t kPhonemes = 12;
// Fewer colours than phonemes, so the palette wraps: phonemes 8 to 11 reuse colours 0 to 3.
constexpr int32_t kColours = 8;

// ---- the plain loops: the definitions as written, libm's cosf and rintf

uint32_t PlainByte(float v) {
  float scaled = (v > 1.0f ? 1.0f : v) * 255.0f;
  // NaN fails this test and the one above, so it reaches the next line, which returns before a
  // cast that is undefined for NaN.
  if (v < 0.0f) scaled = 0.0f;
  if (scaled != scaled) return 0;
  // rintf rounds halves to even in the default rounding mode: 0.5 gives 127.5, then 128.
  return static_cast<uint32_t>(static_cast<int32_t>(rintf(scaled))) & 0xFFu;
}

void PlainHeatmap(void* jobData, void*, void*, void*, int32_t) {
  const HeatmapTextureJob& job = *static_cast<const HeatmapTextureJob*>(jobData);
  if (job.height < 1 || job.width < 1) return;
  const float* values = static_cast<const float*>(job.values.buffer);
  uint32_t* pixels = static_cast<uint32_t*>(job.pixels.buffer);
  // With equal limits the division yields infinity or NaN, the cosine NaN, and the pixel falls to
  // the last branch: red 0, green 0, blue 128.
  const float range = job.maxValue - job.minValue;
  for (int32_t y = 0; y < job.height; ++y) {
    for (int32_t x = 0; x < job.width; ++x) {
      const int32_t i = y * job.width + x;
      const float t = (values[i] - job.minValue) / range;
      const float c = cosf(t * 3.1415927f);
      // The cosine eases the ends and reverses the scale: t = 0 gives h = 5, 0.5 gives about 2.5
      // and 1 gives about 0. A t outside 0 to 1 folds back, as 1.1 does to 0.9, so h stays within
      // 0 to 5.
      const float h = ((1.0f - c) * -0.5f + 1.0f) * 5.0f;
      const float f = fabsf(h) < 2.0f ? h : static_cast<float>(h - 2.0 * std::trunc(h * 0.5));
      // f is h modulo 2, so X climbs from 0 to 1 and back over two units of h and fades one
      // channel between the sectors below. For h = 2.5, f and X are both 0.5, which gives green
      // with half blue.
      const float X = 1.0f - fabsf(f - 1.0f);
      float r, g, b;
      if (h < 1.0f) {
        r = 1, g = X, b = 0;
      } else if (h < 2.0f) {
        r = X, g = 1, b = 0;
      } else if (h < 3.0f) {
        r = 0, g = 1, b = X;
      } else if (h < 4.0f) {
        r = 0, g = X, b = 1;
      } else {
        r = 0.5f * X, g = 0, b = 0.5f;
      }
      pixels[i] = PlainByte(r) | PlainByte(g) << 8 | PlainByte(b) << 16 | 255u << 24;
    }
  }
}

void PlainStrip(void* jobData, void*, void*, void*, int32_t) {
  const PhonemeStripTextureJob& job = *static_cast<const PhonemeStripTextureJob*>(jobData);
  if (job.width < 1 || job.height < 1) return;
  const PaletteColor* colors = static_cast<const PaletteColor*>(job.colors.buffer);
  const float* weights = static_cast<const float*>(job.weights.buffer);
  const float* volumes = static_cast<const float*>(job.volumes.buffer);
  uint32_t* pixels = static_cast<uint32_t*>(job.pixels.buffer);
  const float halfHeight = static_cast<float>(job.height) * 0.5f;
  // Running colour carried from column to column, starting at black, so columns must be computed
  // left to right. At a blend rate of 0.3 a constant target of 1 gives 0.3, then 0.51.
  float R = 0, G = 0, B = 0;
  for (int32_t x = 0; x < job.width; ++x) {
    float r = 0, g = 0, b = 0;
    for (int32_t k = 0; k < job.phonemeCount; ++k) {
      const float w = weights[x * job.phonemeCount + k];
      const PaletteColor& c = colors[static_cast<uint32_t>(k) % static_cast<uint32_t>(job.colors.length)];
      r = r + c.red * w, g = g + c.green * w, b = b + c.blue * w;
    }
    R = R + (r - R) * job.blendRate, G = G + (g - G) * job.blendRate, B = B + (b - B) * job.blendRate;
    const uint32_t colour = PlainByte(R) | PlainByte(G) << 8 | PlainByte(B) << 16;
    for (int32_t y = 0; y < job.height; ++y) {
      const float yn = (static_cast<float>(y) - halfHeight) / halfHeight;
      // Opaque where yn squared does not exceed the volume. With height 64 and volume 0.25, rows
      // 16 to 48 are opaque; the other rows keep their colour under zero alpha, so the checksum
      // still covers it.
      pixels[x + y * job.width] = colour | (volumes[x] < yn * yn ? 0u : 255u) << 24;
    }
  }
}

// ---- inputs

NativeArray View(void* data, size_t count) { return NativeArray{data, static_cast<int32_t>(count), 1}; }

// Each step multiplies the sum so far, wrapping at 64 bits, so the order of the pixels counts as
// well as their values.
uint64_t Checksum(const std::vector<uint32_t>& pixels) {
  uint64_t sum = 0;
  for (size_t i = 0; i < pixels.size(); ++i) sum = sum * 31 + pixels[i];
  return sum;
}

void RunHeatmap(benchmark::State& state, ImageSize size, rerez_JobKernel kernel) {
  AddContext();
  const int32_t count = size.width * size.height;
  std::vector<float> values(static_cast<size_t>(count));
  // The amplitude of 1.2 passes the limits of -1 and 1 set below, so the folding of out-of-range
  // values is timed and hashed too.
  for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(1.2 * std::sin(0.013 * i) * std::cos(0.0007 * i));
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  HeatmapTextureJob job{};
  job.pixels = View(pixels.data(), pixels.size());
  job.values = View(values.data(), values.size());
  job.width = size.width;
  job.height = size.height;
  job.minValue = -1.0f;
  job.maxValue = 1.0f;
  for (auto _ : state) {
    kernel(&job, nullptr, nullptr, nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                  benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(Checksum(pixels) % 1000000007u);
}

void RunStrip(benchmark::State& state, ImageSize size, rerez_JobKernel kernel) {
  AddContext();
  std::vector<PaletteColor> colors;
  for (int32_t c = 0; c < kColours; ++c)
    colors.push_back(PaletteColor{0.1f * static_cast<float>(c), 1.0f - 0.1f * static_cast<float>(c), 0.5f, 1.0f});
  std::vector<float> weights, volumes;
  for (int32_t x = 0; x < size.width; ++x) {
    for (int32_t k = 0; k < kPhonemes; ++k) weights.push_back(static_cast<float>(std::fabs(std::sin(0.3 * x + k))) / 6);
    volumes.push_back(static_cast<float>(0.5 + 0.5 * std::sin(0.05 * x)));
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  PhonemeStripTextureJob job{};
  job.pixels = View(pixels.data(), pixels.size());
  // Views hold raw pointers, so they are taken only once the vectors are full; a later push_back
  // could move the storage.
  job.colors = View(colors.data(), colors.size());
  job.weights = View(weights.data(), weights.size());
  job.volumes = View(volumes.data(), volumes.size());
  job.width = size.width;
  job.height = size.height;
  job.phonemeCount = kPhonemes;
  job.blendRate = 0.3f;
  for (auto _ : state) {
    kernel(&job, nullptr, nullptr, nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pixels.size(),
                                                  benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(Checksum(pixels) % 1000000007u);
}

const char* Variant(Build build) { return build == Build::Avx2 ? "avx2" : "sse2"; }

std::string SizeName(ImageSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

using Runner = void (*)(benchmark::State&, ImageSize, rerez_JobKernel);

template <class Entry, size_t kCount>
void RegisterJob(const char* job, const ImageSize (&sizes)[kCount], Runner run, rerez_JobKernel plain) {
  for (const ImageSize size : sizes) {
    for (const Build build : {Build::Avx2, Build::Sse2}) {
      if (!BuildRuns(build)) continue;
      // the library is loaded when the benchmark runs, not while static objects are still being made
      benchmark::RegisterBenchmark((std::string(job) + "/" + Variant(build) + "/" + SizeName(size)).c_str(),
                                   [=](benchmark::State& s) { run(s, size, TheHost().Fn<Entry>(build)); });
    }
    benchmark::RegisterBenchmark((std::string(job) + "/scalar/" + SizeName(size)).c_str(),
                                 [=](benchmark::State& s) { run(s, size, plain); });
  }
}

void Register() {
  RegisterJob<host::entries::HeatmapTextureJob>("Heatmap", kHeatmaps, RunHeatmap, PlainHeatmap);
  RegisterJob<host::entries::PhonemeStripTextureJob>("PhonemeStrip", kStrips, RunStrip, PlainStrip);
}

// The comma expression runs Register for its side effect during static initialisation.
const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
