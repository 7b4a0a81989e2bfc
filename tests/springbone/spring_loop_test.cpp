// spring_loop_test.cpp: the whole spring-bone loop on the host stand-in against the same steps in double precision.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/host_error.h"
#include "host/spring_loop.h"
#include "tests/springbone/transform_fixture.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

BlittableJointMutable Settings(float stiffness, float gravity, float drag, float radius) {
  BlittableJointMutable j = host::DefaultJointSettings();
  j.stiffnessForce = stiffness;
  j.gravityPower = gravity;
  j.dragForce = drag;
  j.radius = radius;
  return j;
}

BlittableCollider Collider(float3 offset, float3 tail, float radius, int32_t type) {
  return BlittableCollider{offset, tail, radius, static_cast<float>(type), 0.0f};
}

// Two characters. The first: a head with a sphere collider above a body with a capsule, four
// strands hanging from the head (two stored in the root's space), starting sideways so they fall
// onto the colliders. The second: rotated, scaled by 1.5 with scaled forces and an external wind,
// a sphere and a plane, one strand inside a cone limit, both strands in its root's space.
struct TwoCharacters {
  host::SpringScene scene;
  int32_t rootA = -1, rootB = -1;

  TwoCharacters() {
    const int32_t a = scene.AddModel();
    const std::vector<int32_t> bodyA = scene.AddTransforms(
        a, {host::SceneNode{-1, {0, 0, 0}}, host::SceneNode{0, {0, 1.6f, 0}}, host::SceneNode{0, {0, 1.0f, 0}}});
    rootA = bodyA[0];
    scene.AddCollider(a, bodyA[1], Collider({0, 0.05f, 0}, {0, 0, 0}, 0.12f, REREZ_COLLIDER_SPHERE));
    scene.AddCollider(a, bodyA[2], Collider({0, -0.3f, 0}, {0, 0.3f, 0}, 0.15f, REREZ_COLLIDER_CAPSULE));
    for (int32_t k = 0; k < 4; ++k) {
      const float side = k % 2 == 0 ? 1.0f : -1.0f;
      scene.AddStrand(a, bodyA[1], {0.05f * side, 0.1f, 0.03f * k - 0.05f}, {0.05f * side, -0.01f, 0.01f}, 5,
                      Settings(0.3f + 0.1f * k, 0.6f, 0.3f, 0.02f), k < 2 ? -1 : rootA, 0, 2);
    }

    const int32_t b = scene.AddModel({0.2f, 0.0f, 0.1f}, REREZ_MODEL_SCALE_FORCES);
    const std::vector<int32_t> bodyB = scene.AddTransforms(
        b, {host::SceneNode{-1, {2.0f, 0, 0}, Turn(0, 1, 0, 0.5), {1.5f, 1.5f, 1.5f}},
            host::SceneNode{0, {0, 1.5f, 0}}});
    rootB = bodyB[0];
    scene.AddCollider(b, bodyB[1], Collider({0, 0, 0.05f}, {0, 0, 0}, 0.1f, REREZ_COLLIDER_SPHERE));
    scene.AddCollider(b, bodyB[0], Collider({0, 1.2f, 0}, {0, 1, 0}, 0.0f, REREZ_COLLIDER_PLANE));
    BlittableJointMutable cone = Settings(0.5f, 0.4f, 0.2f, 0.03f);
    cone.anglelimitType = REREZ_ANGLELIMIT_CONE;
    cone.anglelimitAngle1 = 0.6f;
    scene.AddStrand(b, bodyB[1], {0.08f, 0.05f, 0}, {0.04f, -0.02f, 0.0f}, 6, cone, rootB, 0, 2);
    scene.AddStrand(b, bodyB[1], {-0.08f, 0.05f, 0}, {-0.05f, 0.0f, 0.01f}, 4, Settings(0.2f, 0.8f, 0.5f, 0.02f), rootB,
                    0, 2);
  }
};

// the host animates the characters between steps: the first turns, the second sways
void Animate(int32_t step, host::TransformHierarchy& hierarchy, ref::HierarchyReference& reference, int32_t rootA,
             int32_t rootB) {
  const quaternion turn = Turn(0, 1, 0, 0.02 * step);
  const float3 sway{2.0f + 0.1f * static_cast<float>(std::sin(0.05 * step)), 0.0f, 0.0f};
  hierarchy.SetLocalRotation(rootA, turn);
  hierarchy.SetLocalPosition(rootB, sway);
  reference.nodes[static_cast<size_t>(rootA)].localRotation = ref::ToQuatd(turn);
  reference.nodes[static_cast<size_t>(rootB)].localPosition = ref::ToVec3d(sway);
}

