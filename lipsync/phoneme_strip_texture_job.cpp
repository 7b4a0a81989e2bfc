// phoneme_strip_texture_job.cpp: PhonemeStripTextureJob, one smoothed colour per column inside a level band.
#include "frame/kernels.h"
#include "frame/scratch.h"
#include "lipsync/pixel_rgba32.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

// Columns are drawn a block at a time: their colours first, in column order (the smoothing carries
// from each column to the next), then the block's part of every row in one contiguous run. Each
// pixel gets the same value as walking down each column would give, without a walk of stride width.
constexpr int32_t kBlockColumns = 64;

}  // namespace

void RunPhonemeStripTextureJob(void* jobData, void*, void*, void*, int32_t) {
  const PhonemeStripTextureJob& job = *static_cast<const PhonemeStripTextureJob*>(jobData);
  const int32_t width = job.width;
  const int32_t height = job.height;
  if (width < 1 || height < 1) return;
  uint32_t* pixels = ElementsOf<uint32_t>(job.pixels);
  const PaletteColor* colors = ElementsOf<const PaletteColor>(job.colors);
  const uint32_t colorCount = static_cast<uint32_t>(job.colors.length);
  const float* weights = ElementsOf<const float>(job.weights);
  const float* volumes = ElementsOf<const float>(job.volumes);
  const int32_t phonemeCount = job.phonemeCount;
  const float blendRate = job.blendRate;
  const float halfHeight = static_cast<float>(height) * 0.5f;

  // the drawn colour carries from column to column
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  uint32_t columnColors[kBlockColumns];
  for (int32_t first = 0; first < width; first += kBlockColumns) {
    const int32_t columns = width - first < kBlockColumns ? width - first : kBlockColumns;
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t x = first + c;
      float r = 0.0f, g = 0.0f, b = 0.0f;
      // colour k mod colorCount (unsigned): fewer colours than weights repeat
      uint32_t colorIndex = 0;
      for (int32_t k = 0; k < phonemeCount; ++k) {
        const float w = weights[x * phonemeCount + k];
        const PaletteColor& color = colors[colorIndex];
        if (++colorIndex == colorCount) colorIndex = 0;
        r = r + color.red * w;
        g = g + color.green * w;
        b = b + color.blue * w;
      }
      red = red + (r - red) * blendRate;
      green = green + (g - green) * blendRate;
      blue = blue + (b - blue) * blendRate;
      columnColors[c] = PackPixel(red, green, blue, 0u);
    }
    const float* levels = volumes + first;
    for (int32_t y = 0; y < height; ++y) {
      const float yn = (static_cast<float>(y) - halfHeight) / halfHeight;
      const float threshold = yn * yn;
      uint32_t* row = pixels + y * width + first;
      // a NaN level compares false and so stays opaque
      for (int32_t c = 0; c < columns; ++c) row[c] = columnColors[c] | (levels[c] < threshold ? 0u : 255u << 24);
    }
  }
}

}  // namespace rerez::REREZ_BUILD_NS
