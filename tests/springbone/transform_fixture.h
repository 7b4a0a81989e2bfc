// transform_fixture.h: a small transform hierarchy for the spring-bone host-job tests, with its double-precision twin.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/job_system.h"
#include "host/transform_hierarchy.h"
#include "tests/ref/spring_jobs_reference.h"
#include "tests/springbone/spring_step_fixture.h"

namespace rerez::test {

// unit quaternion of angle radians about an axis
using springcore::Turn;

// Two trees with rotations, non-uniform scales and offsets at every level, listed to the user
// children first, so the sorted order (parents first) differs from the user's. User index u is
// transform kUserOrder[u].
struct SampleHierarchy {
  host::TransformHierarchy hierarchy;
  ref::HierarchyReference reference;
  std::vector<int32_t> userOrder;
  std::unique_ptr<host::TransformAccessArray> array;

  SampleHierarchy() {
    struct NodeDesc {
      int32_t parent;
      float3 p;
      quaternion q;
      float3 s;
    };
    const NodeDesc nodes[] = {
        {-1, {1.0f, 2.0f, 3.0f}, Turn(0, 0, 1, 0.5), {1.0f, 1.0f, 1.0f}},
        {0, {0.0f, 1.0f, 0.0f}, Turn(1, 0, 0, 0.8), {2.0f, 0.5f, 1.0f}},
        {1, {0.5f, 0.0f, -0.25f}, Turn(0, 1, 0, -1.1), {1.0f, 1.0f, 1.5f}},
        {2, {0.0f, 0.3f, 0.0f}, Turn(1, 1, 0, 0.3), {1.0f, 1.0f, 1.0f}},
        {-1, {-2.0f, 0.0f, 1.0f}, Turn(1, 2, 3, 2.0), {0.8f, 0.8f, 0.8f}},
        {4, {0.0f, -0.5f, 0.2f}, Turn(0, 0, 1, -0.7), {1.0f, 1.2f, 1.0f}},
        {5, {0.1f, -0.4f, 0.0f}, Turn(3, 1, 1, 1.3), {1.0f, 1.0f, 1.0f}},
        {1, {-0.5f, 0.0f, 0.0f}, Turn(0, 1, 1, 2.5), {0.5f, 0.5f, 0.5f}},
        {6, {0.0f, -0.3f, 0.0f}, quaternion{0, 0, 0, 1}, {1.0f, 1.0f, 1.0f}},
        {0, {0.0f, 0.0f, 2.0f}, Turn(1, 0, 0, -0.4), {1.0f, 3.0f, 1.0f}},
        {3, {0.2f, 0.2f, 0.2f}, Turn(2, -1, 0, 0.9), {1.0f, 1.0f, 1.0f}},
    };
    for (const NodeDesc& n : nodes) {
      hierarchy.Add(n.parent, n.p, n.q, n.s);
      reference.Add(n.parent, n.p, n.q, n.s);
    }
    for (int32_t t = hierarchy.size() - 1; t >= 0; --t) userOrder.push_back(t);
    array = std::make_unique<host::TransformAccessArray>(hierarchy, userOrder);
  }
  int32_t size() const { return static_cast<int32_t>(userOrder.size()); }
};

// one way of running a transform-access or parallel-for job
struct Schedule {
  const char* name;
  int workers;
  bool workStealing;
  int32_t batchSize;
};
inline const Schedule kSchedules[] = {
    {"one worker, batches of 1", 1, true, 1},     {"one worker, batches of 4", 1, true, 4},
    {"one worker, fixed range", 1, false, 1},     {"8 workers, batches of 1", 8, true, 1},
    {"8 workers, batches of 3", 8, true, 3},      {"8 workers, fixed ranges", 8, false, 1},
};

// a job system with this many workers, kept for the whole run
inline host::JobSystem& Workers(int count) {
  static host::JobSystem one(1);
  static host::JobSystem eight(8);
  return count == 8 ? eight : one;
}

// fills n records with a byte pattern that no job writes (0xCD in every byte)
template <class T>
std::vector<T> Poisoned(size_t n) {
  std::vector<T> v(n);
  std::memset(static_cast<void*>(v.data()), 0xCD, n * sizeof(T));
  return v;
}

inline NativeArray ArrayOf(void* data, size_t count) {
  return NativeArray{data, static_cast<int32_t>(count), REREZ_ALLOCATOR_NONE};
}

// action must throw a HostError whose text contains text
template <class Action>
void ExpectHostError(Action&& action, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "expected a HostError mentioning '" << text << "'";
  } catch (const host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
  }
}

// the world rotation a transform record keeps in row 3 of localToWorld (c0.w, c1.w, c2.w, c3.w)
inline void SetRow3(BlittableTransform& r, const quaternion& q) {
  r.localToWorld.c0.w = q.x;
  r.localToWorld.c1.w = q.y;
  r.localToWorld.c2.w = q.z;
  r.localToWorld.c3.w = q.w;
}
inline quaternion Row3(const BlittableTransform& r) {
  return quaternion{r.localToWorld.c0.w, r.localToWorld.c1.w, r.localToWorld.c2.w, r.localToWorld.c3.w};
}

inline bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace rerez::test
