// update_job_test.cpp: SpringBoneUpdateJob through its entry and both builds: whole steps against the double-precision reference, edge cases, exceptions, physical behaviour and threads.
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/springbone/spring_step_fixture.h"

namespace rerez::test::springcore {
namespace {

using host::SpringScene;

// Time step in seconds for the tests below; the one scene that departs from it is
// DeltaTimeZeroLeavesInertia, which steps by 0.
constexpr float kStep = 1.0f / 60.0f;

BlittableJointMutable Settings(float stiffness, float gravity, float drag, float radius = 0.05f) {
  return JointSettings(stiffness, gravity, drag, radius);
}

// a body transform of model m: turned and moved, scaled as given
int32_t AddBody(SpringScene& scene, int32_t m, float3 scale = {1.0f, 1.0f, 1.0f}) {
  host::SceneNode body;
  body.localPosition = float3{0.2f, 1.5f, -0.1f};
  body.localRotation = Turn(0.3, 1, 0.2, 0.8);
  body.localScale = scale;
  // One node goes in, so element 0 of the returned indices is the body; the callers pass it on as
  // a strand's parent, a centre or a collider's transform.
  return scene.AddTransforms(m, {body})[0];
}

// Gives every joint some inertia: the previous tail is offset from the current one (in the space
// the tails are stored in), so the step is not a rest pose where the arc cosine is ill-conditioned.
// The reserved floats of every transform get a value the step must overwrite (or leave alone).
void Stir(SpringScene& scene) {
  host::SpringBatch& b = scene.batch();
  // 7 is neither 0 nor an untouched default, so ExpectStepMatches can tell a head, whose reserved
  // floats must become 0, from a transform that must still hold 7.
  for (BlittableTransform& t : b.transforms) t.reserved0 = t.reserved1 = 7.0f;
  // The offset depends on the joint number, so a mix-up between joints changes the result. For
  // joint 0, cos(0) = 1 and sin(0) = 0 put the previous tail at (-0.06, +0.04, 0) from the current
  // one. This needs a batch that scene.Build() has already filled.
  for (size_t j = 0; j < b.prevTails.size(); ++j) {
    const float k = static_cast<float>(j);
    b.prevTails[j] = float3{b.currentTails[j].x - 0.06f * std::cos(k), b.currentTails[j].y + 0.04f,
                            b.currentTails[j].z + 0.05f * std::sin(1.3f * k)};
  }
}

// colliders of every kind on a transform of model m, placed around a strand hanging along +X
// from (0.2, 1.5, -0.1); returns the first collider's index
int32_t AddColliderSet(SpringScene& scene, int32_t m, int32_t transform) {
  // The five calls follow each other so that the returned index and a count of 5 span the whole
  // set; the callers write that 5 themselves, so another collider here means changing it there. On
  // an unturned body with steps of 0.2, the second joint's resting tail at (0.4, 0, 0) is 0.112
  // from this sphere's centre, well within 0.12 plus a joint radius of 0.08.
  const int32_t first = scene.AddCollider(m, transform, BlittableCollider{{0.45f, -0.1f, 0.0f}, {}, 0.12f, 0, 0});
  scene.AddCollider(m, transform, BlittableCollider{{0.8f, -0.15f, -0.3f}, {0.8f, -0.15f, 0.3f}, 0.1f, 1, 0});
  scene.AddCollider(m, transform, BlittableCollider{{0.0f, -0.05f, 0.0f}, {0.0f, 1.0f, 0.2f}, 0.0f, 2, 0});
  scene.AddCollider(m, transform, BlittableCollider{{0.4f, 0.0f, 0.0f}, {}, 0.5f, 3, 0});
  scene.AddCollider(m, transform, BlittableCollider{{0.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}, 0.45f, 4, 0});
  return first;
}

// A named scene recipe. build only adds models, transforms, chains and colliders; the test must
// then call Build() and, if it wants inertia, Stir(). Several recipes may be built into one scene,
// as the worker comparison does, so a recipe must use the indices it gets back and not assume that
// it starts at 0.
struct SceneCase {
  const char* name;
  float deltaTime;
  std::function<void(SpringScene&)> build;
};

// OneStepMatchesTheReference runs each entry with its own deltaTime. Other tests fetch entries by
// name through SceneNamed and step them by kStep, so renaming one breaks those tests at run time,
// not at compile time.
const SceneCase kScenes[] = {
    {"RootWithoutParent", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       s.AddStrand(m, -1, {0.2f, 1.5f, -0.1f}, {0.15f, -0.05f, 0.02f}, 4, Settings(0.8f, 2.0f, 0.1f));
     }},
    {"ChainBelowATurnedBody", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel({0.3f, 0.0f, -0.5f});
       const int32_t body = AddBody(s, m);
       s.AddStrand(m, body, {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, 5, Settings(1.0f, 3.0f, 0.2f));
     }},
    {"WithCentre", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       const int32_t body = AddBody(s, m);
       // The last argument makes the body the centre as well as the parent, so the tails are
       // stored in the space of a turned and moved transform instead of world space.
       s.AddStrand(m, body, {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, 4, Settings(1.0f, 3.0f, 0.2f), body);
     }},
    {"ScaleForcesWithAScaledBody", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel({0.5f, 0.2f, 0.0f}, REREZ_MODEL_SCALE_FORCES);
       // The three scale factors differ, so taking the wrong axis, or an average, for the force
       // scale would not match the reference.
       const int32_t body = AddBody(s, m, {1.5f, 3.0f, 0.5f});
       s.AddStrand(m, body, {0.1f, 0.0f, 0.0f}, {0.1f, -0.02f, 0.05f}, 4, Settings(1.5f, 2.0f, 0.1f));
     }},
    {"SkipTransformWrite", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel({}, REREZ_MODEL_SKIP_TRANSFORM_WRITE);
       const int32_t body = AddBody(s, m);
       s.AddStrand(m, body, {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, 4, Settings(1.0f, 3.0f, 0.2f));
     }},
    {"DeltaTimeZeroLeavesInertia", 0.0f,
     [](SpringScene& s) {
       // With a step of 0, a large stiffness and gravity expose any force that is not multiplied
       // by the time step, while the offsets from Stir still have to carry the tails on.
       const int32_t m = s.AddModel({1.0f, 1.0f, 1.0f});
       s.AddStrand(m, -1, {0.2f, 1.5f, -0.1f}, {0.15f, -0.05f, 0.02f}, 3, Settings(5.0f, 9.0f, 0.3f));
     }},
    {"DragOneRemovesInertia", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       const int32_t body = AddBody(s, m);
       // Drag 1 must cancel the motion that Stir puts into the tails; gravity of 40 keeps the step
       // from being trivial.
       s.AddStrand(m, body, {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, 4, Settings(0.5f, 40.0f, 1.0f));
     }},
    {"EveryColliderKind", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       // The body is moved but not turned, so the collider offsets, given in its frame, stay lined
       // up with a strand along +X.
       const int32_t body = s.AddTransforms(m, {host::SceneNode{-1, {0.2f, 1.5f, -0.1f}}})[0];
       const int32_t first = AddColliderSet(s, m, body);
       s.AddStrand(m, body, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, 5, Settings(0.5f, 6.0f, 0.1f, 0.08f), -1, first,
                   5);
     }},
    {"EveryLimitKindAfterCollisions", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       const int32_t body = s.AddTransforms(m, {host::SceneNode{-1, {0.2f, 1.5f, -0.1f}}})[0];
       const int32_t first = AddColliderSet(s, m, body);
       host::ChainDesc chain;
       std::vector<host::SceneNode> nodes(6);
       // Node k hangs from node k - 1. The first one has -1 here and gets its parent from the body
       // passed to AddTransforms. All offsets are 0.15 along X.
       for (int k = 0; k < 6; ++k) nodes[static_cast<size_t>(k)] = host::SceneNode{k - 1, {0.15f, 0.0f, 0.0f}};
       const std::vector<int32_t> index = s.AddTransforms(m, nodes, body);
       // Six nodes make five joints: joint k runs from node k to node k + 1, so the last node is
       // only the tip and has no settings of its own.
       chain.heads.assign(index.begin(), index.end() - 1);
       chain.tip = index.back();
       // One kind for each of the five heads, so the list must stay as long as chain.heads. Kind
       // 0, no limit, sits between limited joints, and kind 1 comes back at the end below an
       // unlimited parent.
       const float kinds[] = {1, 2, 3, 0, 1};
       for (float kind : kinds) {
         BlittableJointMutable j = Settings(0.5f, 6.0f, 0.1f, 0.08f);
         j.anglelimitType = kind;
         j.anglelimitAngle1 = 0.35f;
         // Different from the first angle, so that swapping the two shows up.
         j.anglelimitAngle2 = 0.25f;
         j.anglelimitSpaceOffset = Turn(0, 0, 1, -0.2);
         chain.settings.push_back(j);
       }
       chain.firstCollider = first;
       chain.colliderCount = 5;
       s.AddChain(m, chain);
     }},
    {"ColliderOnAHeadTheChainMoves", kStep,
     [](SpringScene& s) {
       const int32_t m = s.AddModel();
       const int32_t spring = s.AddStrand(m, -1, {0.2f, 1.5f, -0.1f}, {0.15f, 0.0f, 0.0f}, 4, Settings(0.5f, 4, 0.1f));
       // a sphere on the second head, where the third joint's tail lies: later joints see it moved
       const int32_t secondHead = s.model(m).firstTransform + 1;
       const int32_t c = s.AddCollider(m, secondHead, BlittableCollider{{0.3f, -0.02f, 0.0f}, {}, 0.06f, 0, 0});
       // The collider needs a head that exists only once the strand has been added, so the strand
       // is created without colliders and its span is filled in afterwards.
       s.model(m).springs[static_cast<size_t>(spring)].colliderSpan = BlittableSpan{c, 1};
     }},
    {"TwoModelsAndEmptySpans", kStep,
     [](SpringScene& s) {
       const int32_t a = s.AddModel({0.0f, 0.0f, 0.4f});
       const int32_t bodyA = AddBody(s, a);
       s.AddStrand(a, bodyA, {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, 3, Settings(1.0f, 3.0f, 0.2f));
       const int32_t b = s.AddModel({0.2f, 0.0f, 0.0f}, REREZ_MODEL_SCALE_FORCES);
       const int32_t bodyB = AddBody(s, b, {2.0f, 2.0f, 2.0f});
       const int32_t first = AddColliderSet(s, b, bodyB);
       s.AddStrand(b, bodyB, {0.0f, 0.1f, 0.0f}, {0.1f, 0.0f, 0.0f}, 4, Settings(1.0f, 3.0f, 0.2f), bodyB, first, 5);
       // The second pair is the joint span. This spring has five colliders but no joints, the next
       // has negative counts for both, and the job must take a count of 0 or less as nothing to
       // do.
       s.model(b).springs.push_back(BlittableSpring{{0, 5}, {2, 0}, -1, 0, 0, 0});    // no joints
       s.model(b).springs.push_back(BlittableSpring{{0, -3}, {0, -2}, -1, 0, 0, 0});  // negative counts
     }},
};

