// update_pack_test.cpp: SpringBoneUpdateJob over batches whose springs differ lane by lane: against the double-precision reference, the same bits in any pack, and failures inside a pack.
#include <cstring>
#include <string>

#include "tests/springbone/spring_step_fixture.h"

namespace rerez::test::springcore {
namespace {

using host::SpringScene;

constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kSprings = 12;

// Twelve springs that differ in everything a pack masks or selects per lane: 0 to 7 joints (and a
// negative count), with and without a parent, with and without a centre (one of them a head of
// its own chain, which the step moves), ScaleForces on a scaled body, SkipTransformWrite,
// 0 to 10 colliders of every kind in different orders (ten is more than a pack forms once; two
// of one chain's sit on heads that chain moves) and every angle-limit kind, mixed within chains.
void BuildMixedScene(SpringScene& s) {
  const int32_t m = s.AddModel({0.3f, 0.0f, -0.2f});
  const int32_t body = s.AddTransforms(m, {host::SceneNode{-1, {0.2f, 1.5f, -0.1f}}})[0];
  // spring 0: its heads carry two of the colliders below; its centre is its own second head
  const int32_t moving = s.AddStrand(m, body, {0, 0, 0}, {0.15f, 0, 0.01f}, 5, JointSettings(0.5f, 4, 0.1f, 0.06f));
  const int32_t head1 = s.model(m).firstTransform + 2, head2 = s.model(m).firstTransform + 3;
  const BlittableCollider shapes[] = {
      {{0.45f, -0.1f, 0.0f}, {}, 0.12f, 0, 0},                       // sphere
      {{0.8f, -0.15f, -0.3f}, {0.8f, -0.15f, 0.3f}, 0.1f, 1, 0},     // capsule
      {{0.12f, -0.03f, 0.0f}, {}, 0.05f, 0, 0},                      // sphere on head 1
      {{0.0f, -0.05f, 0.0f}, {0.0f, 1.0f, 0.2f}, 0.0f, 2, 0},        // plane
      {{0.4f, 0.0f, 0.0f}, {}, 0.5f, 3, 0},                          // inside a sphere
      {{0.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}, 0.45f, 4, 0},         // inside a capsule
      {{0.3f, 0.05f, 0.04f}, {}, 0.06f, 0, 0},                       // sphere
      {{0.6f, 0.1f, 0.0f}, {0.6f, -0.1f, 0.0f}, 0.05f, 1, 0},        // capsule
      {{0.6f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.0f}, 0.04f, 1, 0},         // capsule of zero length
      {{0.1f, 0.02f, 0.0f}, {}, 0.04f, 0, 0},                        // sphere on head 2
  };
  int32_t first = -1;
  for (int i = 0; i < 10; ++i) {
    const int32_t c = s.AddCollider(m, i == 2 ? head1 : i == 9 ? head2 : body, shapes[i]);
    if (first < 0) first = c;
  }
  // the same shapes all on the body, for a spring of its own: one spring does not read what
  // another writes
  const int32_t still = s.AddCollider(m, body, shapes[0]);
  for (int i = 1; i < 10; ++i) s.AddCollider(m, body, shapes[i]);
  BlittableSpring& spring0 = s.model(m).springs[static_cast<size_t>(moving)];
  spring0.colliderSpan = BlittableSpan{first, 10};
  spring0.centerTransformIndex = head1 - s.model(m).firstTransform;
  s.AddStrand(m, body, {0, 0, 0.05f}, {0.2f, 0, 0}, 7, JointSettings(0.5f, 6, 0.1f, 0.08f), -1, first + 3, 5);
  s.AddStrand(m, body, {0, 0.02f, 0}, {0.18f, -0.03f, 0}, 3, JointSettings(1, 3, 0.2f, 0.05f), body);
  s.AddStrand(m, body, {0, 0, -0.05f}, {0.25f, 0, 0}, 1, JointSettings(0.5f, 6, 0.1f, 0.08f), -1, still, 10);
  s.model(m).springs.push_back(BlittableSpring{{first, 3}, {0, 0}, -1, 0, 0, 0});  // no joints
  s.AddStrand(m, -1, {0.2f, 1.5f, -0.1f}, {0.15f, -0.05f, 0.02f}, 4, JointSettings(0.8f, 2, 0.1f, 0.05f), -1, first + 3, 2);
  s.AddStrand(m, body, {0, -0.02f, 0.03f}, {0.2f, 0.0f, 0.0f}, 2, JointSettings(0.5f, 6, 0.1f, 0.08f), -1, first, 2);

  const int32_t scaled = s.AddModel({0.5f, 0.2f, 0.0f}, REREZ_MODEL_SCALE_FORCES);
  host::SceneNode hip{-1, {0.2f, 1.5f, -0.1f}, Turn(0.3, 1, 0.2, 0.8), {1.5f, 3.0f, 0.5f}};
  const int32_t hipIndex = s.AddTransforms(scaled, {hip})[0];
  const int32_t c0 = s.AddCollider(scaled, hipIndex, BlittableCollider{{0.1f, -0.05f, 0.0f}, {}, 0.05f, 0, 0});
  s.AddCollider(scaled, hipIndex, BlittableCollider{{0.1f, 0.0f, -0.1f}, {0.1f, 0.0f, 0.1f}, 0.03f, 1, 0});
  s.AddStrand(scaled, hipIndex, {0.1f, 0, 0}, {0.1f, -0.02f, 0.05f}, 4, JointSettings(1.5f, 2, 0.1f, 0.03f), -1, c0, 2);
  s.AddStrand(scaled, hipIndex, {0, 0.1f, 0}, {0.1f, 0, 0}, 2, JointSettings(1, 3, 0.2f, 0.03f), hipIndex);

  const int32_t skip = s.AddModel({}, REREZ_MODEL_SKIP_TRANSFORM_WRITE);
  const int32_t root = s.AddTransforms(skip, {host::SceneNode{-1, {0.2f, 1.5f, -0.1f}}})[0];
  const int32_t inside = s.AddCollider(skip, root, BlittableCollider{{0, 0, 0}, {0.5f, 0, 0}, 0.3f, 4, 0});
  s.AddStrand(skip, root, {0, 0, 0}, {0.12f, 0, 0.02f}, 3, JointSettings(1, 3, 0.2f, 0.05f));
  s.AddStrand(skip, root, {0, 0, 0.02f}, {0.1f, -0.01f, 0}, 6, JointSettings(0.6f, 4, 0.15f, 0.04f), -1, inside, 1);
  s.model(skip).springs.push_back(BlittableSpring{{0, -3}, {0, -2}, -1, 0, 0, 0});  // negative counts
}

// the scene built, with inertia in every tail, reserved floats the step must clear, and the angle
// limits of the joints set per joint
void Prepare(SpringScene& scene) {
  BuildMixedScene(scene);
  scene.Build();
  host::SpringBatch& b = scene.batch();
  ASSERT_EQ(b.springs.size(), static_cast<size_t>(kSprings));
  for (BlittableTransform& t : b.transforms) t.reserved0 = t.reserved1 = 3.0f;
  for (size_t j = 0; j < b.prevTails.size(); ++j) {
    const double k = static_cast<double>(j);
    b.prevTails[j].x = b.currentTails[j].x + static_cast<float>(0.05 * std::sin(2.1 * k));
    b.prevTails[j].y = b.currentTails[j].y + 0.03f;
    b.prevTails[j].z = b.currentTails[j].z - static_cast<float>(0.04 * std::cos(0.7 * k));
  }
  // springs 1, 6 and 9 limit their joints: every kind along spring 1, hinges and cones elsewhere
  const int32_t limited[] = {1, 6, 9};
  for (const int32_t s : limited) {
    const BlittableSpan span = b.springs[static_cast<size_t>(s)].logicSpan;
    for (int32_t k = 0; k < span.count; ++k) {
      BlittableJointMutable& j = b.joints[static_cast<size_t>(span.startIndex + k)];
      j.anglelimitType = static_cast<float>(s == 1 ? k % 4 : s == 6 ? 2 : 1 + k % 2);
      j.anglelimitAngle1 = 0.35f;
      j.anglelimitAngle2 = 0.25f;
      j.anglelimitSpaceOffset = Turn(0, 0, 1, -0.2);
    }
  }
}

// every output of one step against the reference: written tails and heads near it, the rest as
// they were
void ExpectAsReference(const host::SpringBatch& before, const host::SpringBatch& after,
                       const sref::UpdateResult& expected) {
  constexpr double kTolerance = 3e-5;
  for (size_t j = 0; j < after.nextTails.size(); ++j) {
    if (expected.written[j]) {
      EXPECT_TRUE(NearPoint(after.nextTails[j], expected.nextTails[j], kTolerance)) << "next tail " << j;
    } else {
      EXPECT_TRUE(SameBits(after.nextTails[j], before.nextTails[j])) << "next tail " << j << " was not to be written";
    }
  }
  for (size_t i = 0; i < after.transforms.size(); ++i) {
    const BlittableTransform& t = after.transforms[i];
    const sref::Transform& e = expected.transforms[i];
    const double rotation[4] = {e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w};
    const double local[4] = {e.localRotation.x, e.localRotation.y, e.localRotation.z, e.localRotation.w};
    const float* m = &t.localToWorld.c0.x;
    bool near = true;
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 3; ++row) near = near && Near(m[c * 4 + row], e.world.m[c][row], 0, kTolerance);
      near = near && Near(m[c * 4 + 3], rotation[c], 0, kTolerance) &&
             Near((&t.localRotation.x)[c], local[c], 0, kTolerance);
    }
    EXPECT_TRUE(near) << "transform " << i;
    const float reserved = expected.headWritten[i] ? 0.0f : before.transforms[i].reserved0;
    EXPECT_TRUE(t.reserved0 == reserved && t.reserved1 == reserved) << "reserved floats of transform " << i;
  }
}

