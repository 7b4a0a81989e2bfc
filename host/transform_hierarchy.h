// transform_hierarchy.h: the engine's transforms, as the spring-bone jobs see them through the
// TransformAccess services.
//
// A flat array of transforms with parent indices (a parent always comes before its children, so
// there are no cycles). Each has a local position, rotation and scale; its world matrix and world
// rotation follow from its parents. A TransformAccessArray lists some transforms in the user's
// order and keeps them sorted by hierarchy position, an order that differs from the user's.
#pragma once

#include <cstdint>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::host {

class TransformHierarchy {
 public:
  // Adds a transform under parent (-1: a root) and returns its index. A parent that does not exist
  // yet is a HostError.
  int32_t Add(int32_t parent, float3 localPosition, quaternion localRotation, float3 localScale);
  int32_t size() const { return static_cast<int32_t>(nodes_.size()); }

  int32_t Parent(int32_t i) const { return Node(i).parent; }
  float3 LocalPosition(int32_t i) const { return Node(i).localPosition; }
  quaternion LocalRotation(int32_t i) const { return Node(i).localRotation; }
  float3 LocalScale(int32_t i) const { return Node(i).localScale; }
  void SetLocalPosition(int32_t i, float3 p) { MutableNode(i).localPosition = p; }
  void SetLocalRotation(int32_t i, quaternion q) { MutableNode(i).localRotation = q; }
  void SetLocalScale(int32_t i, float3 s) { MutableNode(i).localScale = s; }

  // parent's localToWorld times TRS(local)
  float4x4 LocalToWorld(int32_t i) const;
  // parent's world rotation times the local rotation
  quaternion Rotation(int32_t i) const;
  // sets the world rotation, keeping the parent: local = inverse(parent rotation) * rotation
  void SetRotation(int32_t i, quaternion rotation);

 private:
  struct TransformNode {
    int32_t parent;
    float3 localPosition;
    quaternion localRotation;
    float3 localScale;
  };
  const TransformNode& Node(int32_t i) const;
  TransformNode& MutableNode(int32_t i);
  std::vector<TransformNode> nodes_;
};

// What the host hands a transform-access job: the user's list of transforms, and the same list
// sorted by hierarchy position with the access record of each.
class TransformAccessArray {
 public:
  TransformAccessArray(TransformHierarchy& hierarchy, std::vector<int32_t> transforms);

  int32_t size() const { return static_cast<int32_t>(transforms_.size()); }
  // the handle in TransformAccessHeader
  void* handle() { return this; }
  const std::vector<int32_t>& sortedToUser() const { return sortedToUser_; }
  const std::vector<TransformAccess>& accesses() const { return accesses_; }
  // transform index of user index u
  int32_t transform(int32_t u) const { return transforms_[static_cast<size_t>(u)]; }

 private:
  std::vector<int32_t> transforms_;
  std::vector<int32_t> sortedToUser_;
  std::vector<TransformAccess> accesses_;
};

// the services as the library calls them
int32_t* GetSortedToUserIndexService(void* transformAccessArray);
TransformAccess* GetSortedTransformAccessService(void* transformAccessArray);
void GetRotationService(TransformAccess* access, quaternion* out);
void GetLocalPositionService(TransformAccess* access, float3* out);
void GetLocalRotationService(TransformAccess* access, quaternion* out);
void GetLocalScaleService(TransformAccess* access, float3* out);
void GetLocalToWorldMatrixService(TransformAccess* access, float4x4* out);
void SetRotationService(TransformAccess* access, const quaternion* rotation);

}  // namespace rerez::host
