// spring_picture.cpp: the side view of a spring-bone run.
//
// Every shape is clipped to the view in metres before it becomes points, so positions that are far
// away or not finite never reach cairo (whose fixed-point coordinates overflow past about 2^23).
#include "tools/rerez/pictures/spring_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/picture_file.h"
#include "tools/rerez/pictures/plot_parts.h"

namespace rerez::tool {
namespace {

// Turns the states of a spring-bone run into a flat side view. SpringBounds::Include widens a
// rectangle in metres state by state, LayoutSpringView makes it a page size with one scale for
// both axes, and DrawSpringView places axes, colliders and bones with that layout. The bounds must
// be complete before the layout is made, because nothing is rescaled later. Colliders share one
// flat index, model after model, which each state's collider list has to follow. DrawSpringPicture
// runs these steps over all moments of a run.
constexpr double kMarginLeft = 76, kMarginRight = 24, kMarginTop = 74, kMarginBottom = 52;

double Axis(const float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
bool Finite(const float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
// The limit holds for each coordinate alone, not for the distance: (1e6, 1e6, 0) still passes.
bool Drawable(const float3& p) {
  return Finite(p) && std::fabs(p.x) <= kFarthestDrawn && std::fabs(p.y) <= kFarthestDrawn && std::fabs(p.z) <= kFarthestDrawn;
}
// For these two shapes the pose's tail is the second end; a plane keeps its normal there, and
// spheres are drawn without it.
bool IsCapsule(int32_t shape) { return shape == REREZ_COLLIDER_CAPSULE || shape == REREZ_COLLIDER_CAPSULE_INSIDE; }
bool IsInside(int32_t shape) { return shape == REREZ_COLLIDER_SPHERE_INSIDE || shape == REREZ_COLLIDER_CAPSULE_INSIDE; }

// The view looks along the axis that is not drawn, from the side where that axis points away:
// with z to the right and y up the viewer is at -x, with x to the right at +z. Depth grows away
// from the viewer.
double Depth(const float3& p, int horizontalAxis) { return horizontalAxis == 2 ? p.x : -p.z; }

// A position in metres on the view: h along the horizontal axis, v along y. X and Y turn it into
// points.
struct Point {
  double h, v;
};

// Liang-Barsky: the part of the segment a-b inside the view's metres, false when none is
bool ClipSegment(const SpringLayout& l, Point& a, Point& b) {
  // t0 and t1 are the fractions of the segment where it enters and leaves the view. With h from -5
  // to 15 in a view of 0 to 10, the left edge gives -5 / -20 = 0.25 and the right one 15 / 20 =
  // 0.75, so the part from 0 to 10 remains.
  double t0 = 0, t1 = 1;
  const double dh = b.h - a.h, dv = b.v - a.v;
  const double p[4] = {-dh, dh, -dv, dv};
  const double q[4] = {a.h - l.minH, l.maxH - a.h, a.v - l.minV, l.maxV - a.v};
  for (int k = 0; k < 4; ++k) {
    // The segment runs parallel to this edge, so it lies wholly on one side and there is nothing
    // to divide by. A single point (a equal to b) takes this path for all four edges.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends come from the old a, so they are computed before either is assigned.
  const Point start{a.h + t0 * dh, a.v + t0 * dv}, end{a.h + t1 * dh, a.v + t1 * dv};
  a = start, b = end;
  return true;
}

double X(const SpringLayout& l, double h) { return l.left + (h - l.minH) * l.scale; }
// Page coordinates grow downwards, so maxV lands at the top of the plot.
double Y(const SpringLayout& l, double v) { return l.top + (l.maxV - v) * l.scale; }

// one shape of one moment, drawn in depth order
struct Item {
  double depth;
  int kind;  // 0 collider, 1 bone
  // index is the flat collider index for kind 0 and the joint's index for kind 1.
  size_t moment, index;
};

// The model's name is put in front only when the scene has several, where chain names alone could
// clash.
std::string ChainName(const SceneDescription& scene, int32_t model, int32_t chain) {
  const SceneModel& m = scene.models[static_cast<size_t>(model)];
  return scene.models.size() > 1 ? m.name + ": " + m.chains[static_cast<size_t>(chain)].name
                                 : m.chains[static_cast<size_t>(chain)].name;
}

std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", t);
  return text;
}

// Moments' times beside the tip they are drawn at. Times whose tips stand within a point or two
// of one another, as a settled chain's do, share one label ("1.00, 1.50, 2.00 s"); a label that
// would cover one placed before it moves a line down or up to the nearest free place. Every label
// stands whole inside the plot: one the right edge would cut is drawn left of its tip, and one by
// the top or bottom edge moves in.
struct TipLabel {
  double tipX, tipY;    // points
  double boneX, boneY;  // the other end of the bone ending at the tip
  std::string text;
  double alpha;
  double x = 0, y = 0, width = 0;  // the label's left end and middle, and its width
  bool offTip = false;             // moved from beside its tip, and drawn with a line back to it
};

constexpr double kSamePlace = 2;  // points
constexpr double kLabelGap = 6;   // from the tip to the label's nearer end
constexpr double kLabelInset = 2;  // from the plot's edges to a label

void AddTipLabel(std::vector<TipLabel>& labels, Point tip, Point bone, double time, double alpha) {
  for (TipLabel& t : labels)
    if (std::fabs(t.tipX - tip.h) <= kSamePlace && std::fabs(t.tipY - tip.v) <= kSamePlace) {
      t.text.resize(t.text.size() - 2);  // the unit once, after the last time
      t.text += ", " + Seconds(time);
      t.alpha = std::max(t.alpha, alpha);
      return;
    }
  labels.push_back({tip.h, tip.v, bone.h, bone.v, Seconds(time), alpha});
}

// where a label stands right beside its tip: on the tip's right, or on its left when that would
// run past the plot's right edge
double BesideTip(const TipLabel& t, double right) {
  const double onRight = t.tipX + kLabelGap;
  return onRight + t.width <= right ? onRight : t.tipX - kLabelGap - t.width;
}

// whether the label, with its middle at y, lies across the bone ending at a labelled tip
bool OnABone(const TipLabel& t, double y, double line, const std::vector<TipLabel>& labels) {
  SpringLayout box;
  box.minH = t.x, box.maxH = t.x + t.width, box.minV = y - line / 2, box.maxV = y + line / 2;
  for (const TipLabel& o : labels) {
    Point tip{o.tipX, o.tipY}, bone{o.boneX, o.boneY};
    if (ClipSegment(box, tip, bone)) return true;
  }
  return false;
}

// each label's place: beside its tip, at the tip's height or the nearest line below or above that
// no label before it covers, all of it inside the plot (a label wider than the plot from its left).
// One left of its tip, where its own chain most often comes from, also keeps off the tips' bones.
void PlaceTipLabels(cairo_t* cr, const Box& plot, std::vector<TipLabel>& labels) {
  cairo_font_extents_t f;
  cairo_font_extents(cr, &f);
  const double line = f.ascent + f.descent;
  const double left = plot.x + kLabelInset, right = plot.x + plot.w - kLabelInset;
  const double top = plot.y + kLabelInset + line / 2, bottom = plot.y + plot.h - kLabelInset - line / 2;
  for (size_t k = 0; k < labels.size(); ++k) {
    TipLabel& t = labels[k];
    t.width = TextWidth(cr, t.text);
    t.x = std::max(left, std::min(BesideTip(t, right), right - t.width));
    const bool flipped = t.x < t.tipX;
    auto covered = [&](double y) {
      for (size_t i = 0; i < k; ++i) {
        const TipLabel& o = labels[i];
        if (std::fabs(o.y - y) < line && t.x < o.x + o.width && o.x < t.x + t.width) return true;
      }
      return flipped && OnABone(t, y, line, labels);
    };
    // the lines inside the plot, nearest first; where every one is covered the label stays by
    // its tip
    const double middle = std::max(top, std::min(t.tipY, bottom));
    t.y = middle;
    for (size_t step = 0;; ++step) {
      const double shift = static_cast<double>((step + 1) / 2) * (step % 2 == 1 ? 1 : -1);
      const double y = middle + shift * line, reach = std::fabs(shift) * line;
      if (middle + reach > bottom && middle - reach < top) break;
      if (y < top || y > bottom || covered(y)) continue;
      t.y = y;
      break;
    }
    t.offTip = t.y != t.tipY || t.x != BesideTip(t, right);
  }
}

// The legend rows above the plot: the chains' names in their colours (and a swatch for the
// colliders when the scene has any), then the moments' times; chainOf is each joint's chain, as
// the chains' index in the legend.
struct SpringLegends {
  std::vector<LegendEntry> chains, times;
  std::vector<size_t> chainOf;
  std::string timesLabel;
};

constexpr double kLegendLeft = 12;

SpringLegends MakeLegends(const SceneDescription& scene, const std::vector<TrackedJoint>& joints,
                          const std::vector<SpringMoment>& moments) {
  SpringLegends g;
  for (size_t j = 0; j < joints.size(); ++j) {
    if (j == 0 || joints[j].chain != joints[j - 1].chain || joints[j].model != joints[j - 1].model)
      g.chains.push_back({ChainName(scene, joints[j].model, joints[j].chain), SeriesColor(g.chains.size())});
    g.chainOf.push_back(g.chains.size() - 1);
  }
  for (const SceneModel& m : scene.models)
    if (!m.colliders.empty()) {
      g.chains.push_back({"colliders", Rgb{0.55, 0.55, 0.6}, 0.6});
      break;
    }
  for (const SpringMoment& m : moments) g.times.push_back({Seconds(m.time), Rgb{0.25, 0.25, 0.3}, m.alpha});
  g.timesLabel = moments.size() > 1 ? "moments:" : "moment:";
  return g;
}

// where the times' row starts, after its label
double TimesLeft(cairo_t* cr, const SpringLegends& g) {
  SetFont(cr, 12);
  return kLegendLeft + TextWidth(cr, g.timesLabel) + 8;
}

}  // namespace

double SpringLegendWidth(const SceneDescription& scene, const std::vector<TrackedJoint>& joints,
                         const std::vector<SpringMoment>& moments) {
  const SpringLegends g = MakeLegends(scene, joints, moments);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  const double end = std::max(kLegendLeft + LegendWidth(cr, g.chains), TimesLeft(cr, g) + LegendWidth(cr, g.times));
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return end + kLegendLeft;
}

// Widens the bounds by one state and keeps what earlier calls gathered. Heads and tails count as
// points, colliders with their radius. leftOut counts positions rather than shapes, so a capsule
// with two unusable ends adds 2 for each state.
void SpringBounds::Include(const SceneDescription& scene, const SpringState& state, int h) {
  auto include = [&](const float3& p, double r) {
    if (!Drawable(p) || !std::isfinite(r)) {
      ++leftOut;
      return;
    }
    // A negative radius counts by its size, and a huge one is cut to 1e6, so the bounds never
    // reach beyond 2e6 m from the origin.
    r = std::min(std::fabs(r), kFarthestDrawn);
    minH = std::min(minH, Axis(p, h) - r), maxH = std::max(maxH, Axis(p, h) + r);
    minV = std::min(minV, double{p.y} - r), maxV = std::max(maxV, double{p.y} + r);
  };
  for (size_t j = 0; j < state.heads.size(); ++j) include(state.heads[j], 0), include(state.tails[j], 0);
  size_t index = 0;
  for (const SceneModel& m : scene.models)
    for (const SceneCollider& c : m.colliders) {
      // The index moves on before planes are skipped; otherwise every collider after a plane would
      // read its neighbour's pose.
      const ColliderPose& pose = state.colliders[index++];
      if (c.shape == REREZ_COLLIDER_PLANE) continue;
      include(pose.position, pose.radius);
      if (IsCapsule(c.shape)) include(pose.tail, pose.radius);
    }
}

SpringLayout LayoutSpringView(const SpringBounds& b, int horizontalAxis, double longSide, double legendWidth,
                              const std::string& path) {
  if (!(b.minH <= b.maxH)) throw ToolError("'" + path + "': no finite position within 1000 km to draw");
  SpringLayout l;
  l.horizontalAxis = horizontalAxis;
  const double extent = std::max({b.maxH - b.minH, b.maxV - b.minV, 1e-3});
  const double margin = extent * 0.08;
  l.minH = b.minH - margin, l.maxH = b.maxH + margin, l.minV = b.minV - margin, l.maxV = b.maxV + margin;
  l.scale = longSide / std::max(l.maxH - l.minH, l.maxV - l.minV);
  // a thin view stays wide enough for its legend, and any view for its legend rows
  const double plotW = std::max({320.0, (l.maxH - l.minH) * l.scale, legendWidth - kMarginLeft - kMarginRight});
  const double plotH = std::max(160.0, (l.maxV - l.minV) * l.scale);
  const double extraH = (plotW / l.scale - (l.maxH - l.minH)) / 2, extraV = (plotH / l.scale - (l.maxV - l.minV)) / 2;
  l.minH -= extraH, l.maxH += extraH, l.minV -= extraV, l.maxV += extraV;
  l.left = kMarginLeft, l.top = kMarginTop;
  l.width = static_cast<int32_t>(std::ceil(kMarginLeft + plotW + kMarginRight));
  l.height = static_cast<int32_t>(std::ceil(kMarginTop + plotH + kMarginBottom));
  return l;
}

std::string DrawSpringView(cairo_t* cr, const SpringLayout& l, const SceneDescription& scene, const std::vector<TrackedJoint>& joints,
                    const std::vector<SpringMoment>& moments, int64_t leftOut) {
  const int h = l.horizontalAxis;
  const Box plot{l.left, l.top, (l.maxH - l.minH) * l.scale, (l.maxV - l.minV) * l.scale};

  // the chains' colours, in the order of the scene
  const SpringLegends legends = MakeLegends(scene, joints, moments);
  const std::vector<size_t>& chainColor = legends.chainOf;
  std::vector<const SceneCollider*> colliders;
  for (const SceneModel& m : scene.models)
    for (const SceneCollider& c : m.colliders) colliders.push_back(&c);

  // title and legends
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  SetFont(cr, 13, true);
  const std::string axisName = h == 2 ? "z" : "x";
  DrawText(cr, 12, 8, "Side view, looking along " + std::string(h == 2 ? "x" : "z") + " (" + axisName + " to the right, y up)");
  DrawLegend(cr, kLegendLeft, 30, legends.chains);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  SetFont(cr, 12);
  DrawText(cr, kLegendLeft, 50, legends.timesLabel);
  DrawLegend(cr, TimesLeft(cr, legends), 50, legends.times);

  DrawAxisBelow(cr, plot, l.minH, l.maxH, std::max(3, static_cast<int>(plot.w / 90)), axisName + " (m)");
  DrawAxisLeft(cr, plot, l.minV, l.maxV, std::max(3, static_cast<int>(plot.h / 70)), "y (m)");
  cairo_save(cr);
  cairo_rectangle(cr, plot.x, plot.y, plot.w, plot.h);
  cairo_clip(cr);

  std::vector<Item> items;
  for (size_t k = 0; k < moments.size(); ++k) {
    const SpringState& s = *moments[k].state;
    for (size_t c = 0; c < colliders.size(); ++c) items.push_back({Depth(s.colliders[c].position, h), 0, k, c});
    for (size_t j = 0; j < joints.size(); ++j) items.push_back({(Depth(s.heads[j], h) + Depth(s.tails[j], h)) / 2, 1, k, j});
  }
  for (Item& i : items)
    if (!std::isfinite(i.depth)) i.depth = 0;
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });

