// transform_hierarchy.h: the engine's transforms as the spring-bone jobs see them through the TransformAccess services.
//
// A flat array of transforms with parent indices (a parent always comes before its children, so
// there are no cycles). Each has a local position, rotation and scale; its world matrix and world
// rotation follow from its parents. A TransformAccessArray lists some transforms in the user's
// order and keeps them sorted by hierarchy position, an order that differs from the user's.
//
// Threads: the getters may run on any number of workers at once. World rotations set while a job
// runs (SetRotation, from several workers of one write-back) are queued and take effect together
// before the hierarchy is next read or changed, applied parents first, as the engine applies a
// job's writes. A parent and its child set by different workers therefore end with exactly the
// world rotations they were given, in whatever order the workers ran. The getters must never run
// while SetRotation may: nothing here locks a reader out of a queue that is still being filled.
// The jobs keep this, since a job either reads the hierarchy (the snapshot) or sets rotations (the
// write-back), and jobs run one after another. Adding transforms or
// setting local values while a job runs is not supported.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::host {

class TransformHierarchy {
 public:
  TransformHierarchy() = default;
  TransformHierarchy(const TransformHierarchy& other);
  TransformHierarchy& operator=(const TransformHierarchy& other);

  // Adds a transform under parent (-1: a root) and returns its index. A parent that does not exist
  // yet is a HostError.
  int32_t Add(int32_t parent, float3 localPosition, quaternion localRotation, float3 localScale);
  int32_t size() const { return static_cast<int32_t>(nodes_.size()); }

  // An index outside [0, size()) is a HostError in every accessor below.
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
  // Sets the world rotation, keeping the parent: local = inverse(parent rotation) * rotation, with
  // the parent's rotation as it is once every earlier queued rotation has been applied. Safe to
  // call from several workers at once (see above); the last rotation set for a transform wins.
  void SetRotation(int32_t i, quaternion rotation);

  // Applies the queued rotations and forms the world values now rather than at the next read, as
  // an engine brings its transforms up to date before it runs a job over them: the job's readers
  // on many workers then find them formed instead of waiting for one of them to form them.
  void Refresh() const {
    ApplyQueued();
    EnsureWorld();
  }

 private:
  struct TransformNode {
    int32_t parent;
    float3 localPosition;
    quaternion localRotation;
    float3 localScale;
    // a world rotation set but not applied yet
    quaternion queuedRotation;
    bool queued;
  };
  const TransformNode& Node(int32_t i) const;
  TransformNode& MutableNode(int32_t i);
  const TransformNode& CheckedNode(int32_t i) const;
  // applies the queued rotations, if any, in the pass of FormWorld
  void ApplyQueued() const;
  // FormWorld unless the world values are still those of the nodes as they stand: the first read
  // after a change pays one pass over the hierarchy, every other read none, and no read walks a
  // chain to its root.
  void EnsureWorld() const;
  // Forms the world matrix and rotation of every transform in transform order, each from its
  // parent's, turning queued rotations into local ones on the way (under worldMutex_).
  void FormWorld() const;
  void WorldChanged() const { worldValid_.store(false, std::memory_order_release); }

  // Queued rotations are part of the hierarchy's value: readers apply them before they read.
  // Workers queue into their transform's own node, so different transforms never contend; the
  // slot locks only order two workers setting the same transform.
  static constexpr int kSlotLocks = 64;
  mutable std::vector<TransformNode> nodes_;
  mutable std::mutex slotLocks_[kSlotLocks];
  mutable std::mutex applyMutex_;
  mutable std::atomic<bool> hasQueued_{false};
  // the world values, filled by the first reader after a change while readers on other workers
  // wait for it
  mutable std::vector<float4x4> worldMatrices_;
  mutable std::vector<quaternion> worldRotations_;
  mutable std::mutex worldMutex_;
  mutable std::atomic<bool> worldValid_{false};
};

// What the host hands a transform-access job: the user's list of transforms, and the same list
// sorted by hierarchy position with the access record of each.
class TransformAccessArray {
 public:
  // every listed transform must exist in the hierarchy (else a HostError)
  TransformAccessArray(TransformHierarchy& hierarchy, std::vector<int32_t> transforms);

  int32_t size() const { return static_cast<int32_t>(transforms_.size()); }
  // the handle in TransformAccessHeader
  void* handle() { return this; }
  TransformHierarchy& hierarchy() const { return *hierarchy_; }
  const std::vector<int32_t>& sortedToUser() const { return sortedToUser_; }
  const std::vector<TransformAccess>& accesses() const { return accesses_; }
  // transform index of user index u
  int32_t transform(int32_t u) const { return transforms_[static_cast<size_t>(u)]; }

 private:
  TransformHierarchy* hierarchy_;
  std::vector<int32_t> transforms_;
  std::vector<int32_t> sortedToUser_;
  std::vector<TransformAccess> accesses_;
};

// One TransformAccess service call as the library made it.
struct TransformServiceCall {
  enum Service { kGetRotation, kGetLocalPosition, kGetLocalRotation, kGetLocalScale, kGetLocalToWorldMatrix, kSetRotation };
  Service service;
  int32_t transform;
  bool outputZeroed;    // getters: every byte of the output was 0 on entry
  quaternion rotation;  // SetRotation: the quaternion as handed over
};

// Records every TransformAccess service call made while it lives, from any worker (tests check
// the order of the getters per transform, the zeroed outputs and what SetRotation was given).
// One recorder at a time.
class TransformServiceRecorder {
 public:
  TransformServiceRecorder();
  ~TransformServiceRecorder();
  TransformServiceRecorder(const TransformServiceRecorder&) = delete;
  TransformServiceRecorder& operator=(const TransformServiceRecorder&) = delete;
  // the calls in the order they were made
  std::vector<TransformServiceCall> Calls() const;
  // the calls that concern one transform, in order
  std::vector<TransformServiceCall> CallsFor(int32_t transform) const;
  void Record(const TransformServiceCall& call);

 private:
  mutable std::mutex mutex_;
  std::vector<TransformServiceCall> calls_;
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
