// texture_reference.h: the two texture jobs' pixels in double precision, written plainly.
#pragma once

#include <cstdint>
#include <vector>

#include "host/lipsync_jobs.h"

namespace rerez::ref {

// byte(v): min(1, v) * 255, 0 where v < 0 or NaN, rounded to nearest with ties to even
uint8_t ChannelByte(double v);

// the ramp's colour of one value: hue 2.5 * (1 + cos(pi * t)), t = (value - minValue) / range
host::Rgba HeatmapPixel(double value, double minValue, double maxValue);
std::vector<host::Rgba> HeatmapPixels(const host::Heatmap& heatmap);

// every pixel of the strip, row 0 first
std::vector<host::Rgba> PhonemeStripPixels(const host::PhonemeStrip& strip);

}  // namespace rerez::ref