  const double maxRadius = std::hypot(l.maxH - l.minH, l.maxV - l.minV);
  for (const Item& item : items) {
    const SpringMoment& m = moments[item.moment];
    if (item.kind == 0) {
      const SceneCollider& c = *colliders[item.index];
      const ColliderPose& pose = m.state->colliders[item.index];
      if (!Finite(pose.position) || !Finite(pose.tail) || !std::isfinite(pose.radius)) continue;
      const Rgb grey{0.55, 0.55, 0.6};
      if (c.shape == REREZ_COLLIDER_PLANE) {
        // the plane's trace: the line through its point across its normal, clipped to the view
        const double nh = Axis(pose.tail, h), nv = pose.tail.y, len = std::hypot(nh, nv);
        if (len < 1e-9) continue;
        const double dh = -nv / len, dv = nh / len, reach = 4 * maxRadius + std::hypot(Axis(pose.position, h), pose.position.y);
        Point a{Axis(pose.position, h) - dh * reach, pose.position.y - dv * reach};
        Point b{Axis(pose.position, h) + dh * reach, pose.position.y + dv * reach};
        if (!ClipSegment(l, a, b)) continue;
        SetColor(cr, grey, 0.9 * m.alpha);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, X(l, a.h), Y(l, a.v));
        cairo_line_to(cr, X(l, b.h), Y(l, b.v));
        cairo_stroke(cr);
        continue;
      }
      const Point p{Axis(pose.position, h), pose.position.y};
      const Point t = IsCapsule(c.shape) ? Point{Axis(pose.tail, h), pose.tail.y} : p;
      const double r = std::min(double{std::fabs(pose.radius)}, maxRadius);
      Point a = p, b = t;
      // a collider whose hull misses the view is left out; one that reaches it is drawn as it is,
      // its ends within the bounds' margins
      const SpringLayout grown{0, 0, 0, l.minH - r, l.maxH + r, l.minV - r, l.maxV + r, 0, 0, 0};
      if (!ClipSegment(grown, a, b) || !Drawable(pose.position) || (IsCapsule(c.shape) && !Drawable(pose.tail))) continue;
      const double x0 = X(l, p.h), y0 = Y(l, p.v), x1 = X(l, t.h), y1 = Y(l, t.v), rr = r * l.scale;
      const double angle = std::atan2(y1 - y0, x1 - x0);
      cairo_new_path(cr);
      cairo_arc(cr, x1, y1, rr, angle - M_PI / 2, angle + M_PI / 2);
      cairo_arc(cr, x0, y0, rr, angle + M_PI / 2, angle + 3 * M_PI / 2);
      cairo_close_path(cr);
      if (!IsInside(c.shape)) {
        SetColor(cr, grey, 0.25 * m.alpha);
        cairo_fill_preserve(cr);
      }
      SetColor(cr, Rgb{0.4, 0.4, 0.45}, 0.9 * m.alpha);
      cairo_set_line_width(cr, 1.5);
      if (IsInside(c.shape)) {
        const double dash[] = {5, 4};
        cairo_set_dash(cr, dash, 2, 0);
      }
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    } else {
      Point a{Axis(m.state->heads[item.index], h), m.state->heads[item.index].y};
      Point b{Axis(m.state->tails[item.index], h), m.state->tails[item.index].y};
      if (!std::isfinite(a.h + a.v + b.h + b.v) || !ClipSegment(l, a, b)) continue;
      SetColor(cr, SeriesColor(chainColor[item.index]), m.alpha);
      cairo_set_line_width(cr, 2.5);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, X(l, a.h), Y(l, a.v));
      cairo_line_to(cr, X(l, b.h), Y(l, b.v));
      cairo_stroke(cr);
      if (Drawable(m.state->tails[item.index])) {
        cairo_arc(cr, X(l, b.h), Y(l, b.v), 3, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    }
  }