double Distance(const float3& a, const ref::Vec3d& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

class SpringLoopRun : public PerBuild {};

// Float against double over 300 steps: tails and positions stay within 1e-4 of the reference
// (a step moves a tail by up to 0.035 here), rotations within 1e-3 (the shortest arc of nearly
// parallel directions takes an arc cosine close to 1, which float resolves to about 3e-4).
TEST_P(SpringLoopRun, FollowsTheReferenceForThreeHundredStepsOnOneAndEightWorkers) {
  constexpr int32_t kSteps = 300;
  constexpr float kDeltaTime = 1.0f / 60.0f;
  for (const Schedule& schedule : {kSchedules[0], kSchedules[5]}) {
    SCOPED_TRACE(schedule.name);
    TwoCharacters world;
    ref::SpringLoopReference reference(world.scene);
    host::SpringLoopOptions options;
    options.deltaTime = kDeltaTime;
    options.batchSize = schedule.batchSize;
    options.transformBatchSize = schedule.batchSize;
    options.workStealing = schedule.workStealing;
    host::SpringLoop loop(world.scene, Workers(schedule.workers), host::SpringKernelsOf(TheHost(), build()), options);
    const host::TransformHierarchy& hierarchy = world.scene.hierarchy();

    double tailError = 0, positionError = 0, rotationError = 0;
    for (int32_t step = 0; step < kSteps; ++step) {
      Animate(step, world.scene.hierarchy(), reference.hierarchy, world.rootA, world.rootB);
      loop.Step();
      reference.Step(kDeltaTime);
      for (size_t j = 0; j < reference.batch.currentTails.size(); ++j)
        tailError = std::max(tailError, Distance(loop.batch().currentTails[j], ref::ToVec3d(reference.batch.currentTails[j])));
      for (int32_t t = 0; t < hierarchy.size(); ++t) {
        const float4 c3 = hierarchy.LocalToWorld(t).c3;
        const ref::Mat4d w = reference.hierarchy.WorldMatrix(t);
        positionError = std::max(positionError, Distance(float3{c3.x, c3.y, c3.z}, ref::Vec3d{w.m[3][0], w.m[3][1], w.m[3][2]}));
        const quaternion q = hierarchy.Rotation(t);
        const ref::Quatd r = reference.hierarchy.WorldRotation(t);
        // q and -q are the same rotation
        const double sign = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0 ? -1 : 1;
        rotationError = std::max({rotationError, std::fabs(q.x - sign * r.x), std::fabs(q.y - sign * r.y),
                                  std::fabs(q.z - sign * r.z), std::fabs(q.w - sign * r.w)});
      }
    }
    EXPECT_EQ(loop.steps(), kSteps);
    EXPECT_LT(tailError, 1e-4);
    EXPECT_LT(positionError, 1e-4);
    EXPECT_LT(rotationError, 1e-3);
  }
}

TEST_P(SpringLoopRun, ViewsShorterThanTheScheduleAreAHostErrorBeforeTheJobRuns) {
  const host::SpringKernels kernels = host::SpringKernelsOf(TheHost(), build());
  {
    TwoCharacters world;
    host::SpringLoop loop(world.scene, TheHost().jobs(), kernels);
    const size_t transforms = world.scene.batch().transforms.size();
    world.scene.batch().transforms.pop_back();
    ExpectHostError([&] { loop.Step(); }, "TransformSnapshotJob is scheduled over " + std::to_string(transforms) +
                                          " indices but its transforms holds " + std::to_string(transforms - 1));
  }
  {
    TwoCharacters world;
    host::SpringLoop loop(world.scene, TheHost().jobs(), kernels);
    const size_t joints = world.scene.batch().logics.size();
    world.scene.batch().prevTails.resize(1);
    ExpectHostError([&] { loop.Step(); },
                "TailInitJob is scheduled over " + std::to_string(joints) + " indices but its prevTails holds 1");
    EXPECT_EQ(loop.steps(), 0);
  }
  {
    TwoCharacters world;
    world.scene.model(1).logics[2].tailTransformIndex = 40.0f;
    ExpectHostError([&] { host::SpringLoop loop(world.scene, TheHost().jobs(), kernels); }, "spring 4's tail reaches transform");
  }
}

REREZ_INSTANTIATE_PER_BUILD(SpringLoopRun);

}  // namespace
}  // namespace rerez::test
