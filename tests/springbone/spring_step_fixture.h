// spring_step_fixture.h: helpers shared by the update-job, collision and angle-limit tests: rotations, records and comparisons with the double-precision reference.
#pragma once

#include <cmath>
#include <cstring>

#include "host/spring_scene.h"
#include "tests/ref/springbone_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test::springcore {

namespace sref = ref::springbone;

inline constexpr double kPi = 3.14159265358979323846;

// unit quaternion of angle radians about the axis (x, y, z)
inline quaternion Turn(double x, double y, double z, double angle) {
  const double n = std::sqrt(x * x + y * y + z * z);
  const double s = std::sin(angle / 2) / n;
  return quaternion{static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
                    static_cast<float>(std::cos(angle / 2))};
}

// joint settings with the given forces and tail radius, gravity pointing down, no angle limit
inline BlittableJointMutable JointSettings(float stiffness, float gravity, float drag, float radius) {
  BlittableJointMutable j = host::DefaultJointSettings();
  j.stiffnessForce = stiffness;
  j.gravityPower = gravity;
  j.dragForce = drag;
  j.radius = radius;
  j.gravityDir = float3{0.0f, -1.0f, 0.0f};
  return j;
}

inline sref::D3 D(const float3& v) { return sref::ToD3(v); }

// a transform record of TRS(position, rotation, scale) with no parent, as the snapshot fills it
inline BlittableTransform TransformRecord(float3 position, quaternion rotation = host::kIdentityRotation,
                                          float3 scale = {1.0f, 1.0f, 1.0f}) {
  host::TransformHierarchy h;
  h.Add(-1, position, rotation, scale);
  BlittableTransform t{};
  t.localPosition = position;
  t.localRotation = rotation;
  t.localScale = scale;
  t.localToWorld = h.LocalToWorld(0);
  t.localToWorld.c0.w = rotation.x;
  t.localToWorld.c1.w = rotation.y;
  t.localToWorld.c2.w = rotation.z;
  t.localToWorld.c3.w = rotation.w;
  return t;
}

inline ::testing::AssertionResult NearPoint(const float3& actual, const sref::D3& expected, double tolerance) {
  const double d = std::fmax(std::fabs(actual.x - expected.x),
                             std::fmax(std::fabs(actual.y - expected.y), std::fabs(actual.z - expected.z)));
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is " << d
                                       << " from the reference (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << "), more than " << tolerance;
}

inline bool SameBits(const float3& a, const float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace rerez::test::springcore
