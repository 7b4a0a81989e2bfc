// model_animation.h: a model file's animation as keyframes per node, sampled at any time, looping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::tool {

// the values of one property at increasing times (seconds from the animation's start)
template <class T>
struct Keyframes {
  std::vector<double> times;
  std::vector<T> values;
};

// the keyframes of one node; a property without keys keeps the node's rest value
struct NodeTrack {
  int32_t node = 0;  // index in the model's transforms
  Keyframes<float3> positions;
  Keyframes<quaternion> rotations;
  Keyframes<float3> scales;
};

struct ModelAnimation {
  std::string name;
  double duration = 0;  // seconds; the animation repeats after it
  std::vector<NodeTrack> tracks;
};

struct NodePose {
  float3 position;
  quaternion rotation;
  float3 scale;
};

// What keeps the track from being played, or "" when nothing does: a key at a time out of range
// (not finite), a value that is not finite, or a rotation of length 0. Keys are kept as the file
// has them, so this is asked of the animation a scene plays.
std::string TrackFault(const NodeTrack& track);

// The track's pose at time t (seconds, 0 or more) of an animation of this duration, which loops:
// t is taken modulo the duration. Between keys positions and scales are interpolated linearly and
// rotations along the shorter arc; before the first key and after the last the nearest key holds.
NodePose SampleTrack(const NodeTrack& track, double duration, double t, const NodePose& rest);

}  // namespace rerez::tool
