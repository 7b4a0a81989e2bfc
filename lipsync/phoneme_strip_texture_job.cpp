// phoneme_strip_texture_job.cpp: PhonemeStripTextureJob, one smoothed colour per column inside a level band.
#include "frame/kernels.h"
#include "frame/scratch.h"
#include "lipsync/pixel_rgba32.h"

namespace rerez::REREZ_BUILD_NS {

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
  for (int32_t x = 0; x < width; ++x) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (int32_t k = 0; k < phonemeCount; ++k) {
      const float w = weights[x * phonemeCount + k];
      // fewer colours than weights: the colours repeat
      const PaletteColor& c = colors[static_cast<uint32_t>(k) % colorCount];
      r = r + c.red * w;
      g = g + c.green * w;
      b = b + c.blue * w;
    }
    red = red + (r - red) * blendRate;
    green = green + (g - green) * blendRate;
    blue = blue + (b - blue) * blendRate;
    const uint32_t color = PackPixel(red, green, blue, 0u);
    const float level = volumes[x];
    for (int32_t y = 0; y < height; ++y) {
      const float yn = (static_cast<float>(y) - halfHeight) / halfHeight;
      // a NaN level compares false and so stays opaque
      const uint32_t alpha = level < yn * yn ? 0u : 255u;
      pixels[x + y * width] = color | alpha << 24;
    }
  }
}

}  // namespace rerez::REREZ_BUILD_NS