  // each moment's time beside the tip of the first chain whose tip is in view
  SetFont(cr, 10);
  auto inView = [&](const float3& p) {
    return Drawable(p) && Axis(p, h) >= l.minH && Axis(p, h) <= l.maxH && p.y >= l.minV && p.y <= l.maxV;
  };
  std::vector<TipLabel> labels;
  for (const SpringMoment& m : moments) {
    for (size_t j = 0; j < joints.size(); ++j) {
      const bool tip = j + 1 == joints.size() || chainColor[j + 1] != chainColor[j];
      if (!tip || !inView(m.state->tails[j])) continue;
      const float3 p = m.state->tails[j], head = m.state->heads[j];
      const Point at{X(l, Axis(p, h)), Y(l, p.y)};
      AddTipLabel(labels, at, Drawable(head) ? Point{X(l, Axis(head, h)), Y(l, head.y)} : at, m.time, m.alpha);
      break;
    }
  }
  PlaceTipLabels(cr, plot, labels);
  for (const TipLabel& t : labels) {
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, std::max(0.5, t.alpha));
    if (t.offTip) {
      // a thin line from the tip's side to the label's nearer end
      const bool onRight = t.x >= t.tipX;
      cairo_set_line_width(cr, 0.75);
      cairo_move_to(cr, t.tipX + (onRight ? 3 : -3), t.tipY);
      cairo_line_to(cr, onRight ? t.x - 1 : t.x + t.width + 1, t.y);
      cairo_stroke(cr);
    }
    DrawText(cr, t.x, t.y, t.text, 0, 0.5);
  }
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, plot.x - 0.5, plot.y - 0.5, plot.w + 1, plot.h + 1);
  cairo_stroke(cr);
  std::string description = "chains:";
  const size_t chainCount = legends.chains.size() - (colliders.empty() ? 0 : 1);
  for (size_t k = 0; k < chainCount; ++k) description += (k ? ", " : " ") + legends.chains[k].name;
  description += "\ncolliders:";
  for (size_t k = 0; k < colliders.size(); ++k) description += (k ? ", " : " ") + colliders[k]->name;
  description += "\nmoments:";
  for (size_t k = 0; k < legends.times.size(); ++k) description += (k ? ", " : " ") + legends.times[k].name;
  char range[160];
  std::snprintf(range, sizeof range, "\n%s axis: %.3f to %.3f m\ny axis: %.3f to %.3f m", axisName.c_str(), l.minH, l.maxH,
                l.minV, l.maxV);
  description += range;
  description += "\nleft out: " + std::to_string(leftOut);
  if (leftOut > 0) {
    SetFont(cr, 11);
    cairo_set_source_rgb(cr, 0.7, 0.1, 0.1);
    DrawText(cr, plot.x + plot.w - 4, plot.y + 4,
             std::to_string(leftOut) + " positions left out: not finite or beyond 1000 km", 1, 0);
  }
  return description;
}

void DrawSpringPicture(const SceneDescription& scene, const SpringRun& run, const SpringRunRequest& request,
                       const std::string& path) {
  if (run.moments.empty() || run.joints.empty()) throw ToolError("'" + path + "': the scene has no joint to draw");
  SpringBounds bounds;
  for (const SpringState& s : run.moments) bounds.Include(scene, s, request.horizontalAxis);
  std::vector<SpringMoment> moments;
  const size_t count = run.moments.size();
  for (size_t k = 0; k < count; ++k)
    moments.push_back({&run.moments[k], run.momentSteps[k] * double{run.timeStep},
                       count == 1 ? 1.0 : 0.2 + 0.8 * static_cast<double>(k) / static_cast<double>(count - 1)});
  const SpringLayout layout =
      LayoutSpringView(bounds, request.horizontalAxis, 720, SpringLegendWidth(scene, run.joints, moments), path);
  PictureFile picture(path, layout.width, layout.height);
  picture.Describe("Spring bones of " + std::filesystem::path(scene.file).filename().string(),
                   DrawSpringView(picture.cr(), layout, scene, run.joints, moments, bounds.leftOut));
  picture.Write();
}

}  // namespace rerez::tool