const SceneCase& SceneNamed(const std::string& name) {
  for (const SceneCase& c : kScenes)
    if (name == c.name) return c;
  // A misspelt name fails the test here instead of letting it pass on an empty scene.
  throw std::logic_error("no scene " + name);
}

// Runs each test once per build under test: Kernel() picks that build's entry, and
// ExpectStepMatches does one step with it and compares the whole batch with the reference. The
// scene must be built before it is handed over.
class UpdateJobTest : public PerBuild {
 protected:
  rerez_JobKernel Kernel() const { return Fn<host::entries::SpringBoneUpdateJob>(); }

  // one step of the job on the scene's batch next to the reference; every output compared
  static void ExpectStepMatches(SpringScene& scene, rerez_JobKernel kernel, float deltaTime, double tolerance) {
    // A copy, not a reference: the job writes into the scene's own batch, and both the reference
    // and the checks for untouched data need the values from before the step.
    const host::SpringBatch before = scene.batch();
    const sref::UpdateResult expected = sref::Update(before, deltaTime);
    SpringBoneUpdateJob job = scene.UpdateJob(deltaTime);
    {
      // The inner scope limits the allocation count to the job itself, leaving out the copies and
      // the reference result made above.
      ScratchTracking scratch;
      TheHost().jobs().RunParallelFor(kernel, &job, static_cast<int32_t>(before.springs.size()), 1);
      EXPECT_EQ(scratch.Stats().allocations, 0) << "the update job allocates nothing";
    }
    const host::SpringBatch& after = scene.batch();
    for (size_t j = 0; j < after.nextTails.size(); ++j) {
      // Tails that the reference computes are compared within the tolerance; the others must keep
      // their exact bits, which catches a write outside a spring's span.
      if (expected.written[j]) {
        EXPECT_TRUE(NearPoint(after.nextTails[j], expected.nextTails[j], tolerance)) << "next tail " << j;
      } else {
        EXPECT_TRUE(SameBits(after.nextTails[j], before.nextTails[j])) << "next tail " << j << " is not the job's";
      }
      EXPECT_TRUE(SameBits(after.currentTails[j], before.currentTails[j]) &&
                  SameBits(after.prevTails[j], before.prevTails[j]))
          << "the job never writes current or previous tails";
    }
    for (size_t i = 0; i < after.transforms.size(); ++i) {
      const BlittableTransform& t = after.transforms[i];
      const sref::Transform& e = expected.transforms[i];
      // The matrix is read as 16 consecutive floats, column by column: element (row, col) is m[col
      // * 4 + row]. Rows 0 to 2 are the affine part, and row 3 holds the world rotation, so m[3],
      // m[7], m[11] and m[15] are its x, y, z and w.
      const float* m = &t.localToWorld.c0.x;
      for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
          EXPECT_TRUE(Near(m[col * 4 + row], e.world.m[col][row], 0, tolerance)) << "transform " << i;
      const double rotation[4] = {e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w};
      const double local[4] = {e.localRotation.x, e.localRotation.y, e.localRotation.z, e.localRotation.w};
      const float* q = &t.localRotation.x;
      // Components are compared one by one, so q and -q count as different although they are the
      // same rotation: the job has to give the reference's sign too.
      for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(Near(m[c * 4 + 3], rotation[c], 0, tolerance)) << "world rotation of transform " << i;
        EXPECT_TRUE(Near(q[c], local[c], 0, tolerance)) << "local rotation of transform " << i;
      }
      // A head that was written has its reserved floats cleared to 0; any other transform keeps
      // what it had, 7 after Stir.
      const float reserved = expected.headWritten[i] ? 0.0f : before.transforms[i].reserved0;
      EXPECT_TRUE(t.reserved0 == reserved && t.reserved1 == reserved) << "reserved floats of transform " << i;
      EXPECT_TRUE(SameBits(t.localPosition, before.transforms[i].localPosition) &&
                  SameBits(t.localScale, before.transforms[i].localScale));
    }
  }
};

