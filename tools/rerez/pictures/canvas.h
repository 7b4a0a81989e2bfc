// canvas.h: a small RGBA raster for the tool's pictures: lines, circles and capsules.
//
// Shapes are drawn with coverage-based anti-aliasing; the canvas is written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

struct Color {
  float r, g, b, a;
};

class Canvas {
 public:
  Canvas(int32_t width, int32_t height, Color background);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // pixel coordinates, x to the right and y down, pixel centres at +0.5
  void Line(double x0, double y0, double x1, double y1, double thickness, Color color);
  void Disc(double x, double y, double radius, Color color);
  void Ring(double x, double y, double radius, double thickness, Color color);
  // the outline of the capsule around the segment (x0, y0)-(x1, y1)
  void CapsuleOutline(double x0, double y0, double x1, double y1, double radius, double thickness, Color color);

  // the pixel at (x, y) as a PixelRgba32 word
  uint32_t At(int32_t x, int32_t y) const;
  void WritePng(const std::string& path) const;

 private:
  // blends color over every pixel whose centre lies within distance(x, y) <= 0 (with a one-pixel
  // soft edge) in the box around the shape
  template <class Distance>
  void Fill(double minX, double minY, double maxX, double maxY, Color color, Distance distance);
  int32_t width_;
  int32_t height_;
  std::vector<Color> pixels_;
};

}  // namespace rerez::tool
