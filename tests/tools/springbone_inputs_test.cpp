// springbone_inputs_test.cpp: the parts of the host's loop around the library's jobs: the
// fixed-rate clock, animation keys, gusts of wind and the model importer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/float_compare.h"
#include "tests/tools/gltf_writer.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/fixed_rate_clock.h"
#include "tools/rerez/springbone/model_animation.h"
#include "tools/rerez/springbone/model_import.h"
#include "tools/rerez/springbone/wind.h"

namespace rerez::test {
namespace {

// ---- the fixed-rate clock ------------------------------------------------------------------------

struct ClockCase {
  const char* name;
  // frameTime is in seconds, simRate in steps per second.
  double frameTime, simRate;
  int64_t frame;
  int64_t steps;  // run in all by the frame
  // The weight places the frame between step steps - 1 and step steps: its time is (steps - 1 +
  // weight) / simRate. A frame exactly on a step has weight 1, not 0 towards the next one.
  double weight;  // of the later step
};

// The frame's time in steps is frame * frameTime * simRate, rounded up for the count. Frame 1 at
// 50 fps is at 2.4 steps, so 3 steps run and the weight is 0.4; frame 5 is at exactly 12, with
// weight 1. Frame 0 has run no step and still has weight 1, which puts it at time 0. Frame 999999
// at 240 fps is at 499999.5, so 500000 steps and 0.5.
const ClockCase kClockCases[] = {
    {"RestPose", 1.0 / 60, 120, 0, 0, 1},
    {"TwoStepsPerFrame", 1.0 / 60, 120, 1, 2, 1},
    {"FourStepsPerFrame", 1.0 / 30, 120, 7, 28, 1},
    {"OneStepPerFrame", 1.0 / 60, 60, 5, 5, 1},
    {"TwoFramesPerStepMidway", 1.0 / 240, 120, 1, 1, 0.5},
    {"TwoFramesPerStepOnAStep", 1.0 / 240, 120, 2, 1, 1},
    {"FiftyFramesPerSecond", 1.0 / 50, 120, 1, 3, 0.4},
    {"FiftyFramesPerSecondOnAStep", 1.0 / 50, 120, 5, 12, 1},
    {"OneHundredFortyFour", 1.0 / 144, 120, 6, 5, 1},
    {"NoDriftAfterAMillionFrames", 1.0 / 60, 120, 1000000, 2000000, 1},
    {"NoDriftBetweenStepsEither", 1.0 / 240, 120, 999999, 500000, 0.5},
};

class FixedRateClockCases : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FixedRateClockCases, RunsTheStepsUpToTheFrameAndWeighsTheLastTwo) {
  const ClockCase& c = GetParam();
  const tool::FixedRateClock clock(c.frameTime, c.simRate);
  // The count must match exactly: a product that rounds to just above a whole number would run one
  // step too many, as 2.0000001 would become 3.
  EXPECT_EQ(clock.StepsFor(c.frame), c.steps);
  EXPECT_TRUE(Near(clock.Weight(c.frame), c.weight, 0, 1e-6)) << clock.Weight(c.frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedRateClockCases, ::testing::ValuesIn(kClockCases), CaseName());

TEST(FixedRateClock, FramesNeverGoBackAndAlwaysLieBetweenTheirSteps) {
  // The rates cover frames longer and shorter than a step: 24 fps takes 5 steps per frame, while
  // 1000 fps takes 0.12, so most frames there add no step.
  for (const double fps : {24.0, 29.97, 50.0, 144.0, 1000.0}) {
    const tool::FixedRateClock clock(1.0 / fps, 120);
    for (int64_t f = 1; f < 2000; ++f) {
      // Equal counts are allowed, since several short frames may fall between the same two steps.
      ASSERT_GE(clock.StepsFor(f), clock.StepsFor(f - 1)) << fps << " fps, frame " << f;
      const double w = clock.Weight(f);
      ASSERT_TRUE(w > 0 && w <= 1) << fps << " fps, frame " << f << ": " << w;
      // the frame's time, from its two steps and the weight
      const double t = (static_cast<double>(clock.StepsFor(f) - 1) + w) / 120;
      // Frame 1 at 50 fps gives (3 - 1 + 0.4) / 120 = 0.02 s, which is 1 / 50. A count and a
      // weight that were wrong together could pass the checks above but not this one.
      ASSERT_TRUE(Near(t, f / fps, 1e-12, 1e-12)) << fps << " fps, frame " << f;
    }
  }
}

// ---- animation keys ------------------------------------------------------------------------------

tool::NodeTrack SwayTrack() {
  tool::NodeTrack track;
  // The last key repeats the first, so the movement has no jump where the 2-second loop starts
  // again.
  track.positions.times = {0, 1, 2};
  track.positions.values = {{0, 0, 0}, {0.3f, 0, 0}, {0, 0, 0}};
  // a quarter turn about y and back
  const float s = std::sqrt(0.5f);
  track.rotations.times = {0, 1, 2};
  // Quaternions are x, y, z, w with the sine and cosine of half the angle: s is about 0.7071 for
  // both at 45 degrees, which makes a turn of 90.
  track.rotations.values = {{0, 0, 0, 1}, {0, s, 0, s}, {0, 0, 0, 1}};
  return track;
}

struct SampleCase {
  const char* name;
  double t;
  double x;      // of the position
  double angle;  // about y, degrees
};

// At 0.25 s the pose is a quarter of the way to the middle key: 0.3 * 0.25 = 0.075 and 90 * 0.25 =
// 22.5 degrees. A straight blend of the quaternions, normalised, would also give 45 degrees
// halfway but only about 21.6 here, so this case tells the two apart. Times past the end wrap by 2
// seconds: 20.25 becomes 0.25.
const SampleCase kSampleCases[] = {
    {"AtAKey", 1, 0.3, 90},           {"BetweenKeys", 0.5, 0.15, 45},   {"AlongTheArc", 0.25, 0.075, 22.5},
    {"SecondHalf", 1.5, 0.15, 45},    {"LoopsAfterTheEnd", 2.5, 0.15, 45}, {"ManyLoopsLater", 20.25, 0.075, 22.5},
};

class AnimationSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(AnimationSamples, PositionsLinearRotationsAlongTheArcLooping) {
  const SampleCase& c = GetParam();
  // The rest position of 9 lies far from any expected x, so a position wrongly taken from the rest
  // pose would show. The track has no scale keys, so the scale must come from here.
  const tool::NodePose rest{{9, 9, 9}, {0, 0, 0, 1}, {2, 3, 4}};
  const tool::NodePose p = tool::SampleTrack(SwayTrack(), 2.0, c.t, rest);
  EXPECT_TRUE(Near(p.position.x, c.x, 0, 1e-6)) << p.position.x;
  // Half the angle in radians: degrees * pi / 180 / 2, so 90 becomes pi / 4.
  const double half = c.angle * M_PI / 360;
  EXPECT_TRUE(Near(p.rotation.y, std::sin(half), 0, 1e-6)) << p.rotation.y;
  EXPECT_TRUE(Near(p.rotation.w, std::cos(half), 0, 1e-6)) << p.rotation.w;
  // a property without keys keeps the rest value
  EXPECT_EQ(p.scale.y, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationSamples, ::testing::ValuesIn(kSampleCases), CaseName());

TEST(AnimationSamples, TheNearestKeyHoldsOutsideTheKeysAndTheShorterArcIsTaken) {
  tool::NodeTrack track;
  // The keys leave gaps at both ends of the 2-second loop. At 0.25 s the first key's value holds,
  // and at 1.5 s the last one's, with no blend across the loop from the last key to the first.
  track.positions.times = {0.5, 1.0};
  track.positions.values = {{1, 0, 0}, {2, 0, 0}};
  // the same rotation twice, the second written negated: no turn at all between them
  const float s = std::sqrt(0.5f);
  track.rotations.times = {0.5, 1.0};
  // A quaternion and its negative are the same rotation, but their dot product is -1. Blended
  // without flipping one of them, they would cancel out or turn the long way round instead of
  // standing still.
  track.rotations.values = {{0, s, 0, s}, {0, -s, 0, -s}};
  const tool::NodePose rest{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
  EXPECT_EQ(tool::SampleTrack(track, 2.0, 0.25, rest).position.x, 1.0f);
  EXPECT_EQ(tool::SampleTrack(track, 2.0, 1.5, rest).position.x, 2.0f);
  const tool::NodePose mid = tool::SampleTrack(track, 2.0, 0.75, rest);
  // Either sign stands for the same rotation, so magnitudes are compared.
  EXPECT_TRUE(Near(std::fabs(mid.rotation.y), s, 0, 1e-6)) << mid.rotation.y;
  EXPECT_TRUE(Near(std::fabs(mid.rotation.w), s, 0, 1e-6)) << mid.rotation.w;
}

// ---- wind ----------------------------------------------------------------------------------------

TEST(Wind, GustsAreSmoothBoundedAndTheSameForASeed) {
  // lowest and highest start at the opposite ends of the range, so the first samples within it
  // replace them.
  double sum = 0, largestJump = 0, lowest = 1, highest = -1;
  constexpr int kSamples = 100000;
  for (int i = 0; i < kSamples; ++i) {
    const double x = i * 0.01;
    const double g = tool::GustNoise(7, x);
    // A second call must return the same value, so the noise may not depend on how often it was
    // called.
    ASSERT_EQ(g, tool::GustNoise(7, x));
    lowest = std::min(lowest, g);
    highest = std::max(highest, g);
    sum += g;
    // The probe lies 0.001 further on; the bound of 0.004 below therefore limits the slope to
    // about 4 per unit of x.
    largestJump = std::max(largestJump, std::fabs(tool::GustNoise(7, x + 0.001) - g));
  }
  EXPECT_GE(lowest, -1.0);
  EXPECT_LE(highest, 1.0);
  // spread over most of the range, centred on 0, and no jumps: 0.001 of a period moves it little
  EXPECT_LT(lowest, -0.9);
  EXPECT_GT(highest, 0.9);
  EXPECT_LT(std::fabs(sum / kSamples), 0.05);
  EXPECT_LT(largestJump, 0.004);
  int differ = 0;
  // Each comparison adds 0 or 1, so a sum of 100 means that the two seeds agree at none of the
  // points.
  for (int k = 0; k < 100; ++k) differ += tool::GustNoise(7, k + 0.5) != tool::GustNoise(8, k + 0.5);
  EXPECT_EQ(differ, 100) << "another seed, other gusts";
}

TEST(Wind, BlowsAlongItsDirectionNeverBackwards) {
  tool::Wind steady;
  steady.direction = {0, 0, -2};
  steady.strength = 0.5f;
  const float3 f = tool::WindForce(steady, 3.7);
  // The direction has length 2, yet the force is 0.5 and not 1: only the way it points counts, and
  // strength sets the size.
  EXPECT_FLOAT_EQ(f.z, -0.5f);
  EXPECT_EQ(f.x, 0.0f);
  tool::Wind gusty = steady;
  gusty.gustAmplitude = 2;  // gusts four times the steady wind: some lulls would blow backwards
  gusty.gustPeriod = 0.5f;
  gusty.seed = 3;
  bool lull = false, gust = false;
  // 1000 samples 0.05 s apart cover 50 s, or 100 gust periods at ten samples each.
  for (int i = 0; i < 1000; ++i) {
    const float3 g = tool::WindForce(gusty, i * 0.05);
    ASSERT_LE(g.z, 0.0f) << i;
    // An exact 0 is a lull held at no wind, and -1.5 is three times the steady force. Both must
    // occur, or the check that z is not positive would say little about gusts.
    lull = lull || g.z == 0.0f;
    gust = gust || g.z < -1.5f;
  }
  EXPECT_TRUE(lull);
  EXPECT_TRUE(gust);
}

// ---- model import --------------------------------------------------------------------------------

class ModelImport : public ToolTest {};

// The same small rig in glTF and COLLADA: a hips node, a head turned a quarter about y and scaled
// by 2, and a tip below it.
const char* const kColladaRig = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="hips" name="hips" type="JOINT"><translate>0 1 0</translate>
        <node id="head" name="head" type="JOINT">
          <translate>0 0.5 0</translate><rotate>0 1 0 90</rotate><scale>2 2 2</scale>
          <node id="tip" name="tip" type="JOINT"><translate>0 -0.1 0</translate></node>
        </node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";

// These values must stay in step with kColladaRig: the 90 degrees about y there are the {0, s, 0,
// s} here. The second field is the parent's index, -1 for the root, and parents come before
// children, so hips is 0, head 1 and tip 2.
std::vector<GltfNode> SmallRig() {
  const float s = std::sqrt(0.5f);
  return {{"hips", -1, {0, 1, 0}}, {"head", 0, {0, 0.5f, 0}, {0, s, 0, s}, {2, 2, 2}}, {"tip", 1, {0, -0.1f, 0}}};
}

TEST_F(ModelImport, GltfAndColladaGiveTheSameHierarchy) {
  const std::vector<GltfNode> rig = SmallRig();
  WriteText(Path("rig.gltf"), GltfText(rig));
  WriteText(Path("rig.dae"), kColladaRig);
  for (const char* file : {"rig.gltf", "rig.dae"}) {
    const tool::ImportedModel model = tool::ImportModel(Path(file).string());
    // COLLADA's visual scene is a node above the rig
    size_t first = 0;
    while (first < model.transforms.size() && model.transforms[first].name != "hips") ++first;
    // If no node is called hips, first equals the size and this stops the test before the indexing
    // below.
    ASSERT_EQ(model.transforms.size(), first + 3) << file;
    for (size_t i = 0; i < 3; ++i) {
      const GltfNode& want = rig[i];
      const tool::SceneTransform& got = model.transforms[first + i];
      EXPECT_EQ(got.name, want.name) << file;
      // The rig's parent indices shift by the nodes above it. With one such node first is 1, so
      // hips expects parent 0, head 1 and tip 2; with none, hips expects -1.
      EXPECT_EQ(got.parent, want.parent < 0 ? (first == 0 ? -1 : static_cast<int32_t>(first - 1))
                                            : static_cast<int32_t>(first) + want.parent)
          << file << ", " << want.name;
      // The first pair is spelled out because the element type of the list is deduced from it;
      // bare braces give none.
      for (const auto& [a, b] : {std::pair{got.position.x, want.translation.x}, {got.position.y, want.translation.y},
                                 {got.position.z, want.translation.z}, {got.rotation.y, want.rotation.y},
                                 {got.rotation.w, want.rotation.w}, {got.scale.x, want.scale.x}, {got.scale.z, want.scale.z}})
        EXPECT_TRUE(Near(a, b, 0, 1e-6)) << file << ", " << want.name;
    }
  }
}

// a VRM avatar is a binary glTF under its own extension
TEST_F(ModelImport, ABinaryGltfLoadsUnderAnyName) {
  const std::vector<GltfNode> rig = SmallRig();
  for (const char* file : {"rig.glb", "avatar.vrm"}) {
    // The same glTF text as in the test above, packed as binary, so a difference between the two
    // names can come only from the extension.
    WriteText(Path(file), GlbBytes(GltfText(rig)));
    const tool::ImportedModel model = tool::ImportModel(Path(file).string());
    ASSERT_EQ(model.transforms.size(), 3u) << file;
    EXPECT_EQ(model.transforms[2].name, "tip") << file;
    EXPECT_EQ(model.transforms[2].parent, 1) << file;
    EXPECT_TRUE(Near(model.transforms[1].scale.y, 2, 0, 1e-6)) << file;
  }
}

TEST_F(ModelImport, AnimationsComeInSecondsWithTheirNodes) {
  // Values are flat, three floats for each key time: the second key, at 0.5 s, is {0.3, 1, 0}. It
  // lies off the middle of the 2 seconds, so evenly spaced times would not match.
  GltfAnimation sway{"sway", {{0, "translation", {0, 0.5f, 2}, {0, 1, 0, 0.3f, 1, 0, 0, 1, 0}}}};
  // A rotation takes four floats per key. Both keys hold no turn, as this animation is here for
  // its duration of 4 s.
  GltfAnimation nod{"nod", {{1, "rotation", {0, 4}, {0, 0, 0, 1, 0, 0, 0, 1}}}};
  WriteText(Path("rig.gltf"), GltfText(SmallRig(), {sway, nod}));
  const tool::ImportedModel model = tool::ImportModel(Path("rig.gltf").string());
  ASSERT_EQ(model.animations.size(), 2u);
  EXPECT_EQ(model.animations[0].name, "sway");
  EXPECT_TRUE(Near(model.animations[0].duration, 2, 1e-6));
  EXPECT_TRUE(Near(model.animations[1].duration, 4, 1e-6));
  ASSERT_EQ(model.animations[0].tracks.size(), 1u);
  const tool::NodeTrack& track = model.animations[0].tracks[0];
  // node indexes model.transforms, so the name is looked up through it instead of comparing a bare
  // number.
  EXPECT_EQ(model.transforms[static_cast<size_t>(track.node)].name, "hips");
  ASSERT_EQ(track.positions.times.size(), 3u);
  EXPECT_TRUE(Near(track.positions.times[1], 0.5, 1e-6));
  EXPECT_FLOAT_EQ(track.positions.values[1].x, 0.3f);
}

TEST_F(ModelImport, AFileThatDoesNotLoadIsOneLineWithTheImportersReason) {
  // The only node names child 7, which does not exist. The .fbx file is plain text, and
  // missing.gltf is never written, so the three files fail in different ways.
  WriteText(Path("broken.gltf"), "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [{\"children\": [7]}]}");
  WriteText(Path("noise.fbx"), "this is no model");
  for (const char* file : {"missing.gltf", "broken.gltf", "noise.fbx"}) {
    try {
      tool::ImportModel(Path(file).string());
      // Reached only if the import did not throw.
      ADD_FAILURE() << file << " was imported";
    } catch (const tool::ToolError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.rfind(Path(file).string() + ": cannot import the model: ", 0), 0u) << message;
      // The fixed text after the path has 27 characters, so more than 30 asks for a reason of at
      // least four.
      EXPECT_GT(message.size(), Path(file).string().size() + 30) << "the importer's reason: " << message;
    }
  }
}

}  // namespace
}  // namespace rerez::test