TEST_P(UpdateJobTest, OneStepMatchesTheReference) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(c.name);
    SpringScene scene;
    c.build(scene);
    // Build comes before Stir because Stir edits the finished batch.
    scene.Build();
    Stir(scene);
    ExpectStepMatches(scene, Kernel(), c.deltaTime, 3e-5);
  }
}

TEST_P(UpdateJobTest, FractionalIndicesAndKindsTruncate) {
  SpringScene scene;
  SceneNamed("EveryLimitKindAfterCollisions").build(scene);
  scene.Build();
  Stir(scene);
  host::SpringBatch& b = scene.batch();
  for (BlittableJointImmutable& logic : b.logics) {
    // The fraction points away from zero, so truncation gives the old index back: 2 becomes 2.9
    // and reads 2, while -1 would become -1.9 and read -1, where rounding down would give -2.
    logic.headTransformIndex += logic.headTransformIndex >= 0 ? 0.9f : -0.9f;
    // Adding 0.7 works because each joint of this scene has a parent. For a root, -1 would turn
    // into -0.3, which truncates to 0 and names a real transform.
    logic.parentTransformIndex += 0.7f;
  }
  for (BlittableJointMutable& joint : b.joints) joint.anglelimitType += 0.7f;  // 3.7 reads as 3
  for (BlittableCollider& collider : b.colliders) collider.colliderType += 0.6f;
  // Must read as 0, no flags; rounding to nearest would give 1 and switch a flag on.
  b.models[0].flags = 0.9f;
  // The reference gets the same fractional batch, so both sides have to truncate alike.
  ExpectStepMatches(scene, Kernel(), kStep, 3e-5);
}

