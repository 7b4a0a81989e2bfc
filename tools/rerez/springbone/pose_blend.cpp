// pose_blend.cpp: linear blends of world positions.
#include "tools/rerez/springbone/pose_blend.h"

namespace rerez::tool {
namespace {

float Mix(float a, float b, float w) { return a + (b - a) * w; }
float3 Mix(const float3& a, const float3& b, float w) { return float3{Mix(a.x, b.x, w), Mix(a.y, b.y, w), Mix(a.z, b.z, w)}; }

void MixAll(const std::vector<float3>& a, const std::vector<float3>& b, float w, std::vector<float3>& out) {
  out.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) out[i] = Mix(a[i], b[i], w);
}

}  // namespace

void BlendStates(const SpringState& earlier, const SpringState& later, double weight, SpringState& out) {
  if (weight >= 1) {
    out = later;
    return;
  }
  const float w = static_cast<float>(weight);
  MixAll(earlier.heads, later.heads, w, out.heads);
  MixAll(earlier.tails, later.tails, w, out.tails);
  out.colliders.resize(later.colliders.size());
  for (size_t i = 0; i < later.colliders.size(); ++i) {
    const ColliderPose& a = earlier.colliders[i];
    const ColliderPose& b = later.colliders[i];
    // a plane's tail is its normal, which a blend of two unit normals only shortens a little
    out.colliders[i] = ColliderPose{Mix(a.position, b.position, w), Mix(a.tail, b.tail, w), Mix(a.radius, b.radius, w)};
  }
}

}  // namespace rerez::tool
