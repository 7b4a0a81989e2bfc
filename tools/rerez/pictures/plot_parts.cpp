// plot_parts.cpp: colours, text and axes through cairo's text API with DejaVu Sans.
#include "tools/rerez/pictures/plot_parts.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>

namespace rerez::tool {

// Draws text, axes and legend rows on a cairo context, in its user units. Font and colour are
// state of that context, so a font must be set before text is measured or drawn; the axis and
// legend functions set their own and leave them changed. Both axes take their values from
// NiceTicks and the words for them from TickLabel, and place them with DrawText.
Rgb SeriesColor(size_t index) {
  static const Rgb kColors[] = {{0.90, 0.25, 0.20}, {0.95, 0.75, 0.15}, {0.25, 0.70, 0.30}, {0.20, 0.55, 0.90},
                                {0.60, 0.30, 0.80}, {0.95, 0.50, 0.70}, {0.30, 0.80, 0.80}, {0.60, 0.45, 0.30}};
  return kColors[index % (sizeof kColors / sizeof kColors[0])];
}

void SetColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void SetFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void ReleaseFontCaches() {
  // Cairo goes first: its cached fonts hold fontconfig objects, which must be released before
  // FcFini. No cairo object may still be alive here.
  cairo_debug_reset_static_data();
  FcFini();
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance, not the inked width, so spaces at the ends count and text placed after it keeps
  // its spacing.
  return e.x_advance;
}

double DrawText(cairo_t* cr, double x, double y, const std::string& text, double ax, double ay) {
  // placed by the font's ascent and descent, so labels of one row share a baseline
  cairo_font_extents_t f;
  cairo_font_extents(cr, &f);
  const double width = TextWidth(cr, text);
  const double height = f.ascent + f.descent;
  // Cairo wants the baseline, one ascent below the box's top: with ascent 10, descent 3, y 100 and
  // ay 0.5 it is 100 - 6.5 + 10 = 103.5.
  cairo_move_to(cr, x - ax * width, y - ay * height + f.ascent);
  cairo_show_text(cr, text.c_str());
  return width;
}

std::vector<double> NiceTicks(double lo, double hi, int count) {
  std::vector<double> ticks;
  // Written as !(hi > lo) so that NaN is refused too; the empty result also keeps the axes from
  // dividing by a zero range.
  if (!(hi > lo) || !std::isfinite(hi - lo) || count < 1) return ticks;
  const double rough = (hi - lo) / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double unit = rough / power;
  // From 0 to 1 with count 4, rough is 0.25, power 0.1 and unit 2.5, so the step is 0.2 and six
  // ticks result: count is a goal, not a limit.
  const double step = (unit < 1.5 ? 1 : unit < 3.5 ? 2 : unit < 7.5 ? 5 : 10) * power;
  // The 1e-9 slack keeps a tick at either end that rounding would push just outside, and
  // multiplying k avoids adding up errors.
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) ticks.push_back(k * step);
  return ticks;
}

std::string TickLabel(double value, double step) {
  // Step 0.2 gives ceil(0.699) = 1 decimal and 0.05 gives 2; the slack keeps 0.01 at 2 when the
  // logarithm lands a hair above.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  char text[64];
  // A value that is zero but for rounding is printed as plain 0, without a minus sign.
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < step * 1e-6 ? 0.0 : value);
  return text;
}

namespace {

double Step(const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 1; }

}  // namespace

void DrawAxisBelow(cairo_t* cr, Box box, double lo, double hi, int tickCount, const std::string& label) {
  const std::vector<double> ticks = NiceTicks(lo, hi, tickCount);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, 1);
  const double y = box.y + box.h;
  cairo_move_to(cr, box.x, y + 0.5);
  cairo_line_to(cr, box.x + box.w, y + 0.5);
  SetFont(cr, 11);
  for (double t : ticks) {
    const double x = box.x + (t - lo) / (hi - lo) * box.w;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y + 5);
    DrawText(cr, x, y + 7, TickLabel(t, Step(ticks)), 0.5, 0);
  }
  // Showing text leaves the path in place, so this one stroke draws the axis line and all ticks.
  cairo_stroke(cr);
  if (!label.empty()) DrawText(cr, box.x + box.w / 2, y + 22, label, 0.5, 0);
}

void DrawAxisLeft(cairo_t* cr, Box box, double lo, double hi, int tickCount, const std::string& label) {
  const std::vector<double> ticks = NiceTicks(lo, hi, tickCount);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, box.x - 0.5, box.y);
  cairo_line_to(cr, box.x - 0.5, box.y + box.h);
  SetFont(cr, 11);
  double widest = 0;
  for (double t : ticks) {
    // Cairo's y grows downwards, so hi lands on the box's top edge and lo on its bottom.
    const double y = box.y + (hi - t) / (hi - lo) * box.h;
    cairo_move_to(cr, box.x, y);
    cairo_line_to(cr, box.x - 5, y);
    widest = std::max(widest, DrawText(cr, box.x - 7, y, TickLabel(t, Step(ticks)), 1, 0.5));
  }
  cairo_stroke(cr);
  if (label.empty()) return;
  cairo_save(cr);
  // Tick labels reach to box.x - 7 - widest, so the turned label ends 5 units clear of the
  // longest.
  cairo_translate(cr, box.x - 12 - widest, box.y + box.h / 2);
  cairo_rotate(cr, -M_PI / 2);
  DrawText(cr, 0, 0, label, 0.5, 1);
  cairo_restore(cr);
}

namespace {
// a legend entry: its swatch and the gap to its name, then the gap to the next entry
constexpr double kSwatchSpan = 18, kEntryGap = 14;
}  // namespace

double DrawLegend(cairo_t* cr, double x, double y, const std::vector<LegendEntry>& entries) {
  SetFont(cr, 12);
  for (const LegendEntry& e : entries) {
    SetColor(cr, e.color, e.alpha);
    cairo_rectangle(cr, x, y + 2, 14, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    x += kSwatchSpan + DrawText(cr, x + kSwatchSpan, y, e.name) + kEntryGap;
  }
  return x;
}

// Must use DrawLegend's font and gaps, or layouts sized by it would not fit the row; the gap after
// the last entry counts in both.
double LegendWidth(cairo_t* cr, const std::vector<LegendEntry>& entries) {
  SetFont(cr, 12);
  double width = 0;
  for (const LegendEntry& e : entries) width += kSwatchSpan + TextWidth(cr, e.name) + kEntryGap;
  return width;
}

}  // namespace rerez::tool