TEST_P(UpdateJobTest, SkipTransformWriteLeavesTheTransformsAlone) {
  SpringScene scene;
  SceneNamed("SkipTransformWrite").build(scene);
  scene.Build();
  Stir(scene);
  const std::vector<BlittableTransform> before = scene.batch().transforms;
  const std::vector<float3> tailsBefore = scene.batch().nextTails;
  SpringBoneUpdateJob job = scene.UpdateJob(kStep);
  TheHost().jobs().RunParallelFor(Kernel(), &job, 1, 1);
  // Compares whole records, so the 7s that Stir left in the reserved floats must survive as well.
  EXPECT_EQ(std::memcmp(before.data(), scene.batch().transforms.data(), before.size() * sizeof(BlittableTransform)), 0);
  // Shows that the job did run: the tails move even though no transform is written.
  EXPECT_NE(std::memcmp(tailsBefore.data(), scene.batch().nextTails.data(), tailsBefore.size() * sizeof(float3)), 0);
}

// A root head at rest or turned exactly away from its rest direction: the identity and half-turn
// cases of the shortest arc, exact to the bit.
struct ArcCase {
  const char* name;
  quaternion localRotation;
  float3 localStep;       // head to tip in the head's frame
  float3 tailFromHead;    // the current and previous tail, world space, from the head
  quaternion rotation;    // the head's new world rotation
};
// Case 1: the head's half turn about Z takes the step +Y to -Y, where the tail already is, so the
// rotation stays. Case 2: the rest direction +Y is opposite the tail, and the axis is Y x X = -Z.
// Case 3: X x X is zero, so the axis comes from X x Y = +Z. The tiny w is the float cosine of half
// of pi, because pi rounded to float is slightly too large.
const ArcCase kArcs[] = {
    {"AlongRestDirectionIsExactlyR", {0, 0, 1, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1, 0}},
    {"OppositeTurnsAboutCrossWithX", host::kIdentityRotation, {0, 1, 0}, {0, -1, 0}, {0, 0, -1, -4.371139e-08f}},
    {"OppositeAlongXTurnsAboutCrossWithY", host::kIdentityRotation, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1, -4.371139e-08f}},
};

