// timeline_plot.cpp: the rows of the timeline plot, each a time window over the same panels.
#include "tools/rerez/pictures/timeline_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/mouth_track.h"
#include "tools/rerez/pictures/picture_file.h"
#include "tools/rerez/pictures/plot_parts.h"

namespace rerez::tool {
namespace {

// Draws an analysed sound as rows of panels, each row a later time window. DrawTimelinePlot
// settles the duration, the row length and the page height, finds one peak for the whole sound,
// and then fills row after row. Within a row the unvoiced shading comes first, so that labels,
// waveform and scores lie over it. The helpers share a Row, which maps seconds to points, and a
// stretch that crosses a row's end is drawn in part in both rows.
constexpr double kLeft = 78, kRight = 24, kPlotWidth = 1100, kHeader = 84;
constexpr double kTrack = 24, kWave = 84, kGap = 8, kScores = 120, kAxis = 44, kRowGap = 14;
constexpr double kPanels = kWave + kGap + kScores + kAxis + kRowGap;  // under the label rows
const Rgb kInk{0.1, 0.1, 0.1}, kWaveColor{0.62, 0.68, 0.78}, kEnvelopeColor{0.12, 0.22, 0.45}, kShade{0.5, 0.5, 0.5};

// The format must take one double. DrawWave also uses this for amplitudes, with a format that has
// no unit.
std::string Seconds(double t, const char* format = "%.2f s") {
  char text[32];
  std::snprintf(text, sizeof text, format, t);
  return text;
}

// A time at from maps to x = 78 and one at to maps to 1178. Times outside the window land outside
// the plot, so callers cut or clip them.
struct Row {
  double from, to;  // seconds
  double top;       // points
  double labels;    // height of the label rows over the panels
  double X(double t) const { return kLeft + (t - from) / (to - from) * kPlotWidth; }
};

// the frame's stretch: from the previous frame's time (or one frame earlier) to its own
double FrameStart(const Timeline& t, size_t k) {
  // At 50 frames per second a first frame at 0.02 s starts at 0. Rates below 1 count as 1, which
  // also keeps a zero rate from dividing.
  return k > 0 ? t.frames[k - 1].time : t.frames[0].time - 1.0 / std::max(1.0, t.settings.frameRate);
}

void ShadeUnvoiced(cairo_t* cr, const Timeline& t, const Row& row, double top, double height) {
  SetColor(cr, kShade, 0.16);
  for (size_t k = 0; k < t.frames.size(); ++k) {
    if (t.frames[k].voiced) continue;
    const double a = std::max(row.from, FrameStart(t, k)), b = std::min(row.to, t.frames[k].time);
    if (b > a) cairo_rectangle(cr, row.X(a), top, row.X(b) - row.X(a), height);
  }
  // All stretches are filled as one path, so rectangles that touch or overlap do not add up to a
  // darker grey.
  cairo_fill(cr);
}

// one row of labels at top: each stretch a box in its phoneme's colour with its name when it fits
void DrawTrack(cairo_t* cr, const std::vector<TrackSegment>& track, const Row& row, double top, const std::string& title) {
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  SetFont(cr, 10);
  DrawText(cr, kLeft - 7, top + kTrack / 2, title, 1, 0.5);
  SetFont(cr, 11, true);
  for (const TrackSegment& s : track) {
    const double a = std::max(row.from, s.start), b = std::min(row.to, s.end);
    // Colour -1 leaves the stretch blank, without box or name; other negative colours get a grey
    // box.
    if (b <= a || s.color == -1) continue;
    if (s.color >= 0) SetColor(cr, SeriesColor(static_cast<size_t>(s.color)), 0.9);
    else SetColor(cr, kShade, 0.6);
    cairo_rectangle(cr, row.X(a), top + 3, row.X(b) - row.X(a), kTrack - 6);
    cairo_fill(cr);
    // The name needs 4 points to spare; a narrower stretch keeps its colour only.
    if (TextWidth(cr, s.name) + 4 <= row.X(b) - row.X(a)) {
      SetColor(cr, kInk);
      DrawText(cr, (row.X(a) + row.X(b)) / 2, top + kTrack / 2, s.name, 0.5, 0.5);
    }
  }
}

void DrawWave(cairo_t* cr, const Timeline& t, const MonoAudio* audio, const Row& row, double peak) {
  // The 3 points taken off keep full peaks clear of the frame: half is 84 / 2 - 3 = 39.
  const double top = row.top + row.labels, mid = top + kWave / 2, half = kWave / 2 - 3;
  if (audio && audio->sampleRate > 0) {
    // the smallest and largest sample under each point of width
    SetColor(cr, kWaveColor);
    cairo_set_line_width(cr, 1);
    // Each of the 1100 columns covers an equal share of the row: in a row of 11 s at 44100 samples
    // per second, 0.01 s or about 441 samples. Rounding outwards means that neighbours may share a
    // sample but none is skipped.
    for (int x = 0; x < static_cast<int>(kPlotWidth); ++x) {
      const double t0 = row.from + (row.to - row.from) * x / kPlotWidth, t1 = row.from + (row.to - row.from) * (x + 1) / kPlotWidth;
      // Held at 0 before the cast, since converting a negative double to size_t is undefined.
      const auto i0 = static_cast<size_t>(std::max(0.0, std::floor(t0 * audio->sampleRate)));
      const auto i1 = std::min(audio->samples.size(), static_cast<size_t>(std::max(0.0, std::ceil(t1 * audio->sampleRate))));
      // Past the end of the sound the range is empty, and minmax_element would return an iterator
      // that must not be read.
      if (i0 >= i1) continue;
      const auto [lo, hi] = std::minmax_element(audio->samples.begin() + static_cast<std::ptrdiff_t>(i0),
                                                audio->samples.begin() + static_cast<std::ptrdiff_t>(i1));
      // The half point centres the line on its pixel column. The extra 0.5 at the lower end gives
      // silence a short visible line where both ends would otherwise coincide.
      cairo_move_to(cr, kLeft + x + 0.5, mid - std::clamp(*hi / peak, -1.0, 1.0) * half);
      cairo_line_to(cr, kLeft + x + 0.5, mid - std::clamp(*lo / peak, -1.0, 1.0) * half + 0.5);
    }
    cairo_stroke(cr);
  }
  // the volume (root mean square of the ring) above and below the middle, within the panel
  cairo_save(cr);
  cairo_rectangle(cr, kLeft, top, kPlotWidth, kWave);
  cairo_clip(cr);
  SetColor(cr, kEnvelopeColor);
  cairo_set_line_width(cr, 1.3);
  // The same curve is traced upwards and then mirrored downwards, both in one path with a single
  // stroke.
  for (int side : {1, -1}) {
    bool drawing = false;
    for (const TimelineFrame& f : t.frames) {
      // Frames up to a second outside the row are kept, so the curve runs on to the edge, where
      // the clip cuts it. A skipped frame ends the line, so a volume that is not finite leaves a
      // gap instead of a bridge.
      if (f.time < row.from - 1 || f.time > row.to + 1 || !std::isfinite(f.volume)) {
        drawing = false;
        continue;
      }
      const double x = row.X(f.time), y = mid - side * std::min(1.0, f.volume / peak) * half;
      if (drawing) cairo_line_to(cr, x, y);
      else cairo_move_to(cr, x, y);
      drawing = true;
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  const Box box{kLeft, top, kPlotWidth, kWave};
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  SetFont(cr, 11);
  DrawText(cr, kLeft - 7, top + 3, Seconds(peak, "%.2g"), 1, 0);
  DrawText(cr, kLeft - 7, mid, "0", 1, 0.5);
  DrawText(cr, kLeft - 7, top + kWave - 3, Seconds(-peak, "%.2g"), 1, 1);
  // The label is turned to read upwards around a point left of the panel; the restore puts the
  // axes back for the frame.
  cairo_save(cr);
  cairo_translate(cr, kLeft - 48, mid);
  cairo_rotate(cr, -M_PI / 2);
  DrawText(cr, 0, 0, "sound", 0.5, 1);
  cairo_restore(cr);
  cairo_rectangle(cr, box.x - 0.5, box.y - 0.5, box.w + 1, box.h + 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Paints phoneme by phoneme, each with one colour and one fill, and stacks its scores on those of
// lower index. Scores of 0.5 and 0.3 put the second band between 0.5 and 0.8 of the height. Every
// frame must have a score for each phoneme.
void DrawScores(cairo_t* cr, const Timeline& t, const Row& row) {
  const Box box{kLeft, row.top + row.labels + kWave + kGap, kPlotWidth, kScores};
  const size_t n = t.phonemes.size();
  // stacked: phoneme p's band lies between the sums of the scores before it and through it
  for (size_t p = 0; p < n; ++p) {
    SetColor(cr, SeriesColor(p), 0.85);
    for (size_t k = 0; k < t.frames.size(); ++k) {
      const double a = std::max(row.from, FrameStart(t, k)), b = std::min(row.to, t.frames[k].time);
      if (b <= a) continue;
      double below = 0;
      for (size_t q = 0; q < p; ++q) below += t.frames[k].scores[q];
      const double score = t.frames[k].scores[p];
      // Written as a negation so that NaN is skipped along with zero and negative scores.
      if (!(score > 0) || !std::isfinite(below + score)) continue;
      cairo_rectangle(cr, row.X(a), box.y + box.h * (1 - std::min(1.0, below + score)), row.X(b) - row.X(a), box.h * score);
    }
    cairo_fill(cr);
  }
  DrawAxisLeft(cr, box, 0, 1, 2, "score");
  cairo_rectangle(cr, box.x - 0.5, box.y - 0.5, box.w + 1, box.h + 1);
  cairo_stroke(cr);
  DrawAxisBelow(cr, box, row.from, row.to, static_cast<int>(kPlotWidth / 80), "time (s)");
}

}  // namespace

// audio and cues may be null: without audio the wave panel shows only the volume, and without cues
// each row has one label row instead of two.
void DrawTimelinePlot(const Timeline& t, const MonoAudio* audio, const std::vector<TrackSegment>* cues, const std::string& path) {
  if (t.frames.empty()) throw ToolError("'" + path + "': no frames to draw");
  // Also the least duration, so a single frame at time 0 still gives a row of nonzero length.
  const double frameTime = 1.0 / std::max(1.0, t.settings.frameRate);
  const double duration = std::max({t.frames.back().time, audio && audio->sampleRate > 0
                                                              ? static_cast<double>(audio->samples.size()) / audio->sampleRate
                                                              : 0.0, frameTime});
  // A short sound is stretched over one full row; a longer one is cut into rows of equal length.
  const double rowSeconds = duration <= kPlotOneRowSeconds ? duration : kPlotRowSeconds;
  // The small subtraction absorbs rounding: a quotient of 3.0000000001 gives 3 rows, not a fourth
  // that is empty.
  const int rows = static_cast<int>(std::ceil(duration / rowSeconds - 1e-9));
  const double labels = kTrack * (cues ? 2 : 1), rowHeight = labels + kPanels;
  const double height = kHeader + rows * rowHeight;
  // Cairo's image surfaces go no higher than 32767. A row with one label row takes 294 points, so
  // 111 rows fit under the header; with cues it takes 318, and 102 fit.
  if (height > 32767)
    throw ToolError("'" + path + "': " + Seconds(duration) + " of sound make a plot taller than 32767 points; plot a line of at most " +
                    Seconds((32767 - kHeader) / rowHeight * kPlotRowSeconds, "%.0f s"));
  PictureFile picture(path, static_cast<int32_t>(kLeft + kPlotWidth + kRight), static_cast<int32_t>(std::ceil(height)));
  cairo_t* cr = picture.cr();

  // Starts just above zero, so a silent sound does not divide by zero. One peak for volume and
  // samples in all rows keeps their heights comparable.
  double peak = 1e-9;
  for (const TimelineFrame& f : t.frames)
    if (std::isfinite(f.volume)) peak = std::max(peak, double{f.volume});
  if (audio)
    for (float s : audio->samples) peak = std::max(peak, double{std::fabs(s)});

  const std::string name = std::filesystem::path(t.source).filename().string();
  SetColor(cr, kInk);
  SetFont(cr, 14, true);
  char title[256];
  std::snprintf(title, sizeof title, "%s: %.2f s, %zu frames at %g per second", name.c_str(), duration, t.frames.size(),
                t.settings.frameRate);
  DrawText(cr, 12, 10, title);
  std::vector<LegendEntry> legend;
  for (size_t p = 0; p < t.phonemes.size(); ++p) legend.push_back({t.phonemes[p], SeriesColor(p), 0.85});
  SetColor(cr, kInk);
  SetFont(cr, 12);
  const double x = 12 + 8 + DrawText(cr, 12, 34, "phonemes:");
  DrawLegend(cr, x, 34, legend);
  const double x2 = DrawLegend(cr, 12, 56, {{"unvoiced (quiet) stretches", kShade, 0.3}});
  const double x3 = DrawLegend(cr, x2, 56, {{"waveform", kWaveColor}});
  DrawLegend(cr, x3, 56, {{"volume (RMS)", kEnvelopeColor}});

  // Found once for the whole sound; each row cuts its own part out of it.
  const std::vector<TrackSegment> track = BestPhonemeTrack(t);
  for (int r = 0; r < rows; ++r) {
    const Row row{r * rowSeconds, (r + 1) * rowSeconds, kHeader + r * rowHeight, labels};
    // The shading spans the label rows down to the scores and leaves the time axis clear.
    ShadeUnvoiced(cr, t, row, row.top, labels + kWave + kGap + kScores);
    if (cues) DrawTrack(cr, *cues, row, row.top, "cues");
    DrawTrack(cr, track, row, row.top + labels - kTrack, "phoneme");
    DrawWave(cr, t, audio, row, peak);
    DrawScores(cr, t, row);
  }

  std::string description = "phonemes:";
  for (size_t p = 0; p < t.phonemes.size(); ++p) description += (p ? ", " : " ") + t.phonemes[p];
  // The end of the last row, which can lie after the end of the sound.
  description += "\ntime axis: 0 to " + Seconds(rows * rowSeconds, "%.3f") + " s";
  description += "\nrows: " + std::to_string(rows) + " of " + Seconds(rowSeconds, "%.3f") + " s";
  description += "\nlabels:";
  bool first = true;
  // Stretches without a name are passed over, so a flag rather than the index decides where the
  // first comma goes.
  for (const TrackSegment& s : track)
    if (!s.name.empty()) description += (first ? " " : ", ") + s.name, first = false;
  if (cues) {
    description += "\ncues:";
    for (size_t k = 0; k < cues->size(); ++k) description += (k ? ", " : " ") + (*cues)[k].name;
  }
  picture.Describe("Lip-sync timeline of " + name, description);
  picture.Write();
}

}  // namespace rerez::tool
