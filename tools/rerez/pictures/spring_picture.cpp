// spring_picture.cpp: the side view of a spring-bone run.
#include "tools/rerez/pictures/spring_picture.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/canvas.h"

namespace rerez::tool {
namespace {

double Axis(const float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

void DrawSpringPicture(const SceneDescription& scene, const SpringRun& run, const SpringRunRequest& request,
                       const std::string& path) {
  if (run.moments.empty() || run.joints.empty()) throw ToolError("'" + path + "': the scene has no joint to draw");
  const int h = request.horizontalAxis;

  // the frame: every drawn head, tail and (non-plane) collider, with a margin
  double minH = INFINITY, maxH = -INFINITY, minV = INFINITY, maxV = -INFINITY;
  auto include = [&](const float3& p, double r) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    minH = std::min(minH, Axis(p, h) - r), maxH = std::max(maxH, Axis(p, h) + r);
    minV = std::min(minV, double{p.y} - r), maxV = std::max(maxV, double{p.y} + r);
  };
  size_t colliderIndex = 0;
  for (const SpringState& state : run.moments) {
    for (size_t j = 0; j < run.joints.size(); ++j) include(state.heads[j], 0), include(state.tails[j], 0);
    colliderIndex = 0;
    for (const SceneModel& m : scene.models)
      for (const SceneCollider& c : m.colliders) {
        const ColliderPose& pose = state.colliders[colliderIndex++];
        if (c.shape == REREZ_COLLIDER_PLANE) continue;
        include(pose.position, pose.radius);
        if (c.shape == REREZ_COLLIDER_CAPSULE || c.shape == REREZ_COLLIDER_CAPSULE_INSIDE) include(pose.tail, pose.radius);
      }
  }
  if (!std::isfinite(minH)) throw ToolError("'" + path + "': no finite position to draw");
  const double extent = std::max({maxH - minH, maxV - minV, 1e-3});
  const double margin = extent * 0.08;
  minH -= margin, maxH += margin, minV -= margin, maxV += margin;
  constexpr int32_t kLongSide = 800;
  const double scale = kLongSide / std::max(maxH - minH, maxV - minV);
  const int32_t width = std::max(16, static_cast<int32_t>(std::ceil((maxH - minH) * scale)));
  const int32_t height = std::max(16, static_cast<int32_t>(std::ceil((maxV - minV) * scale)));
  auto px = [&](const float3& p) { return (Axis(p, h) - minH) * scale; };
  auto py = [&](const float3& p) { return (maxV - p.y) * scale; };

  Canvas canvas(width, height, Color{1, 1, 1, 1});
  const size_t count = run.moments.size();
  for (size_t k = 0; k < count; ++k) {
    const SpringState& state = run.moments[k];
    // older moments fainter; the last one solid
    const float weight = count == 1 ? 1.0f : 0.25f + 0.75f * static_cast<float>(k) / static_cast<float>(count - 1);
    const Color colliderColor{0.55f, 0.55f, 0.6f, 0.35f + 0.5f * weight};
    colliderIndex = 0;
    for (const SceneModel& m : scene.models) {
      for (const SceneCollider& c : m.colliders) {
        const ColliderPose& pose = state.colliders[colliderIndex++];
        if (c.shape == REREZ_COLLIDER_PLANE) {
          // the plane's trace in the picture: the line through its point, across its normal
          const double nh = Axis(pose.tail, h), nv = pose.tail.y;
          const double dh = -nv, dv = nh;
          const double len = std::hypot(dh, dv);
          if (len < 1e-9) continue;
          const double reach = extent * 4 / len;
          const double ph = Axis(pose.position, h), pv = pose.position.y;
          canvas.Line((ph - dh * reach - minH) * scale, (maxV - (pv - dv * reach)) * scale, (ph + dh * reach - minH) * scale,
                      (maxV - (pv + dv * reach)) * scale, 2, colliderColor);
        } else if (c.shape == REREZ_COLLIDER_CAPSULE || c.shape == REREZ_COLLIDER_CAPSULE_INSIDE) {
          canvas.CapsuleOutline(px(pose.position), py(pose.position), px(pose.tail), py(pose.tail), pose.radius * scale, 2,
                                colliderColor);
        } else {
          canvas.Ring(px(pose.position), py(pose.position), pose.radius * scale, 2, colliderColor);
        }
      }
    }
    const Color chainColor{0.15f + 0.7f * weight, 0.2f, 0.85f - 0.6f * weight, 0.3f + 0.7f * weight};
    for (size_t j = 0; j < run.joints.size(); ++j) {
      const float3 a = state.heads[j], b = state.tails[j];
      canvas.Line(px(a), py(a), px(b), py(b), 2.5, chainColor);
      canvas.Disc(px(b), py(b), 3, chainColor);
    }
  }
  canvas.WritePng(path);
}

}  // namespace rerez::tool