TEST_P(UpdateJobTest, ShortestArcIdentityAndHalfTurnsAreExact) {
  for (const ArcCase& c : kArcs) {
    SCOPED_TRACE(c.name);
    SpringScene scene;
    const int32_t m = scene.AddModel();
    const std::vector<int32_t> index =
        scene.AddTransforms(m, {host::SceneNode{-1, {0, 5, 0}, c.localRotation}, host::SceneNode{0, c.localStep}});
    host::ChainDesc chain;
    chain.heads = {index[0]};
    chain.tip = index[1];
    // No stiffness, gravity or drag; together with equal current and previous tails this leaves
    // nothing to move the tail, so only the arc from the rest direction to the tail is tested.
    chain.settings = {Settings(0, 0, 0)};
    scene.AddChain(m, chain);
    scene.Build();
    // The head stands at height 5, so a tail one below it is at y = 4, which float holds exactly;
    // the bitwise check at the end relies on such numbers.
    const float3 tail{c.tailFromHead.x, 5 + c.tailFromHead.y, c.tailFromHead.z};
    scene.batch().currentTails[0] = scene.batch().prevTails[0] = tail;
    SpringBoneUpdateJob job = scene.UpdateJob(kStep);
    TheHost().jobs().RunParallelFor(Kernel(), &job, 1, 1);
    const BlittableTransform& h = scene.batch().transforms[0];
    // The world rotation is kept in row 3 of the matrix, one component per column. The head has no
    // parent, so its local rotation must be the same.
    const quaternion world{h.localToWorld.c0.w, h.localToWorld.c1.w, h.localToWorld.c2.w, h.localToWorld.c3.w};
    // exact, with a zero of either sign
    auto same = [](const quaternion& a, const quaternion& b) {
      return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    EXPECT_TRUE(same(world, c.rotation)) << world.x << " " << world.y << " " << world.z << " " << world.w;
    EXPECT_TRUE(same(h.localRotation, c.rotation)) << "a root's local rotation is q";
    EXPECT_TRUE(SameBits(scene.batch().nextTails[0], tail));
  }
}

// Three strands; the middle one fails at its second joint. The failure reaches the scheduler with
// its exact type and message, and what was written before it stays.
struct FailureCase {
  const char* name;
  bool badLimit;  // else a bad collider
  const char* type;
  const char* message;
};
const FailureCase kFailures[] = {
    {"AngleLimitKindFour", true, REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT},
    {"ColliderKindMinusOne", false, REREZ_EXCEPTION_NOT_IMPLEMENTED, ""},
};

TEST_P(UpdateJobTest, FailuresReachTheSchedulerAndKeepEarlierTails) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    SpringScene scene;
    const int32_t m = scene.AddModel();
    const int32_t body = scene.AddTransforms(m, {host::SceneNode{-1, {0, 1, 0}}})[0];
    // Far from the strands and small, so it does not push any tail; it gives each spring a
    // collider span that the bad collider can extend.
    const int32_t collider = scene.AddCollider(m, body, BlittableCollider{{5, 5, 5}, {}, 0.1f, 0, 0});
    for (int k = 0; k < 3; ++k)
      scene.AddStrand(m, body, {0.1f * k, 0, 0}, {0.2f, 0, 0.02f}, 3, Settings(1, 3, 0.2f), -1, collider, 1);
    scene.Build();
    Stir(scene);
    host::SpringBatch& b = scene.batch();
    // Three joints per strand: joints 3 to 5 belong to the middle one, so joint 4 is its second.
    if (c.badLimit) b.joints[4].anglelimitType = 4.0f;
    if (!c.badLimit) {
      // Goes to the end of the batch as collider 1, and only the middle spring's span grows to
      // take it in. Both edits are made before UpdateJob, so the job is created from the changed
      // arrays.
      b.colliders.push_back(BlittableCollider{{0, 0, 0}, {}, 0.1f, -1.0f, 0});
      b.springs[1].colliderSpan.count = 2;
    }
    const sref::UpdateResult expected = sref::Update(b, kStep);
    // If the reference did not stop, the comparison below would say nothing about a failure.
    ASSERT_TRUE(expected.stopped);
    const std::vector<float3> tailsBefore = b.nextTails;
    SpringBoneUpdateJob job = scene.UpdateJob(kStep);
    EXPECT_HOST_EXCEPTION(TheHost().jobs().RunParallelFor(Kernel(), &job, 3, 1), c.type, c.message);
    // A bad limit is met at joint 4, after joint 3 has been written. A bad collider is in the span
    // that each joint of the strand tests, so joint 3 fails first. Joints 6 to 8 stay unchanged in
    // both cases, because the run ends before the third strand.
    const int32_t firstNotWritten = c.badLimit ? 4 : 3;
    for (int32_t j = 0; j < 9; ++j) {
      if (j < firstNotWritten)
        EXPECT_TRUE(NearPoint(b.nextTails[static_cast<size_t>(j)], expected.nextTails[static_cast<size_t>(j)], 3e-5))
            << j;
      else
        EXPECT_TRUE(SameBits(b.nextTails[static_cast<size_t>(j)], tailsBefore[static_cast<size_t>(j)])) << j;
    }
  }
}