class UpdatePackTest : public PerBuild {
 protected:
  rerez_JobKernel Kernel() const { return Fn<host::entries::SpringBoneUpdateJob>(); }
};

// batch sizes that put the springs into full packs, padded packs and packs of one
const int32_t kBatchSizes[] = {1, 3, 8, kSprings};

TEST_P(UpdatePackTest, MixedPacksMatchTheReference) {
  for (const int32_t batch : kBatchSizes) {
    SCOPED_TRACE("batches of " + std::to_string(batch));
    SpringScene scene;
    Prepare(scene);
    const host::SpringBatch before = scene.batch();
    const sref::UpdateResult expected = sref::Update(before, kStep);
    SpringBoneUpdateJob job = scene.UpdateJob(kStep);
    {
      ScratchTracking scratch;
      TheHost().jobs().RunParallelFor(Kernel(), &job, kSprings, batch);
      EXPECT_EQ(scratch.Stats().allocations, 0);
    }
    ExpectAsReference(before, scene.batch(), expected);
  }
}

// Gives spring an undefined kind: an angle limit of kind 4 at its second joint (its first when it
// has one), or a collider of kind 5 after the last of its colliders
void Break(host::SpringBatch& b, int32_t spring, bool badLimit) {
  BlittableSpring& s = b.springs[static_cast<size_t>(spring)];
  if (badLimit) {
    b.joints[static_cast<size_t>(s.logicSpan.startIndex + (s.logicSpan.count > 1 ? 1 : 0))].anglelimitType = 4.0f;
  } else {
    b.colliders.push_back(BlittableCollider{{0, 0, 0}, {}, 0.1f, 5.0f, 0});
    s.colliderSpan = BlittableSpan{static_cast<int32_t>(b.colliders.size()) - 2, 2};
  }
}

