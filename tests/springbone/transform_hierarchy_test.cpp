// transform_hierarchy_test.cpp: the host's transform hierarchy: world values from parents, SetRotation, sorted access arrays, errors.
#include <gtest/gtest.h>

#include <string>

#include "host/host_error.h"
#include "tests/springbone/transform_fixture.h"
#include "tests/support/float_compare.h"

namespace rerez::test {
namespace {

constexpr double kTolerance = 2e-6;

void ExpectMatrixNear(const float4x4& actual, const ref::Mat4d& expected) {
  const float4* columns[4] = {&actual.c0, &actual.c1, &actual.c2, &actual.c3};
  for (int col = 0; col < 4; ++col) {
    const float values[4] = {columns[col]->x, columns[col]->y, columns[col]->z, columns[col]->w};
    for (int row = 0; row < 4; ++row)
      EXPECT_TRUE(Near(values[row], expected.m[col][row], kTolerance, kTolerance)) << "column " << col << " row " << row;
  }
}

void ExpectRotationNear(const quaternion& actual, const ref::Quatd& expected) {
  EXPECT_TRUE(Near(actual.x, expected.x, 0, kTolerance));
  EXPECT_TRUE(Near(actual.y, expected.y, 0, kTolerance));
  EXPECT_TRUE(Near(actual.z, expected.z, 0, kTolerance));
  EXPECT_TRUE(Near(actual.w, expected.w, 0, kTolerance));
}

TEST(TransformHierarchy, WorldMatricesAndRotationsFollowTheParents) {
  SampleHierarchy sample;
  for (int32_t t = 0; t < sample.hierarchy.size(); ++t) {
    SCOPED_TRACE("transform " + std::to_string(t));
    ExpectMatrixNear(sample.hierarchy.LocalToWorld(t), sample.reference.WorldMatrix(t));
    ExpectRotationNear(sample.hierarchy.Rotation(t), sample.reference.WorldRotation(t));
  }
}

TEST(TransformHierarchy, SetRotationKeepsTheParentAndMovesTheChildren) {
  SampleHierarchy sample;
  const int32_t t = 2;  // parent 1, child 3, grandchild 10
  const quaternion rotation = Turn(1, -2, 0.5, 1.7);
  const float3 position = sample.hierarchy.LocalPosition(t);
  const float3 scale = sample.hierarchy.LocalScale(t);
  sample.hierarchy.SetRotation(t, rotation);
  sample.reference.SetRotation(t, ref::ToQuatd(rotation));

  EXPECT_EQ(sample.hierarchy.Parent(t), 1);
  const float3 positionAfter = sample.hierarchy.LocalPosition(t);
  EXPECT_TRUE(SameBytes(&position, &positionAfter, sizeof position));
  const float3 scaleAfter = sample.hierarchy.LocalScale(t);
  EXPECT_TRUE(SameBytes(&scale, &scaleAfter, sizeof scale));
  ExpectRotationNear(sample.hierarchy.Rotation(t), ref::ToQuatd(rotation));
  for (int32_t moved : {2, 3, 10}) {
    SCOPED_TRACE("transform " + std::to_string(moved));
    ExpectMatrixNear(sample.hierarchy.LocalToWorld(moved), sample.reference.WorldMatrix(moved));
    ExpectRotationNear(sample.hierarchy.Rotation(moved), sample.reference.WorldRotation(moved));
  }
}

// Rotations set in one write-back take effect together, parents first: a child set before its
// parent still ends with the world rotation it was given, and the last rotation set wins.
TEST(TransformHierarchy, RotationsSetTogetherEndAsGivenWhateverTheOrder) {
  SampleHierarchy sample;
  const quaternion child = Turn(0, 1, 0, 0.6), parent = Turn(1, 0, 0, -1.2);
  sample.hierarchy.SetRotation(3, Turn(0, 0, 1, 3.0));
  sample.hierarchy.SetRotation(3, child);
  sample.hierarchy.SetRotation(2, parent);
  ExpectRotationNear(sample.hierarchy.Rotation(3), ref::ToQuatd(child));
  ExpectRotationNear(sample.hierarchy.Rotation(2), ref::ToQuatd(parent));
}

// A chain far deeper than any character's: a read must not walk it to the root (time quadratic in
// the depth, and a recursion that overflowed the stack), nor may applying a rotation set on it.
TEST(TransformHierarchy, AChainAHundredThousandDeepIsReadAndTurned) {
  constexpr int32_t kDepth = 100000, kMiddle = kDepth / 2, kTip = kDepth - 1;
  host::TransformHierarchy h;
  const float step = -0.01f;
  for (int32_t k = 0; k < kDepth; ++k) h.Add(k - 1, float3{0, step, 0}, quaternion{0, 0, 0, 1}, float3{1, 1, 1});
  // unrotated and unscaled, each transform sits one step below its parent, in float
  float y = 0;
  for (int32_t k = 0; k < kDepth; ++k) y += step;
  const float4x4 tip = h.LocalToWorld(kTip);
  EXPECT_EQ(tip.c3.y, y);
  EXPECT_EQ(tip.c3.x, 0.0f);

  // a quarter turn about z at the middle swings the lower half of the chain out to +x
  const quaternion quarter = Turn(0, 0, 1, 1.5707963267948966);
  h.SetRotation(kMiddle, quarter);
  ExpectRotationNear(h.Rotation(kTip), ref::ToQuatd(quarter));
  const float4x4 middle = h.LocalToWorld(kMiddle), swung = h.LocalToWorld(kTip);
  EXPECT_NEAR(swung.c3.x - middle.c3.x, 0.01 * (kTip - kMiddle), 1e-3 * 0.01 * (kTip - kMiddle));
  EXPECT_NEAR(swung.c3.y, middle.c3.y, 1e-2);
}

TEST(TransformHierarchy, SortedOrderPutsParentsFirstAndDiffersFromTheUserOrder) {
  SampleHierarchy sample;
  const std::vector<int32_t>& sortedToUser = sample.array->sortedToUser();
  ASSERT_EQ(static_cast<int32_t>(sortedToUser.size()), sample.size());
  std::vector<int32_t> identity(sortedToUser.size());
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<int32_t>(i);
  EXPECT_NE(sortedToUser, identity);

  std::vector<bool> placed(static_cast<size_t>(sample.hierarchy.size()), false);
  for (size_t i = 0; i < sortedToUser.size(); ++i) {
    const int32_t t = sample.array->transform(sortedToUser[i]);
    const int32_t parent = sample.hierarchy.Parent(t);
    if (parent >= 0) {
      EXPECT_TRUE(placed[static_cast<size_t>(parent)]) << "transform " << t << " before its parent";
    }
    placed[static_cast<size_t>(t)] = true;
    // the access record of sorted position i reaches the user's transform
    TransformAccess access = sample.array->accesses()[i];
    float3 position{};
    host::GetLocalPositionService(&access, &position);
    const float3 expected = sample.hierarchy.LocalPosition(t);
    EXPECT_TRUE(SameBytes(&position, &expected, sizeof position)) << "sorted position " << i;
  }
}

TEST(TransformHierarchy, MisuseIsAClearHostError) {
  SampleHierarchy sample;
  const float3 zero{0, 0, 0}, one{1, 1, 1};
  const quaternion identity{0, 0, 0, 1};
  ExpectHostError([&] { sample.hierarchy.Add(11, zero, identity, one); }, "parent 11 of transform 11 does not exist");
  ExpectHostError([&] { sample.hierarchy.Add(-2, zero, identity, one); }, "parent -2");
  ExpectHostError([&] { sample.hierarchy.LocalToWorld(11); }, "no transform 11");
  ExpectHostError([&] { sample.hierarchy.Rotation(-1); }, "no transform -1");
  ExpectHostError([&] { sample.hierarchy.SetRotation(12, identity); }, "no transform 12");
  ExpectHostError([&] { host::TransformAccessArray(sample.hierarchy, {0, 11}); }, "no transform 11 in the hierarchy");
}

}  // namespace
}  // namespace rerez::test