TEST_P(UpdateJobTest, ChainUnderGravityWithDragHangsAtItsRestLengths) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  const int32_t root = scene.AddTransforms(m, {host::SceneNode{-1, {0, 2, 0}}})[0];
  scene.AddStrand(m, root, {0, 0, 0}, {0.1f, 0.0f, 0.0f}, 5, Settings(0.0f, 9.8f, 0.2f));
  scene.Build();
  // 400 steps of 1/60 are about 6.7 seconds, in which drag has to bring the swing to rest.
  for (int step = 0; step < 400; ++step) scene.Step(TheHost().jobs(), Kernel(), kStep);
  const host::SpringBatch& b = scene.batch();
  for (int32_t j = 0; j < 5; ++j) {
    const BlittableJointImmutable& logic = b.logics[static_cast<size_t>(j)];
    // The joint's head index is relative to its spring; TransformOf turns it into an index into
    // the batch's transforms.
    const float4& c3 = b.transforms[static_cast<size_t>(scene.TransformOf(b.springs[0], logic.headTransformIndex))]
                           .localToWorld.c3;
    const sref::D3 bone = D(b.currentTails[static_cast<size_t>(j)]) - sref::D3{c3.x, c3.y, c3.z};
    EXPECT_TRUE(Near(sref::Length(bone), 0.1, 1e-5)) << "joint " << j;
    // The ratio is the cosine of the angle to straight down; 0.9995 allows about 1.8 degrees.
    EXPECT_GT(-bone.y / sref::Length(bone), 0.9995) << "joint " << j << " hangs straight down";
    // the next head is where this bone ends
    if (j > 0) {
      EXPECT_TRUE(Near(c3.x, 0.0, 0, 1e-4) && Near(c3.z, 0.0, 0, 1e-4)) << "head " << j;
    }
  }
}

