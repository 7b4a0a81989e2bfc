// side_by_side.h: what a model's chains may not share, as the update steps them side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

// each joint's chain, by transform index: the update moves a joint for one chain only
using JointChains = std::unordered_map<int32_t, std::string>;

// Something chain ch reads that another chain of the model moves.
struct SharedRead {
  enum class Part { kRoot, kCollider, kCenter };
  Part part;
  size_t collider = 0;  // for kCollider: the index in ch.colliders
  std::string message;  // "its root 'x' hangs from 'y', a joint of chain 'z': chains are stepped ..."
};

// The first of ch's root's parent, its colliders' transforms and its centre that is a joint of
// another chain (joints gives each joint's chain), or nothing. The update steps a model's chains
// side by side, each writing its joints' rotations, so what one of them read there would be
// another's half-written step.
std::optional<SharedRead> FindSharedRead(const SceneModel& m, const JointChains& joints, const SceneChain& ch);

}  // namespace rerez::tool
