// texture_pictures.cpp: the phoneme strip and the coefficient heatmap through the texture jobs.
#include "tools/rerez/pictures/texture_pictures.h"

#include <algorithm>
#include <cmath>

#include "host/lipsync_jobs.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/pictures/plot_parts.h"
#include "tools/rerez/pictures/png_writer.h"

namespace rerez::tool {
namespace {

// libpng writes an image of at most 2^32 - 1 bytes (2^30 pixels of RGBA); checked before anything
// that size is computed
void CheckPictureSize(const std::string& path, int64_t width, int64_t height, const char* option) {
  // Computed in 64 bits, where the product can exceed the limit without wrapping: 32768 x 32767
  // pixels pass, while 32768 x 32768 come to 4294967296 bytes, one too many.
  if (width * height * 4 <= 0xFFFFFFFF) return;
  throw ToolError("'" + path + "': a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels is more than the 2^30 pixels a PNG file of this tool holds; a smaller " + option + " makes it fit");
}

}  // namespace

// Each frame becomes one column. Scores are appended frame after frame, so phoneme p of frame k
// lies at k * phonemeCount + p, provided that each frame holds one score per phoneme.
void WriteStrip(host::Host& host, host::Build build, const Timeline& t, int32_t height, float blendRate,
                const std::string& path) {
  if (t.frames.empty()) throw ToolError("'" + path + "': no frames to draw");
  if (t.phonemes.empty()) throw ToolError("'" + path + "': the strip needs phoneme scores, so a profile");
  // Done on the 64-bit frame count, before it is narrowed to int32_t below.
  CheckPictureSize(path, static_cast<int64_t>(t.frames.size()), height, "--strip-height");
  host::PhonemeStrip strip;
  strip.width = static_cast<int32_t>(t.frames.size());
  strip.height = height;
  strip.phonemeCount = static_cast<int32_t>(t.phonemes.size());
  strip.blendRate = blendRate;
  for (size_t k = 0; k < 8; ++k) {
    const Rgb c = SeriesColor(k);
    strip.colors.push_back({static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 1});
  }
  const float loudest = LoudestVolume(t.frames);
  for (const TimelineFrame& f : t.frames) {
    strip.weights.insert(strip.weights.end(), f.scores.begin(), f.scores.end());
    // With a loudest volume of 0.5, a frame at 0.2 gets the level 0.4. A silent timeline has
    // nothing to divide by, so every level is 0, as it is for a volume that is not finite.
    strip.volumes.push_back(loudest > 0 && std::isfinite(f.volume) ? f.volume / loudest : 0.0f);
  }
  const std::vector<PixelRgba32> pixels = host::RunPhonemeStripTexture(host, build, strip);
  WritePng(path, strip.width, strip.height, pixels.data());
}

// Expands the coefficients to one value per pixel for the job to colour. It needs no phonemes, so
// it also works without a profile.
void WriteHeatmap(host::Host& host, host::Build build, const Timeline& t, int32_t rowHeight, const std::string& path) {
  if (t.frames.empty()) throw ToolError("'" + path + "': no frames to draw");
  host::Heatmap heatmap;
  const int32_t l = t.settings.coefficients;
  CheckPictureSize(path, static_cast<int64_t>(t.frames.size()), int64_t{l} * rowHeight, "--heatmap-row");
  heatmap.width = static_cast<int32_t>(t.frames.size());
  heatmap.height = l * rowHeight;
  // Starting the wrong way round lets the first finite coefficient set both ends.
  float lo = INFINITY, hi = -INFINITY;
  for (const TimelineFrame& f : t.frames)
    for (float c : f.mfcc)
      if (std::isfinite(c)) lo = std::min(lo, c), hi = std::max(hi, c);
  if (!(lo < hi)) lo = 0.0f, hi = 1.0f;  // nothing finite or nothing varies: any range draws it
  heatmap.minValue = lo;
  heatmap.maxValue = hi;
  heatmap.values.resize(static_cast<size_t>(heatmap.width) * static_cast<size_t>(heatmap.height));
  for (int32_t y = 0; y < heatmap.height; ++y)
    for (int32_t x = 0; x < heatmap.width; ++x)
      heatmap.values[static_cast<size_t>(y) * heatmap.width + x] = t.frames[static_cast<size_t>(x)].mfcc[static_cast<size_t>(y / rowHeight)];
  const std::vector<PixelRgba32> pixels = host::RunHeatmapTexture(host, build, heatmap);
  WritePng(path, heatmap.width, heatmap.height, pixels.data());
}

}  // namespace rerez::tool
