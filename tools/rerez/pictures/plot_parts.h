// plot_parts.h: what the tool's plots share: colours, text, axes with ticks.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace rerez::tool {

struct Rgb {
  double r, g, b;
};

// One colour per series (phoneme, chain), repeating after eight: red, yellow, green, blue, purple,
// pink, cyan, brown; the phoneme strip texture uses the same ones in the same order.
Rgb SeriesColor(size_t index);
void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0);

// DejaVu Sans at size points
void SetFont(cairo_t* cr, double size, bool bold = false);
// Frees what cairo and fontconfig keep for the whole process once text was drawn (fonts, their
// configuration), so that a leak checker at exit finds only real leaks; no picture may be drawn
// after it.
void ReleaseFontCaches();
// text placed by (ax, ay) of its box: (0, 0) top left at (x, y), (0.5, 0.5) centred, (1, 1)
// bottom right; returns its width
double DrawText(cairo_t* cr, double x, double y, const std::string& text, double ax = 0, double ay = 0);
double TextWidth(cairo_t* cr, const std::string& text);

struct Box {
  double x, y, w, h;
};

// about count round values (1, 2 or 5 times a power of ten apart) between lo and hi
std::vector<double> NiceTicks(double lo, double hi, int count);
// a tick value with as many decimals as the ticks' step needs
std::string TickLabel(double value, double step);

// The axis under box from lo (left) to hi (right): ticks, their values and the label under them.
void DrawAxisBelow(cairo_t* cr, Box box, double lo, double hi, int tickCount, const std::string& label);
// the axis left of box from lo (bottom) to hi (top), the label turned along it
void DrawAxisLeft(cairo_t* cr, Box box, double lo, double hi, int tickCount, const std::string& label);

// a legend row: a swatch and each name, left to right from (x, y); returns the row's end
struct LegendEntry {
  std::string name;
  Rgb color;
  double alpha = 1.0;
};
double DrawLegend(cairo_t* cr, double x, double y, const std::vector<LegendEntry>& entries);
// how far DrawLegend's row reaches from where it starts
double LegendWidth(cairo_t* cr, const std::vector<LegendEntry>& entries);

}  // namespace rerez::tool
