// spring_scene_test.cpp: the host's spring-bone scenes: the records they fill and the mistakes they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/host_error.h"
#include "host/spring_scene.h"

namespace rerez::host {
namespace {

// runs statement and checks that it throws a HostError whose text contains part
#define EXPECT_HOST_ERROR(statement, part)                                                     \
  do {                                                                                         \
    try {                                                                                      \
      statement;                                                                               \
      ADD_FAILURE() << "expected a HostError from " #statement;                                \
    } catch (const HostError& e) {                                                             \
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();              \
    }                                                                                          \
  } while (0)

TEST(SpringScene, RefusesParentsOutOfRangeAndCycles) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  // A parent is a position in the same list, or -1 for none, so a list of one node accepts neither
  // 3 nor -2.
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{3}}), "outside the 1 nodes");
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{-2}}), "outside the 1 nodes");
  // Node 0 hangs from 1, 1 from 2 and 2 from 0, so no node could be added first. The next call is
  // the shortest cycle, a node that is its own parent.
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{1}, SceneNode{2}, SceneNode{0}}), "cycle");
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{0}}), "cycle");
  // The valid root at position 0 does not save the list: nodes 1 and 2 hang from each other and
  // are never reached from it.
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{-1}, SceneNode{2}, SceneNode{1}}), "cycle");
  EXPECT_HOST_ERROR(scene.AddTransforms(m, {SceneNode{}}, 5), "attach transform 5");
  // The list above had a usable root, so a size of 0 shows that a list is checked completely
  // before its first node is added.
  EXPECT_EQ(scene.hierarchy().size(), 0) << "a refused list adds nothing";
}

TEST(SpringScene, AddsNodesParentsFirstWhateverTheirOrder) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  // Position 1 is the root, 2 hangs from 1 and 0 from 2, so the nodes must be added in the order
  // 1, 2, 0. The returned indices still follow the list's order, which the parent checks rely on.
  const std::vector<int32_t> index =
      scene.AddTransforms(m, {SceneNode{2, {0, 0, 1}}, SceneNode{-1, {1, 0, 0}}, SceneNode{1, {0, 1, 0}}});
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(scene.hierarchy().Parent(index[1]), -1);
  EXPECT_EQ(scene.hierarchy().Parent(index[2]), index[1]);
  EXPECT_EQ(scene.hierarchy().Parent(index[0]), index[2]);
  // The three offsets lie along different axes, so the world position is (1, 1, 1) only if each
  // ancestor contributes once.
  const float4x4 world = scene.hierarchy().LocalToWorld(index[0]);
  EXPECT_EQ(world.c3.x, 1.0f);
  EXPECT_EQ(world.c3.y, 1.0f);
  EXPECT_EQ(world.c3.z, 1.0f);
}

TEST(SpringScene, RefusesChainsAndCollidersOutsideTheirModel) {
  SpringScene scene;
  const int32_t a = scene.AddModel();
  // Node 1 hangs from node 0, while node 2 is a root of its own and serves as a tip that belongs
  // to the model but not to the head.
  const std::vector<int32_t> nodes = scene.AddTransforms(a, {SceneNode{}, SceneNode{0, {0, -1, 0}}, SceneNode{}});
  const int32_t b = scene.AddModel();
  const int32_t other = scene.AddTransforms(b, {SceneNode{}})[0];
  // Model a owns transforms 0 to 2 and model b has taken 3, so another node for a would get index
  // 4 and split its range.
  EXPECT_HOST_ERROR(scene.AddTransforms(a, {SceneNode{}}), "contiguous");
  ChainDesc chain;
  chain.heads = {nodes[0]};
  chain.tip = nodes[2];  // not a child of the head
  chain.settings = {DefaultJointSettings()};
  EXPECT_HOST_ERROR(scene.AddChain(a, chain), "not a child of head");
  chain.tip = other;
  EXPECT_HOST_ERROR(scene.AddChain(a, chain), "not a transform of model 0");
  // The tip is made valid before the collider count is set, so that the collider range is the one
  // mistake left. No collider has been added, so even a count of 1 reaches outside the model.
  chain.tip = nodes[1];
  chain.colliderCount = 1;
  EXPECT_HOST_ERROR(scene.AddChain(a, chain), "are not colliders of model 0");
  EXPECT_HOST_ERROR(scene.AddCollider(a, other, BlittableCollider{}), "not a transform of model 0");
  EXPECT_HOST_ERROR(scene.model(7), "no model 7");
}

