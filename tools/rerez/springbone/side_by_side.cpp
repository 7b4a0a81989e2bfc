// side_by_side.cpp: a chain's reads held against the other chains' joints.
#include "tools/rerez/springbone/side_by_side.h"

namespace rerez::tool {

// Takes one chain and looks up the outside transforms it reads in a map from joint to owning
// chain. A transform missing from the map counts as unmoved, so the map must hold every chain's
// joints before the first call; otherwise a chain listed later would go unnoticed. The chain needs
// at least one transform, as its root is taken unchecked.
std::optional<SharedRead> FindSharedRead(const SceneModel& m, const JointChains& joints, const SceneChain& ch) {
  const auto name = [&](int32_t t) { return "'" + m.transforms[static_cast<size_t>(t)].name + "'"; };
  // the chain that moves transform t, when it is another than ch
  const auto writer = [&](int32_t t) -> const std::string* {
    // Ownership is compared by name, so chain names must be unique within the model: two chains
    // sharing one would pass as the same chain.
    const auto found = joints.find(t);
    return found != joints.end() && found->second != ch.name ? &found->second : nullptr;
  };
  const auto read = [&](SharedRead::Part part, size_t collider, const std::string& what, const std::string& other) {
    return SharedRead{part, collider,
                      what + " a joint of chain '" + other + "': chains are stepped side by side, so none may read what another moves"};
  };
  const int32_t root = ch.transforms.front(), parent = m.transforms[static_cast<size_t>(root)].parent;
  if (const std::string* other = parent >= 0 ? writer(parent) : nullptr)
    return read(SharedRead::Part::kRoot, 0, "its root " + name(root) + " hangs from " + name(parent) + ",", *other);
  for (size_t k = 0; k < ch.colliders.size(); ++k) {
    const int32_t t = m.colliders[static_cast<size_t>(ch.colliders[k])].transform;
    if (const std::string* other = writer(t)) return read(SharedRead::Part::kCollider, k, "its collider is on " + name(t) + ",", *other);
  }
  if (const std::string* other = ch.center >= 0 ? writer(ch.center) : nullptr)
    return read(SharedRead::Part::kCenter, 0, "its centre " + name(ch.center) + " is", *other);
  return std::nullopt;
}

}  // namespace rerez::tool