// One joint from the origin along +X, its tail starting inside the inflated sphere: the tail ends
// on the line from the head through the push-out point, at the joint's length, which leaves it
// partly inside the inflated sphere.
TEST_P(UpdateJobTest, PushOutEndsOnTheLineThroughThePushOutPoint) {
  // The second shape is a segment along Z whose point nearest to the tail at (1, 0, 0) is (1,
  // -0.3, 0), the centre of the first, so one expected result serves both.
  const BlittableCollider colliders[] = {
      {{1.0f, -0.3f, 0.0f}, {}, 0.4f, 0, 0},
      {{1.0f, -0.3f, -1.0f}, {1.0f, -0.3f, 1.0f}, 0.4f, 1, 0},
  };
  for (const BlittableCollider& shape : colliders) {
    SCOPED_TRACE(shape.colliderType);
    SpringScene scene;
    const int32_t m = scene.AddModel();
    const int32_t body = scene.AddTransforms(m, {host::SceneNode{}})[0];
    const int32_t collider = scene.AddCollider(m, body, shape);
    scene.AddStrand(m, body, {0, 0, 0}, {1, 0, 0}, 1, Settings(0, 0, 0, 0.1f), -1, collider, 1);
    scene.Build();
    scene.Step(TheHost().jobs(), Kernel(), kStep);
    const sref::D3 tail = D(scene.batch().nextTails[0]);
    const sref::D3 centre{1.0, -0.3, 0.0};
    // Gives (1, 0.2, 0). Scaled back to length 1 the tail is about (0.981, 0.196, 0), which is
    // 0.4965 from the centre and so just under the radius of 0.5, as the last check expects.
    const sref::D3 pushOut = centre + sref::D3{0, 1, 0} * 0.5;  // r = 0.4 + 0.1 along the tail's offset
    EXPECT_TRUE(Near(sref::Length(tail), 1.0, 1e-6));
    EXPECT_TRUE(Near(sref::Length(sref::Cross(tail, pushOut)), 0.0, 0, 1e-6)) << "on the line through the point";
    EXPECT_LT(sref::Length(tail - centre), 0.5) << "partly inside the inflated sphere";
  }
}

