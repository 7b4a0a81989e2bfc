// confusion_picture.cpp: the confusion matrix through cairo.
#include "tools/rerez/pictures/confusion_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/rerez/pictures/picture_file.h"
#include "tools/rerez/pictures/plot_parts.h"

namespace rerez::tool {
namespace {

// Lays out an evaluation's shares as a grid of shaded, labelled cells under a heading and collects
// the same figures as a sentence. Sizes follow from the phoneme count and the constants here, in
// points. The drawing goes through one PictureFile, which gets the collected description just
// before it is written.
constexpr double kCell = 64, kLabels = 80, kTitle = 64, kMargin = 16;

}  // namespace

void WriteConfusionPicture(const Evaluation& e, const std::string& path) {
  const std::vector<std::string>& ph = e.phonemes();
  const size_t rows = ph.size(), columns = ph.size() + 1;
  // The floor of 420 leaves room for the heading when there are few phonemes: three need 80 + 64 *
  // 4 + 16 = 352 and get 420.
  const int32_t width = static_cast<int32_t>(std::max(kLabels + kCell * static_cast<double>(columns) + kMargin, 420.0));
  const int32_t height = static_cast<int32_t>(kTitle + kCell * static_cast<double>(rows) + kMargin);
  PictureFile picture(path, width, height);
  cairo_t* cr = picture.cr();

  SetFont(cr, 13, true);
  SetColor(cr, {0, 0, 0});
  char overall[64];
  std::snprintf(overall, sizeof overall, "%.1f%%", 100 * e.Share(Evaluation::kAll, Evaluation::kAll, Evaluation::kRight));
  DrawText(cr, kMargin, 8, std::string("Confusion: ") + overall + " of voiced frames right");
  SetFont(cr, 11);
  DrawText(cr, kMargin, 28, "rows: label; columns: the best phoneme");

  const double top = kTitle, left = kLabels;
  SetFont(cr, 12, true);
  // The last column has the index rows, one past the end of ph, so it is named "none" without
  // looking it up.
  for (size_t c = 0; c < columns; ++c)
    DrawText(cr, left + kCell * (static_cast<double>(c) + 0.5), top - 4, c < rows ? ph[c] : "none", 0.5, 1);
  std::string description;
  for (size_t l = 0; l < rows; ++l) {
    const double y = top + kCell * static_cast<double>(l);
    SetFont(cr, 12, true);
    SetColor(cr, {0, 0, 0});
    DrawText(cr, left - 8, y + kCell / 2, ph[l], 1, 0.5);
    description += (description.empty() ? "" : "; ") + ph[l] + ":";
    for (size_t c = 0; c < columns; ++c) {
      // The extra column has no phoneme index and asks for kNone instead.
      const size_t taken = c < rows ? c : Evaluation::kNone;
      const double share = e.Share(Evaluation::kAll, l, taken);
      const double x = left + kCell * static_cast<double>(c);
      // NaN would spoil the colour arithmetic, so such a cell is shaded white; its text "-" tells
      // it from a real 0%.
      const double s = std::isnan(share) ? 0 : share;
      // white to deep green on the diagonal, white to deep red elsewhere
      const Rgb deep = c == l ? Rgb{0.10, 0.55, 0.20} : Rgb{0.80, 0.15, 0.10};
      // Each channel runs from 1 down to the deep colour's: a share of 0.5 on the diagonal gives
      // 0.55, 0.775, 0.6.
      SetColor(cr, {1 - s * (1 - deep.r), 1 - s * (1 - deep.g), 1 - s * (1 - deep.b)});
      cairo_rectangle(cr, x, y, kCell, kCell);
      cairo_fill(cr);
      SetColor(cr, {0.6, 0.6, 0.6});
      cairo_set_line_width(cr, 1);
      // Inset by half a point so the one-point border falls on whole pixels inside its own cell.
      cairo_rectangle(cr, x + 0.5, y + 0.5, kCell - 1, kCell - 1);
      cairo_stroke(cr);
      char text[16];
      if (std::isnan(share)) std::snprintf(text, sizeof text, "-");
      else std::snprintf(text, sizeof text, "%.0f%%", 100 * share);
      SetFont(cr, 12);
      // Above 0.55 the shade is dark enough to call for white text.
      SetColor(cr, s > 0.55 ? Rgb{1, 1, 1} : Rgb{0, 0, 0});
      DrawText(cr, x + kCell / 2, y + kCell / 2, text, 0.5, 0.5);
      description += std::string(" ") + (c < rows ? ph[c] : "none") + " " + text;
    }
  }
  picture.Describe("Confusion matrix", "Share of each label's voiced frames taken for each phoneme: " + description);
  picture.Write();
}

}  // namespace rerez::tool