// A spring's lane and its neighbours in the pack change nothing: batches of every size from 1 to
// all springs give every spring the same bits, over steps that feed each other, and with a spring
// that fails at each position the same bits for every spring stepped before the failure stops
// the job (a failing spring ends its pack; the springs before it are stepped in the same lanes).
TEST_P(UpdatePackTest, EveryBatchSplitGivesTheSameBits) {
  for (int32_t failing = -1; failing < kSprings; ++failing) {
    SCOPED_TRACE("failing spring " + std::to_string(failing));
    bool fails = false;
    auto run = [&](int32_t batch) {
      SpringScene scene;
      Prepare(scene);
      if (failing < 0) {
        for (int step = 0; step < 3; ++step) scene.Step(TheHost().jobs(), Kernel(), kStep, batch);
        return scene.batch();
      }
      host::SpringBatch& b = scene.batch();
      // a spring without joints tests no collider, so its undefined collider raises nothing
      fails = b.springs[static_cast<size_t>(failing)].logicSpan.count > 0;
      Break(b, failing, fails && failing % 2 == 0);
      SpringBoneUpdateJob job = scene.UpdateJob(kStep);
      bool raised = false;
      try {
        TheHost().jobs().RunParallelFor(Kernel(), &job, kSprings, batch);
      } catch (const host::HostException&) {
        raised = true;
      }
      EXPECT_EQ(raised, fails) << "batches of " << batch;
      return scene.batch();
    };
    const host::SpringBatch alone = run(1);
    for (int32_t batch = 2; batch <= kSprings; ++batch) {
      const host::SpringBatch packed = run(batch);
      EXPECT_EQ(std::memcmp(alone.nextTails.data(), packed.nextTails.data(), alone.nextTails.size() * sizeof(float3)), 0)
          << "next tails, batches of " << batch;
      EXPECT_EQ(std::memcmp(alone.currentTails.data(), packed.currentTails.data(),
                            alone.currentTails.size() * sizeof(float3)),
                0)
          << "current tails, batches of " << batch;
      EXPECT_EQ(std::memcmp(alone.transforms.data(), packed.transforms.data(),
                            alone.transforms.size() * sizeof(BlittableTransform)),
                0)
          << "transforms, batches of " << batch;
    }
  }
}