TEST_P(UpdateJobTest, SphereInsideKeepsTheTailAtTheWall) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  const int32_t body = scene.AddTransforms(m, {host::SceneNode{}})[0];
  // The sphere is centred on the strand's head, so the length of the tail is also its distance
  // from the centre. The wall wins over the joint's length here: the tail stays at 0.7 and is not
  // stretched back to 1.
  const int32_t collider = scene.AddCollider(m, body, BlittableCollider{{0, 0, 0}, {}, 0.8f, 3, 0});
  scene.AddStrand(m, body, {0, 0, 0}, {1, 0, 0}, 1, Settings(0.5f, 9.8f, 0.1f, 0.1f), -1, collider, 1);
  scene.Build();
  for (int step = 0; step < 50; ++step) {
    scene.Step(TheHost().jobs(), Kernel(), kStep);
    // the tail starts outside (length 1) and is brought back to the wall: |tail| = 0.8 - 0.1
    EXPECT_TRUE(Near(sref::Length(D(scene.batch().currentTails[0])), 0.7, 1e-5)) << "step " << step;
  }
}

TEST_P(UpdateJobTest, EightWorkersMatchOneBitForBit) {
  // Builds the same scene from scratch for each worker count and returns a copy of the batch,
  // since the scene itself ends with the call.
  auto run = [&](int workers) {
    SpringScene scene;
    for (const char* name : {"EveryLimitKindAfterCollisions", "ColliderOnAHeadTheChainMoves", "TwoModelsAndEmptySpans"})
      SceneNamed(name).build(scene);
    const int32_t m = scene.AddModel({0.1f, 0.0f, 0.0f});
    const int32_t hip = AddBody(scene, m);
    // Many strands share one hip, which gives the workers plenty of springs to split. The angle
    // runs from 0 to 39 * 0.15 = 5.85 radians, nearly a full circle.
    for (int k = 0; k < 40; ++k)  // a skirt panel around the hip
      scene.AddStrand(m, hip, {0.2f * std::cos(0.15f * k), 0, 0.2f * std::sin(0.15f * k)},
                      {0.02f * std::cos(0.15f * k), -0.12f, 0.02f * std::sin(0.15f * k)}, 6, Settings(0.6f, 4, 0.15f));
    scene.Build();
    Stir(scene);
    host::JobSystem jobs(workers);
    // Batches of two springs over eight steps: a difference that depends on which worker ran a
    // spring would carry over into the following steps.
    for (int step = 0; step < 8; ++step) scene.Step(jobs, Kernel(), kStep, 2);
    return scene.batch();
  };
  const host::SpringBatch one = run(1), eight = run(8);
  // Must hold before the comparison below, which reads as many bytes from the second array as the
  // first one has.
  ASSERT_EQ(one.nextTails.size(), eight.nextTails.size());
  EXPECT_EQ(std::memcmp(one.nextTails.data(), eight.nextTails.data(), one.nextTails.size() * sizeof(float3)), 0);
  EXPECT_EQ(std::memcmp(one.transforms.data(), eight.transforms.data(),
                        one.transforms.size() * sizeof(BlittableTransform)),
            0);
}

// Without this line the TEST_P bodies above would have no parameters and would not run.
REREZ_INSTANTIATE_PER_BUILD(UpdateJobTest);

}  // namespace
}  // namespace rerez::test::springcore
