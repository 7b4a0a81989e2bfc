// canvas.cpp: shapes as signed distances, blended over straight alpha.
#include "tools/rerez/pictures/canvas.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/pictures/png_writer.h"

namespace rerez::tool {
namespace {

// Fill does the rasterising: each shape method hands it a bounding box and a function giving the
// signed distance from a point to the shape's edge, negative inside. It turns that distance into
// coverage and blends the colour into the float pixels, so later shapes lie over earlier ones.
// Pixels stay straight-alpha floats until At packs one into bytes, which WritePng does for the
// whole raster. The distance to a segment is taken to the nearest point on it, with the projection
// clamped to its ends, which gives lines round caps.
double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double lengthSquared = dx * dx + dy * dy;
  // A segment of no length takes t = 0 and acts as a point, so Line then draws a disc as wide as
  // its thickness.
  double t = lengthSquared > 0 ? ((px - x0) * dx + (py - y0) * dy) / lengthSquared : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// Clamped before scaling, because a value outside 0 to 255 would wrap in the cast; 0.5 becomes
// 127.5 and rounds to 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Canvas::Canvas(int32_t width, int32_t height, Color background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), background) {}

template <class Distance>
void Canvas::Fill(double minX, double minY, double maxX, double maxY, Color color, Distance distance) {
  // The box grows by a pixel for the soft edge and is cut to the raster; a shape wholly outside
  // leaves an empty range.
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(minX - 1)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(minY - 1)));
  const int32_t x1 = std::min(width_ - 1, static_cast<int32_t>(std::ceil(maxX + 1)));
  const int32_t y1 = std::min(height_ - 1, static_cast<int32_t>(std::ceil(maxY + 1)));
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const double d = distance(x + 0.5, y + 0.5);
      // A centre right on the edge gets 0.5, one a quarter pixel outside 0.25, and one half a
      // pixel or more inside 1.
      const float coverage = static_cast<float>(std::clamp(0.5 - d, 0.0, 1.0));
      if (coverage <= 0) continue;
      Color& p = pixels_[static_cast<size_t>(y) * width_ + x];
      const float a = color.a * coverage;
      const float outA = a + p.a * (1 - a);
      if (outA <= 0) continue;
      // Colours are weighted by their alpha and divided by the resulting one: opaque white at half
      // coverage over opaque black gives 0.5 at alpha 1.
      p.r = (color.r * a + p.r * p.a * (1 - a)) / outA;
      p.g = (color.g * a + p.g * p.a * (1 - a)) / outA;
      p.b = (color.b * a + p.b * p.a * (1 - a)) / outA;
      // Stored last, since the three lines above still need the old alpha.
      p.a = outA;
    }
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double thickness, Color color) {
  const double h = thickness * 0.5;
  Fill(std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h, color,
       [&](double px, double py) { return SegmentDistance(px, py, x0, y0, x1, y1) - h; });
}

void Canvas::Disc(double x, double y, double radius, Color color) {
  Fill(x - radius, y - radius, x + radius, y + radius, color,
       [&](double px, double py) { return std::hypot(px - x, py - y) - radius; });
}

void Canvas::Ring(double x, double y, double radius, double thickness, Color color) {
  const double h = thickness * 0.5;
  // The band straddles the radius: radius 10 and thickness 2 cover the distances 9 to 11.
  Fill(x - radius - h, y - radius - h, x + radius + h, y + radius + h, color,
       [&](double px, double py) { return std::fabs(std::hypot(px - x, py - y) - radius) - h; });
}

void Canvas::CapsuleOutline(double x0, double y0, double x1, double y1, double radius, double thickness, Color color) {
  const double h = thickness * 0.5;
  const double r = radius + h;
  Fill(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, color,
       [&](double px, double py) { return std::fabs(SegmentDistance(px, py, x0, y0, x1, y1) - radius) - h; });
}

uint32_t Canvas::At(int32_t x, int32_t y) const {
  const Color& p = pixels_[static_cast<size_t>(y) * width_ + x];
  return uint32_t{Byte(p.r)} | uint32_t{Byte(p.g)} << 8 | uint32_t{Byte(p.b)} << 16 | uint32_t{Byte(p.a)} << 24;
}

void Canvas::WritePng(const std::string& path) const {
  std::vector<uint32_t> words(pixels_.size());
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) words[static_cast<size_t>(y) * width_ + x] = At(x, y);
  rerez::tool::WritePng(path, width_, height_, words.data());
}

}  // namespace rerez::tool
