// transform_hierarchy.cpp: world matrices from parents, sorted access arrays, the services.
#include "host/transform_hierarchy.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "host/host_error.h"

namespace rerez::host {
namespace {

// Hamilton product: the result turns by b first and then by a, so a parent's rotation goes on the
// left and the child's on the right.
quaternion Multiply(const quaternion& a, const quaternion& b) {
  return quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The conjugate over the squared length, so q need not be a unit quaternion, only non-zero: (0, 0,
// 0, 2) gives n = 4 and w = 0.5.
quaternion Inverse(const quaternion& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return quaternion{-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// Scales first, then rotates, then translates. Each column is a rotated axis times its scale,
// which holds for a unit q only. A quarter turn about z, q = (0, 0, 0.707, 0.707), with s.x = 2
// gives c0 = (0, 2, 0, 0).
float4x4 Trs(const float3& t, const quaternion& q, const float3& s) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  float4x4 m;
  m.c0 = float4{(1 - 2 * (y * y + z * z)) * s.x, 2 * (x * y + w * z) * s.x, 2 * (x * z - w * y) * s.x, 0};
  m.c1 = float4{2 * (x * y - w * z) * s.y, (1 - 2 * (x * x + z * z)) * s.y, 2 * (y * z + w * x) * s.y, 0};
  m.c2 = float4{2 * (x * z + w * y) * s.z, 2 * (y * z - w * x) * s.z, (1 - 2 * (x * x + y * y)) * s.z, 0};
  m.c3 = float4{t.x, t.y, t.z, 1};
  return m;
}

float4 Transform(const float4x4& m, const float4& v) {
  return float4{m.c0.x * v.x + m.c1.x * v.y + m.c2.x * v.z + m.c3.x * v.w,
                m.c0.y * v.x + m.c1.y * v.y + m.c2.y * v.z + m.c3.y * v.w,
                m.c0.z * v.x + m.c1.z * v.y + m.c2.z * v.z + m.c3.z * v.w,
                m.c0.w * v.x + m.c1.w * v.y + m.c2.w * v.z + m.c3.w * v.w};
}

// Sends each column of b through a, so the product applies b first and a second.
float4x4 Multiply(const float4x4& a, const float4x4& b) {
  return float4x4{Transform(a, b.c0), Transform(a, b.c1), Transform(a, b.c2), Transform(a, b.c3)};
}

// The host's own reading of the 16 opaque bytes of a TransformAccess. The pointer is not owned, so
// the hierarchy must stay at its address while any such record is in use.
struct AccessRecord {
  TransformHierarchy* hierarchy;
  int32_t transform;
  int32_t unused;
};
// Records are copied both ways as raw bytes, so the sizes must match: an 8-byte pointer and two
// int32 make 16.
static_assert(sizeof(AccessRecord) == sizeof(TransformAccess));

// Copies the bytes instead of casting the pointer, since the two types are unrelated and reading
// one through the other would break the aliasing rules.
AccessRecord Unpack(const TransformAccess* access) {
  AccessRecord record;
  std::memcpy(&record, access, sizeof record);
  return record;
}

// Null while nobody records. Services on any worker load it once per call.
std::atomic<TransformServiceRecorder*> gServiceRecorder{nullptr};

// A getter service: the call is recorded (with whether its output arrived zeroed), then answered
// from the hierarchy.
template <class T, T (TransformHierarchy::*read)(int32_t) const>
void Answer(TransformServiceCall::Service service, TransformAccess* access, T* out) {
  const AccessRecord r = Unpack(access);
  if (TransformServiceRecorder* recorder = gServiceRecorder.load()) {
    unsigned char bytes[sizeof(T)];
    // The output is inspected before the answer overwrites it. The test is on bytes, so a float of
    // -0.0 does not count as zeroed.
    std::memcpy(bytes, out, sizeof bytes);
    const bool zeroed = std::all_of(bytes, bytes + sizeof bytes, [](unsigned char b) { return b == 0; });
    recorder->Record(TransformServiceCall{service, r.transform, zeroed, quaternion{0, 0, 0, 0}});
  }
  *out = (r.hierarchy->*read)(r.transform);
}

}  // namespace

// Applies the source's queue first, so that the copied nodes hold final local rotations. The world
// values are not copied: worldValid_ starts false and the first read forms them.
TransformHierarchy::TransformHierarchy(const TransformHierarchy& other) {
  other.ApplyQueued();
  nodes_ = other.nodes_;
}

TransformHierarchy& TransformHierarchy::operator=(const TransformHierarchy& other) {
  if (this != &other) {
    other.ApplyQueued();
    // Clears this object's own queue flag; the nodes it belonged to are replaced on the next line.
    ApplyQueued();
    nodes_ = other.nodes_;
    WorldChanged();
  }
  return *this;
}

int32_t TransformHierarchy::Add(int32_t parent, float3 localPosition, quaternion localRotation, float3 localScale) {
  ApplyQueued();
  // With three transforms, parents -1 to 2 are accepted and the new index is 3. This keeps every
  // parent below its child, which FormWorld's single pass relies on.
  if (parent < -1 || parent >= size())
    throw HostError("transform hierarchy: parent " + std::to_string(parent) + " of transform " +
                    std::to_string(size()) + " does not exist (parents come before their children)");
  nodes_.push_back(TransformNode{parent, localPosition, localRotation, localScale, quaternion{0, 0, 0, 1}, false});
  WorldChanged();
  return size() - 1;
}

// Checks the range without touching the queue, so SetRotation can use it while other workers are
// still queueing.
const TransformHierarchy::TransformNode& TransformHierarchy::CheckedNode(int32_t i) const {
  if (i < 0 || i >= size())
    throw HostError("transform hierarchy: no transform " + std::to_string(i) + " (it holds " +
                    std::to_string(size()) + ")");
  return nodes_[static_cast<size_t>(i)];
}

const TransformHierarchy::TransformNode& TransformHierarchy::Node(int32_t i) const {
  ApplyQueued();
  return CheckedNode(i);
}

TransformHierarchy::TransformNode& TransformHierarchy::MutableNode(int32_t i) {
  // Node comes before WorldChanged because applying the queue marks the world values valid; in the
  // other order the caller's write would leave stale values marked as current.
  TransformNode& node = const_cast<TransformNode&>(Node(i));
  WorldChanged();
  return node;
}

// The flag is tested again under the lock, so of several readers arriving together one does the
// pass and the others wait for it.
void TransformHierarchy::ApplyQueued() const {
  if (!hasQueued_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(applyMutex_);
  if (!hasQueued_.load(std::memory_order_relaxed)) return;
  {
    // Locks are taken as applyMutex_, then worldMutex_. FormWorld is called directly because
    // SetRotation leaves worldValid_ alone, so EnsureWorld could return without applying anything.
    std::lock_guard<std::mutex> world(worldMutex_);
    FormWorld();
  }
  // Cleared only after the pass, so a reader that sees false also sees the finished nodes.
  hasQueued_.store(false, std::memory_order_release);
}

void TransformHierarchy::EnsureWorld() const {
  if (worldValid_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(worldMutex_);
  if (worldValid_.load(std::memory_order_relaxed)) return;
  FormWorld();
}

void TransformHierarchy::FormWorld() const {
  worldMatrices_.resize(nodes_.size());
  worldRotations_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    TransformNode& n = nodes_[i];
    const bool root = n.parent < 0;
    const size_t p = root ? 0 : static_cast<size_t>(n.parent);
    // transform order puts every parent before its children, so a queued rotation becomes a local
    // rotation under its parent's final world rotation, formed just before
    if (n.queued) {
      // With the parent's world rotation and the queued one both a quarter turn about z, the local
      // rotation becomes the identity. Line by line below, parent times local then gives back the
      // queued rotation, up to rounding.
      n.localRotation = root ? n.queuedRotation : Multiply(Inverse(worldRotations_[p]), n.queuedRotation);
      n.queued = false;
    }
    const float4x4 local = Trs(n.localPosition, n.localRotation, n.localScale);
    worldMatrices_[i] = root ? local : Multiply(worldMatrices_[p], local);
    // Kept apart from the matrix, whose columns also carry scale.
    worldRotations_[i] = root ? n.localRotation : Multiply(worldRotations_[p], n.localRotation);
  }
  worldValid_.store(true, std::memory_order_release);
}

float4x4 TransformHierarchy::LocalToWorld(int32_t i) const {
  // Called for its effects: it checks the index and applies the queue, which must happen before
  // the world values are read.
  Node(i);
  EnsureWorld();
  return worldMatrices_[static_cast<size_t>(i)];
}

quaternion TransformHierarchy::Rotation(int32_t i) const {
  Node(i);
  EnsureWorld();
  return worldRotations_[static_cast<size_t>(i)];
}

void TransformHierarchy::SetRotation(int32_t i, quaternion rotation) {
  CheckedNode(i);
  {
    // Transforms 5 and 69 share a lock, as both leave 5 modulo 64; that costs a short wait and
    // does not alter the result.
    std::lock_guard<std::mutex> lock(slotLocks_[i % kSlotLocks]);
    TransformNode& node = nodes_[static_cast<size_t>(i)];
    node.queuedRotation = rotation;
    node.queued = true;
  }
  // set once per write-back, not by every call: the flag's cache line is read by every worker
  if (!hasQueued_.load(std::memory_order_relaxed)) hasQueued_.store(true, std::memory_order_release);
}

TransformAccessArray::TransformAccessArray(TransformHierarchy& hierarchy, std::vector<int32_t> transforms)
    : hierarchy_(&hierarchy), transforms_(std::move(transforms)) {
  for (int32_t t : transforms_) {
    if (t < 0 || t >= hierarchy.size())
      throw HostError("transform access array: no transform " + std::to_string(t) + " in the hierarchy");
  }
  // sorted by depth, then by transform index: parents before children, not the user's order; the
  // depths in one pass, parents coming before their children
  std::vector<int32_t> depth(static_cast<size_t>(hierarchy.size()));
  for (int32_t t = 0; t < hierarchy.size(); ++t) {
    const int32_t p = hierarchy.Parent(t);
    depth[static_cast<size_t>(t)] = p < 0 ? 0 : depth[static_cast<size_t>(p)] + 1;
  }
  sortedToUser_.resize(transforms_.size());
  std::iota(sortedToUser_.begin(), sortedToUser_.end(), 0);
  // If 1 is a child of 0 and 2 is a root, the user's list {1, 2, 0} has depths 1, 0, 0 and sorts
  // to transforms 0, 2, 1, so sortedToUser_ is {2, 1, 0}. A transform listed twice keeps its
  // entries in the user's order.
  std::stable_sort(sortedToUser_.begin(), sortedToUser_.end(), [&](int32_t a, int32_t b) {
    const int32_t ta = transforms_[static_cast<size_t>(a)], tb = transforms_[static_cast<size_t>(b)];
    const int32_t da = depth[static_cast<size_t>(ta)], db = depth[static_cast<size_t>(tb)];
    return da != db ? da < db : ta < tb;
  });
  for (int32_t user : sortedToUser_) {
    TransformAccess access;
    // Pushed in sorted order, so accesses_[k] belongs to user index sortedToUser_[k].
    const AccessRecord record{&hierarchy, transforms_[static_cast<size_t>(user)], 0};
    std::memcpy(&access, &record, sizeof access);
    accesses_.push_back(access);
  }
}

TransformServiceRecorder::TransformServiceRecorder() {
  TransformServiceRecorder* expected = nullptr;
  // Succeeds only if no recorder is registered. When it throws, this object's destructor does not
  // run, so the first recorder stays registered.
  if (!gServiceRecorder.compare_exchange_strong(expected, this))
    throw HostError("only one TransformServiceRecorder may record at a time");
}

TransformServiceRecorder::~TransformServiceRecorder() { gServiceRecorder.store(nullptr); }

std::vector<TransformServiceCall> TransformServiceRecorder::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<TransformServiceCall> TransformServiceRecorder::CallsFor(int32_t transform) const {
  std::vector<TransformServiceCall> selected;
  // Filters a copy, so the mutex is not held during the loop.
  for (const TransformServiceCall& call : Calls()) {
    if (call.transform == transform) selected.push_back(call);
  }
  return selected;
}

void TransformServiceRecorder::Record(const TransformServiceCall& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

// Points into the array object's own storage: the caller must not free it, and it lasts only as
// long as that object.
int32_t* GetSortedToUserIndexService(void* transformAccessArray) {
  return const_cast<int32_t*>(static_cast<TransformAccessArray*>(transformAccessArray)->sortedToUser().data());
}

TransformAccess* GetSortedTransformAccessService(void* transformAccessArray) {
  return const_cast<TransformAccess*>(static_cast<TransformAccessArray*>(transformAccessArray)->accesses().data());
}

void GetRotationService(TransformAccess* access, quaternion* out) {
  Answer<quaternion, &TransformHierarchy::Rotation>(TransformServiceCall::kGetRotation, access, out);
}
void GetLocalPositionService(TransformAccess* access, float3* out) {
  Answer<float3, &TransformHierarchy::LocalPosition>(TransformServiceCall::kGetLocalPosition, access, out);
}
void GetLocalRotationService(TransformAccess* access, quaternion* out) {
  Answer<quaternion, &TransformHierarchy::LocalRotation>(TransformServiceCall::kGetLocalRotation, access, out);
}
void GetLocalScaleService(TransformAccess* access, float3* out) {
  Answer<float3, &TransformHierarchy::LocalScale>(TransformServiceCall::kGetLocalScale, access, out);
}
void GetLocalToWorldMatrixService(TransformAccess* access, float4x4* out) {
  Answer<float4x4, &TransformHierarchy::LocalToWorld>(TransformServiceCall::kGetLocalToWorldMatrix, access, out);
}

// Only queues the world rotation; the local one is worked out when the hierarchy is next read or
// changed.
void SetRotationService(TransformAccess* access, const quaternion* rotation) {
  const AccessRecord r = Unpack(access);
  if (TransformServiceRecorder* recorder = gServiceRecorder.load())
    recorder->Record(TransformServiceCall{TransformServiceCall::kSetRotation, r.transform, false, *rotation});
  r.hierarchy->SetRotation(r.transform, *rotation);
}

}  // namespace rerez::host
