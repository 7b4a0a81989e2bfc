// scene_geometry.h: where a scene's transforms are in the world, in double precision, for the
// checks that refuse what the update job cannot simulate: bones of no length, centres and plane
// normals scaled to nothing, and places beyond single precision.
#pragma once

#include <string>
#include <vector>

#include "rerez/rerez.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

// rows 0 to 2 of a local-to-world matrix: m[row][column], column 3 the world position
struct WorldPlace {
  double m[3][4];
};

// The world places of a model's transforms, listed parents first; roots hang under attachPlace
// (the world's origin when null). Rotations are taken normalised, as the host does.
std::vector<WorldPlace> WorldPlaces(const std::vector<SceneTransform>& transforms, const WorldPlace* attachPlace);

// what keeps a bone from head to tail (tail a child of head) from being simulated, or "" when
// nothing: a tail at the head's origin, a tail at the head's world position (a scale of 0 on the
// way, or a bone shorter than single precision resolves where it is), or a place that single
// precision cannot hold
std::string BoneFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places, int32_t head,
                      int32_t tail);

// what keeps collider c from being simulated on its transform, or "" when nothing: a place beyond
// single precision, or for a plane, a scale of 0 along its normal
std::string ColliderFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places,
                          const SceneCollider& c);

// what keeps center from holding a chain's tails in its space, or "" when nothing: a scale of 0 on
// an axis, or a place beyond single precision
std::string CenterFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places, int32_t center);

// whether single precision holds the world place: every entry finite, and for volume, the 3x3
// part's determinant a normal float (a scale of 0, or nearly, on any axis makes it singular)
bool WithinSinglePrecision(const WorldPlace& place);
bool HasVolume(const WorldPlace& place);

// the length in the world of a direction given in the transform's own space
double WorldLength(const WorldPlace& place, float3 direction);

}  // namespace rerez::tool