// the update job's result for a bone of no length is not finite, so the host takes none
TEST(SpringScene, RefusesBonesOfNoLength) {
  SpringScene scene;
  const int32_t a = scene.AddModel();
  // Nodes 0 and 1 share one position. Node 3 has an offset of length 1, but its parent has scale
  // 0, so in world space it coincides with node 2 too.
  const std::vector<int32_t> nodes = scene.AddTransforms(
      a, {SceneNode{}, SceneNode{0, {0, 0, 0}}, SceneNode{-1, {0, 1, 0}, kIdentityRotation, {0, 0, 0}}, SceneNode{2, {0, -1, 0}}});
  ChainDesc chain;
  chain.settings = {DefaultJointSettings()};
  chain.heads = {nodes[0]};
  chain.tip = nodes[1];  // at the head's origin
  EXPECT_HOST_ERROR(scene.AddChain(a, chain), "has no length");
  // This bone has a length in local space and none in the world, so a check of the local offset
  // alone would let it through.
  chain.heads = {nodes[2]};
  chain.tip = nodes[3];  // under a head of scale 0
  EXPECT_HOST_ERROR(scene.AddChain(a, chain), "has no length");
}

TEST(SpringScene, FindsTheFirstTailThatIsNotFinite) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  const int32_t root = scene.AddTransforms(m, {SceneNode{}})[0];
  scene.AddStrand(m, root, {0, 0, 0}, {0, -0.5f, 0}, 3, DefaultJointSettings());
  scene.Build();
  EXPECT_EQ(scene.FirstNonFiniteTail(), -1);
  // The later entry is spoiled first, so the answer 1 means the lowest index and not the one
  // changed first.
  scene.batch().currentTails[2].y = std::numeric_limits<float>::infinity();
  scene.batch().currentTails[1].z = std::nanf("");
  EXPECT_EQ(scene.FirstNonFiniteTail(), 1);
}

TEST(SpringScene, FillsRelativeIndicesAndRestPoseTails) {
  SpringScene scene;
  // A first model with one transform shifts the second model's range to start at 1; without it,
  // relative and absolute indices would be equal and a mix-up would go unseen.
  scene.AddModel();
  scene.AddTransforms(0, {SceneNode{}});  // model 0 owns transform 0
  const int32_t m = scene.AddModel({1, 2, 3}, REREZ_MODEL_SCALE_FORCES);
  const int32_t body = scene.AddTransforms(m, {SceneNode{-1, {0, 2, 0}}})[0];
  const int32_t collider = scene.AddCollider(m, body, BlittableCollider{{0, 0, 0}, {}, 0.1f, 0, 0});
  // Two joints add three transforms: the heads are 1 and 2 and the tip is 3, counted from the body
  // at 0. In the whole scene they are 2, 3 and 4, one higher because of model 0.
  scene.AddStrand(m, body, {0, 0, 0}, {0, -0.5f, 0}, 2, DefaultJointSettings(), body, collider, 1);
  scene.Build();
  const SpringBatch& batch = scene.batch();
  ASSERT_EQ(batch.springs.size(), 1u);
  const BlittableSpring& s = batch.springs[0];
  EXPECT_EQ(s.transformIndexOffset, 1);
  EXPECT_EQ(s.modelIndex, 1);
  // The centre is the body, stored relative to its model: 0 here, although its index in the scene
  // is 1.
  EXPECT_EQ(s.centerTransformIndex, 0);
  EXPECT_EQ(s.colliderSpan.startIndex, 0);
  EXPECT_EQ(s.colliderSpan.count, 1);
  ASSERT_EQ(batch.logics.size(), 2u);
  EXPECT_EQ(batch.logics[0].parentTransformIndex, 0.0f);  // the body, relative to the model
  EXPECT_EQ(batch.logics[0].headTransformIndex, 1.0f);
  EXPECT_EQ(batch.logics[1].tailTransformIndex, 3.0f);
  EXPECT_EQ(batch.logics[1].length, 0.5f);
  EXPECT_EQ(batch.logics[1].boneAxis.y, -1.0f);
  EXPECT_EQ(batch.colliders[0].transformIndex, 0.0f);
  // tails in the centre's space: the body sits at (0, 2, 0), the tips hang 0.5 and 1 below it
  EXPECT_EQ(batch.currentTails[1].y, -1.0f);
  // The first tip is at height 1.5 in the world, and 1.5 minus the body's 2 is -0.5. The previous
  // tail starts at the rest pose like the current one.
  EXPECT_EQ(batch.prevTails[0].y, -0.5f);
  EXPECT_EQ(batch.models[1].flags, 2.0f);
}

