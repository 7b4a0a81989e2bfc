// model_animation.cpp: keyframes sampled between their keys.
#include "tools/rerez/springbone/model_animation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace rerez::tool {
namespace {

float3 Mix(const float3& a, const float3& b, float w) {
  return float3{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w};
}

// spherical interpolation along the shorter arc; keys almost alike are mixed linearly
quaternion Mix(const quaternion& a, const quaternion& b, float w) {
  // Float components are widened before multiplying, so little rounding reaches the threshold test
  // and acos below.
  double dot = double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z + double{a.w} * b.w;
  // A quaternion and its negation are the same rotation, so a negative dot means the other sign of
  // b lies nearer; its weight is negated further down.
  const double sign = dot < 0 ? -1.0 : 1.0;
  dot *= sign;
  double wa = 1.0 - w, wb = w;
  // Close to 1 the sine of the angle nears 0 and the divisions lose their precision, and a dot
  // rounded past 1 would make acos return NaN; the linear weights stay in use there.
  if (dot < 0.9995) {
    const double angle = std::acos(dot);
    wa = std::sin((1.0 - w) * angle) / std::sin(angle);
    wb = std::sin(w * angle) / std::sin(angle);
  }
  wb *= sign;
  double q[4] = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
  // Linear weights cut across the arc and leave the result shorter than 1, so it is scaled back to
  // unit length.
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (n > 0)
    for (double& c : q) c /= n;
  return quaternion{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3])};
}

template <class T>
T Sample(const Keyframes<T>& keys, double t, const T& rest) {
  if (keys.values.empty()) return rest;
  const std::vector<double>& times = keys.times;
  if (t <= times.front()) return keys.values.front();
  if (t >= times.back()) return keys.values.back();
  // The two returns above leave t strictly between the first and last times, so both indices are
  // valid. With times 0, 1, 1, 2 and t = 1, after is 3 and before is 2: the later of two equal
  // keys wins.
  const size_t after = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  const size_t before = after - 1;
  const double span = times[after] - times[before];
  const float w = span > 0 ? static_cast<float>((t - times[before]) / span) : 1.0f;
  return Mix(keys.values[before], keys.values[after], w);
}

bool Finite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const quaternion& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

template <class T>
std::string KeysFault(const Keyframes<T>& keys, const char* property) {
  const std::string key = std::string("a ") + property + " key ";
  for (size_t k = 0; k < keys.times.size(); ++k) {
    if (!std::isfinite(keys.times[k])) return key + "at a time out of range";
    if (!Finite(keys.values[k])) return key + "that is not finite";
    if constexpr (std::is_same_v<T, quaternion>) {
      const quaternion& q = keys.values[k];
      // Mix cannot normalise a zero quaternion, which has no direction.
      if (q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0) return key + "of length 0";
    }
  }
  return "";
}

}  // namespace

// With several faults, positions are reported before rotations and rotations before scales.
std::string TrackFault(const NodeTrack& track) {
  for (const std::string& fault :
       {KeysFault(track.positions, "position"), KeysFault(track.rotations, "rotation"), KeysFault(track.scales, "scale")})
    if (!fault.empty()) return fault;
  return "";
}

NodePose SampleTrack(const NodeTrack& track, double duration, double t, const NodePose& rest) {
  // With duration 2, t = 5 gives 1 and t = 2 gives 0, the start again; a duration of 0 stays at
  // time 0.
  const double local = duration > 0 ? t - std::floor(t / duration) * duration : 0.0;
  return NodePose{Sample(track.positions, local, rest.position), Sample(track.rotations, local, rest.rotation),
                  Sample(track.scales, local, rest.scale)};
}

}  // namespace rerez::tool
