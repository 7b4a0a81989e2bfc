// texture_reference.cpp: the heatmap ramp and the phoneme strip, one plain loop per job.
#include "tests/ref/texture_reference.h"

#include <algorithm>
#include <cmath>

namespace rerez::ref {

// Computes the expected pixels of the heatmap and the phoneme strip directly from the job inputs.
// Both paths work on unclamped doubles and narrow a channel only at the end, through ChannelByte,
// so rounding to bytes happens once per channel. Heatmap pixels depend on nothing but their own
// value and the range, while strip columns share a running colour and must be taken from left to
// right.
uint8_t ChannelByte(double v) {
  if (!(v >= 0)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(std::nearbyint(std::min(1.0, v) * 255.0)) & 0xFF);
}

// t = 0 gives h = 5, f = 1, x = 1 and the purple (128, 0, 128); t = 0.5 gives h = 2.5, x = 0.5 and
// (0, 255, 128); t = 1 gives h = 0 and pure red. The cosine folds values outside the range back
// onto the ramp instead of clamping them.
host::Rgba HeatmapPixel(double value, double minValue, double maxValue) {
  const double t = (value - minValue) / (maxValue - minValue);
  const double h = 2.5 * (1.0 + std::cos(t * 3.14159265358979323846));
  // This is the remainder of h by 2, so x rises and falls as a triangle wave: h = 3 gives f = 1
  // and x = 1.
  const double f = std::fabs(h) < 2 ? h : h - 2.0 * std::trunc(h * 0.5);
  const double x = 1.0 - std::fabs(f - 1.0);
  double r, g, b;
  if (h < 1) {
    r = 1, g = x, b = 0;
  } else if (h < 2) {
    r = x, g = 1, b = 0;
  } else if (h < 3) {
    r = 0, g = 1, b = x;
  } else if (h < 4) {
    r = 0, g = x, b = 1;
  } else {  // h >= 4 or NaN
    // An empty range makes t NaN or infinite and h NaN, which fails the comparisons above and
    // lands here: red is NaN and becomes 0, so the pixel is (0, 0, 128).
    r = 0.5 * x, g = 0, b = 0.5;
  }
  return host::Rgba{ChannelByte(r), ChannelByte(g), ChannelByte(b), 255};
}

std::vector<host::Rgba> HeatmapPixels(const host::Heatmap& heatmap) {
  std::vector<host::Rgba> pixels;
  for (int32_t i = 0; i < heatmap.width * heatmap.height; ++i)
    pixels.push_back(HeatmapPixel(heatmap.values[i], heatmap.minValue, heatmap.maxValue));
  return pixels;
}

std::vector<host::Rgba> PhonemeStripPixels(const host::PhonemeStrip& s) {
  std::vector<host::Rgba> pixels(static_cast<size_t>(s.width) * s.height);
  const double halfHeight = s.height * 0.5;
  double red = 0, green = 0, blue = 0;
  for (int32_t x = 0; x < s.width; ++x) {
    double r = 0, g = 0, b = 0;
    for (int32_t k = 0; k < s.phonemeCount; ++k) {
      const double w = s.weights[x * s.phonemeCount + k];
      // Colours repeat when there are more phonemes than palette entries: with three colours,
      // phoneme 3 takes colour 0 again.
      const PaletteColor& c = s.colors[k % s.colors.size()];
      r += c.red * w;
      g += c.green * w;
      b += c.blue * w;
    }
    // The colour starts at black and closes a fixed share of the gap per column: at a rate of 0.5
    // and a target of 1 it reads 0.5, then 0.75.
    red += (r - red) * s.blendRate;
    green += (g - green) * s.blendRate;
    blue += (b - blue) * s.blendRate;
    const double level = s.volumes[x];
    for (int32_t y = 0; y < s.height; ++y) {
      const double yn = (y - halfHeight) / halfHeight;
      // Rows run from -1 at the top towards 1. With a height of 4 and a level of 0.25, row 0 (1 >
      // 0.25) is transparent and rows 1 to 3 are opaque, since equality counts as inside.
      const uint8_t alpha = level < yn * yn ? 0 : 255;
      pixels[x + y * s.width] = host::Rgba{ChannelByte(red), ChannelByte(green), ChannelByte(blue), alpha};
    }
  }
  return pixels;
}

}  // namespace rerez::ref