// Springs are stepped side by side, so the update job refuses one that reads a head another
// writes, or two that write one head; heads of a model that skips the write may be read.
TEST(SpringScene, RefusesSpringsThatReadWhatAnotherWrites) {
  const BlittableJointMutable settings = DefaultJointSettings();
  // Each role names the one reference of the second spring that is turned to a transform the first
  // spring writes; the last row repeats the parent case with a flag that lifts the refusal.
  const struct {
    const char* name;
    int32_t flags;  // of the model
    const char* refusal;  // nullptr: accepted
  } kCases[] = {
      {"parent", 0, "spring 1's parent is transform 2, which spring 0 writes"},
      {"collider", 0, "spring 1's collider is transform 2, which spring 0 writes"},
      {"centre", 0, "spring 1's centre is transform 2, which spring 0 writes"},
      {"head", 0, "spring 1 and spring 0 both write transform 1"},
      {"parent", REREZ_MODEL_SKIP_TRANSFORM_WRITE, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.refusal ? "" : " of a model that skips the write"));
    SpringScene scene;
    const int32_t m = scene.AddModel({}, c.flags);
    const int32_t body = scene.AddTransforms(m, {SceneNode{-1, {0, 2, 0}}})[0];
    scene.AddStrand(m, body, {0, 0, 0}, {0, -0.5f, 0}, 3, settings);  // heads 1, 2, 3
    // Kept as a std::string so that == below compares the text; on two char pointers it would
    // compare addresses.
    const std::string role = c.name;
    // The body is not a head of any spring, so the references that stay on it cause no conflict
    // and each case fails for its own reason only.
    const int32_t collider = scene.AddCollider(m, role == "collider" ? 2 : body, BlittableCollider{{}, {}, 0.1f, 0, 0});
    scene.AddStrand(m, role == "parent" ? 2 : body, {0.3f, 0, 0}, {0, -0.5f, 0}, 2, settings, role == "centre" ? 2 : -1,
                    collider, 1);
    scene.Build();
    // The first strand has joints 0 to 2, so joint 3 is the second spring's first one. It is
    // changed after Build because AddStrand creates new transforms for each strand and would not
    // share a head.
    if (role == "head") scene.batch().logics[3].headTransformIndex = 1.0f;
    if (c.refusal) {
      // The refusal is expected from UpdateJob; Build above has to accept the same scene.
      EXPECT_HOST_ERROR(scene.UpdateJob(1.0f / 60.0f), c.refusal);
    } else {
      EXPECT_NO_THROW(scene.UpdateJob(1.0f / 60.0f));
    }
  }
}

TEST(SpringScene, SkirtPanelHangsStrandsSideBySide) {
  SpringScene scene;
  const int32_t m = scene.AddModel();
  const int32_t hip = scene.AddTransforms(m, {SceneNode{}})[0];
  // Five strands of three joints each, which gives the 5 springs and 15 joints checked below.
  EXPECT_EQ(scene.AddSkirtPanel(m, hip, 0.2f, 1.0f, 5, 3, 0.1f, DefaultJointSettings()), 0);
  scene.Build();
  EXPECT_EQ(scene.batch().springs.size(), 5u);
  EXPECT_EQ(scene.batch().logics.size(), 15u);
  // The strand count is 0 here and the other arguments are as before, so the refusal is due to the
  // count alone.
  EXPECT_HOST_ERROR(scene.AddSkirtPanel(m, hip, 0.2f, 1.0f, 0, 3, 0.1f, DefaultJointSettings()), "at least one");
}

}  // namespace
}  // namespace rerez::host