// An undefined kind in one spring of a pack: the failure is raised at that spring's joint, with
// the springs before it (in its pack and in earlier packs) written and nothing after it.
struct PackFailure {
  const char* name;
  int32_t spring;
  bool badLimit;  // else a collider of the spring
  const char* type;
  const char* message;
};
const PackFailure kPackFailures[] = {
    {"LimitInTheFirstPack", 5, true, REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT},
    {"ColliderInTheFirstPack", 3, false, REREZ_EXCEPTION_NOT_IMPLEMENTED, ""},
    {"LimitInTheLastPack", 10, true, REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT},
};

TEST_P(UpdatePackTest, AnUndefinedKindRaisesAtItsJointInsideAPack) {
  for (const PackFailure& c : kPackFailures) {
    SCOPED_TRACE(c.name);
    SpringScene scene;
    Prepare(scene);
    host::SpringBatch& b = scene.batch();
    Break(b, c.spring, c.badLimit);
    const host::SpringBatch before = b;
    const sref::UpdateResult expected = sref::Update(before, kStep);
    ASSERT_TRUE(expected.stopped);
    SpringBoneUpdateJob job = scene.UpdateJob(kStep);
    EXPECT_HOST_EXCEPTION(TheHost().jobs().RunParallelFor(Kernel(), &job, kSprings, kSprings), c.type, c.message);
    ExpectAsReference(before, b, expected);
  }
}

REREZ_INSTANTIATE_PER_BUILD(UpdatePackTest);

}  // namespace
}  // namespace rerez::test::springcore
